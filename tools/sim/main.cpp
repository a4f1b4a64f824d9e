// tarnwick-sim: runs a scenario against the core on the simulated platform
// with virtual time, and prints what happens.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include "platform/bundle/bundle.h"
#include "platform/text/escaped_line.h"
#include "tools/sim/simulator.h"
#include "tools/sim/stdout_capture.h"

namespace {

const char* const kUsage =
    "usage: tarnwick-sim [SCENARIO]\n"
    "Runs the scenario file (standard input without one, or with \"-\") and prints\n"
    "what happens, each line prefixed with the virtual time.\n";

// Qt's offscreen platform warns that it cannot raise windows or pass size
// hints on; that is a fact of the platform, not news of the run. Qt's other
// messages go to standard error as usual.
void qt_messages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QStringLiteral("This plugin does not support "))) return;
    std::fputs((qFormatLogMessage(type, context, text) + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
        std::fputs(kUsage, argc > 2 ? stderr : stdout);
        return argc > 2 ? 2 : 0;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Without a session (a server, CI) Qt's windows want a runtime folder of
    // their own; the simulator gives them a private one for the run.
    std::unique_ptr<QTemporaryDir> runtime;
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime_dir || !*runtime_dir) {
        runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tarnwick-sim-XXXXXX"));
        if (runtime->isValid()) {
            QFile::setPermissions(runtime->path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            ::setenv("XDG_RUNTIME_DIR", runtime->path().toLocal8Bit().constData(), 1);
        }
    }
    qInstallMessageHandler(qt_messages);
    QApplication application(argc, argv);
    // The windows read their interface files and texts from the bundle the
    // build assembled, unless TARNWICK_BUNDLE names another.
    const char* bundle = std::getenv("TARNWICK_BUNDLE");
    if (!bundle || !*bundle) platform::Bundle::set_main(std::string(TARNWICK_BUILD_DIR) + "/Tarnwick.app");

    std::ifstream file;
    std::istream* scenario = &std::cin;
    if (argc == 2 && std::strcmp(argv[1], "-") != 0) {
        file.open(argv[1]);
        if (!file) {
            std::fprintf(stderr, "tarnwick-sim: cannot read %s\n", platform::escaped_line(argv[1]).c_str());
            return 2;
        }
        scenario = &file;
    }

    StdoutCapture capture;
    std::FILE* out = capture.output();
    int status = 0;
    // A report that cannot be written is a failed run, not a quiet one.
    int write_error = 0;
    {
        Simulator simulator(
            [out, &write_error](const std::string& line) {
                std::fputs(line.c_str(), out);
                std::fputc('\n', out);
                if (std::fflush(out) != 0 && write_error == 0) write_error = errno != 0 ? errno : EIO;
            },
            &capture, std::string(TARNWICK_BUILD_DIR) + "/screenshots");
        status = simulator.run(*scenario, std::cerr);
    }
    if (write_error == 0 && std::fflush(out) != 0) write_error = errno != 0 ? errno : EIO;
    if (write_error != 0) {
        std::fprintf(stderr, "tarnwick-sim: cannot write the output: %s\n", std::strerror(write_error));
        return status != 0 ? status : 1;
    }
    return status;
}
