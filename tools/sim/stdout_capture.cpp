/*
 * Points descriptor 1 at a temporary file while keeping a duplicate of the old descriptor, wrapped
 * as output_, for the simulator's own lines. take_lines reads what was appended since
 * read_offset_, returns the complete lines and keeps any unfinished tail in partial_. The
 * destructor puts the saved descriptor back on descriptor 1.
 */
#include "tools/sim/stdout_capture.h"

#include <unistd.h>

#include <iostream>
#include <stdexcept>

StdoutCapture::StdoutCapture() {
    // Both the C++ and C buffers are flushed first, so text written before the capture still
    // reaches the real standard output.
    std::cout.flush();
    std::fflush(stdout);
    saved_fd_ = ::dup(STDOUT_FILENO);
    if (saved_fd_ < 0) throw std::runtime_error("cannot duplicate standard output");
    output_ = ::fdopen(saved_fd_, "w");
    file_ = std::tmpfile();
    if (!output_ || !file_ || ::dup2(::fileno(file_), STDOUT_FILENO) < 0) {
        throw std::runtime_error("cannot capture standard output");
    }
}

StdoutCapture::~StdoutCapture() {
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(output_);
    ::dup2(saved_fd_, STDOUT_FILENO);
    std::fclose(output_);
    std::fclose(file_);
}

std::vector<std::string> StdoutCapture::take_lines() {
    std::cout.flush();
    std::fflush(stdout);
    std::vector<std::string> lines;
    // The captured file is written through descriptor 1 and read here.
    char buffer[4096];
    for (;;) {
        // pread reads at its own offset without moving the file position that writes through
        // descriptor 1 use.
        ssize_t got = ::pread(::fileno(file_), buffer, sizeof buffer, read_offset_);
        if (got <= 0) break;
        read_offset_ += got;
        partial_.append(buffer, static_cast<std::size_t>(got));
    }
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(partial_.substr(start, end - start));
    }
    // For partial_ "a\nb", "a" is returned and "b" is kept until its line end arrives.
    partial_.erase(0, start);
    return lines;
}
