#pragma once
// GoogleTest entry point for tests that need a Qt application object and its event loop.

#include <gtest/gtest.h>

template <class Application> int runTestsWith(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    Application app(argc, argv);
    return RUN_ALL_TESTS();
}
