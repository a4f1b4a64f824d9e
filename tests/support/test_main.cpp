#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

// Every test program runs inside a QApplication on Qt's offscreen platform, so
// widgets can be made and the real clock has an event loop to run on.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
