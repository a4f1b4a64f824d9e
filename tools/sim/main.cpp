// tarnwick-sim: runs a scenario against the core on the simulated platform
// with virtual time, and prints what happens.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "tools/sim/simulator.h"
#include "tools/sim/stdout_capture.h"

namespace {

const char* const kUsage =
    "usage: tarnwick-sim [SCENARIO]\n"
    "Runs the scenario file (standard input without one, or with \"-\") and prints\n"
    "what happens, each line prefixed with the virtual time.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
        std::fputs(kUsage, argc > 2 ? stderr : stdout);
        return argc > 2 ? 2 : 0;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication application(argc, argv);

    std::ifstream file;
    std::istream* scenario = &std::cin;
    if (argc == 2 && std::strcmp(argv[1], "-") != 0) {
        file.open(argv[1]);
        if (!file) {
            std::fprintf(stderr, "tarnwick-sim: cannot read %s\n", argv[1]);
            return 2;
        }
        scenario = &file;
    }

    StdoutCapture capture;
    std::FILE* out = capture.output();
    int status = 0;
    {
        Simulator simulator(
            [out](const std::string& line) {
                std::fputs(line.c_str(), out);
                std::fputc('\n', out);
                std::fflush(out);
            },
            &capture);
        status = simulator.run(*scenario, std::cerr);
    }
    return status;
}
