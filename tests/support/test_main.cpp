// The tests' main: Qt's picture functions installed as the window installs them, then every test.

#include "io/imaging/qt_imaging.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    vexlo::InstallImaging(vexlo::QtImaging());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
