// The desktop-service tests run on a QCoreApplication: the gsettings runs of the desktop
// settings are driven by its event loop, as in the program.
#include <gtest/gtest.h>
#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
