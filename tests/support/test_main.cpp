#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/backends/install_backends.h"
#include "platform/bundle/bundle.h"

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
    // Every test runs on the simulated platform, so none touches the user's
    // real settings, screen or keychain; a test needing a real backend
    // installs it for its own length.
    auto backends = platform::install_backends(platform::BackendKind::simulated);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
