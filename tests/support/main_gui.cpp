#include "qt_test_main.h"

#include <QApplication>

int main(int argc, char** argv) {
    return runTestsWith<QApplication>(argc, argv);
}
