#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Takes over the process's standard output so that what the program under
// simulation writes there can be told apart from the simulator's own lines:
// standard output goes to a temporary file, and the simulator writes to the
// original standard output through output().
class StdoutCapture {
public:
    StdoutCapture();
    // Gives the original standard output back; what was still captured is
    // dropped.
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // The complete lines written since the last call, without their line ends.
    std::vector<std::string> take_lines();
    // The original standard output.
    std::FILE* output() const { return output_; }

private:
    int saved_fd_ = -1;
    std::FILE* output_ = nullptr;
    std::FILE* file_ = nullptr;
    long read_offset_ = 0;
    std::string partial_;
};
