// Shared main of the test binaries.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // A test must never draw on the developer's screen.
    unsetenv("DISPLAY");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
