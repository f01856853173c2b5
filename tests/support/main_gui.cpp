#include "tests/support/qt_test_main.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Test discovery runs the executable outside ctest's environment; without a display the
    // default platform would abort it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return runTestsWith<QApplication>(argc, argv);
}
