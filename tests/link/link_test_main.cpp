// The keyboard-link tests run on a QCoreApplication, as the device layer does in the program:
// HID input, timers and waits all go through its event loop.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
