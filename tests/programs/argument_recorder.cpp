// Writes how it was started to the file descriptor named by
// TARNWICK_RECORD_FD: its program path, then each argument, one a line. The
// launcher's tests start it in place of Tarnwick and read the other end of
// the pipe until it closes, so they wait for the program itself.
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* fd_text = std::getenv("TARNWICK_RECORD_FD");
    if (!fd_text) return 2;
    const int fd = std::atoi(fd_text);
    std::string record;
    for (int i = 0; i < argc; ++i) record += std::string(argv[i]) + "\n";
    const char* data = record.data();
    std::size_t left = record.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written <= 0) return 1;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
    return 0;
}
