/*
 * Runs the linked GoogleTest tests under a QCoreApplication, without a GUI.
 */
#include "tests/support/qt_test_main.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    return runTestsWith<QCoreApplication>(argc, argv);
}
