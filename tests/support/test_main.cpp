// The tests' main. Qt's picture functions are the program's, as in the window (vexlo_imaging).

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
