#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/bundle/bundle.h"
#include "platform/defaults/user_defaults.h"

// Every test program runs inside a QApplication on Qt's offscreen platform, so
// widgets can be made and the real clock has an event loop to run on.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // The main bundle is the one the build assembled (CTest names the build
    // folder; a test program started by hand falls back to its own build).
    const char* build_dir = std::getenv("TARNWICK_TEST_BUILD_DIR");
    platform::Bundle::set_main(std::string(build_dir && *build_dir ? build_dir : TARNWICK_DEFAULT_BUILD_DIR) +
                               "/Tarnwick.app");
    // No test may touch the user's real settings.
    platform::UserDefaults::install(std::make_shared<platform::MemoryUserDefaults>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
