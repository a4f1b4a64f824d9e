/*
 * Installs one handler for six fatal signals that writes a crash report using only preallocated
 * memory and system calls. install copies the folder path and header into fixed global buffers,
 * warms up backtrace, sets an alternate signal stack, and saves the earlier actions the first
 * time. The handler writes the header, a signal line and a backtrace into a .partial file, syncs
 * it and renames it to its .crash name, so a reader never sees half a report. It then restores the
 * default action and raises the signal again, so the process still dies of it.
 */
#include "components/crash_reporter/crash_signal_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <iterator>

namespace components {
namespace {

// An index into this array is also the index into g_previous.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr std::size_t kPathCapacity = 4096;
// Both sizes include the terminating NUL, so install accepts at most 4095 characters of each.
constexpr std::size_t kHeaderCapacity = 4096;
constexpr int kMaxFrames = 128;

// Filled before the handler is installed, only read inside it.
char g_directory[kPathCapacity];
char g_header[kHeaderCapacity];
std::size_t g_header_length = 0;
// A stack of its own, so an overflowed stack still leaves room to report.
alignas(16) char g_alternate_stack[64 * 1024];
// Set on entry to the handler and never cleared.
volatile sig_atomic_t g_handling = 0;
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
// Only the first install saves actions, so a later one cannot overwrite g_previous with this
// handler's own.
bool g_installed = false;

const char* signal_name(int signal_number) {
    switch (signal_number) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        case SIGTRAP:
            return "SIGTRAP";
        default:
            return "signal";
    }
}

// Appends to a fixed buffer; the caller sized it for the longest text.
struct Buffer {
    char* data;
    std::size_t capacity;
    std::size_t length = 0;

    // Truncates rather than overflowing and keeps the data NUL-terminated; capacity must be at
    // least 1.
    void add(const char* text) {
        while (*text && length + 1 < capacity) data[length++] = *text++;
        data[length] = '\0';
    }
    void add(unsigned long long number) {
        char digits[24];
        int count = 0;
        // Digits come out least significant first: 1703 gives '3','0','7','1' and is then
        // reversed; a 64-bit value needs at most 20 of the 24 places.
        do {
            digits[count++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number > 0);
        char reversed[24];
        for (int i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
        reversed[count] = '\0';
        add(reversed);
    }
};

void write_all(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        // An error or a zero-byte write abandons the rest silently.
        if (written <= 0) return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Inside the handler this signal stays blocked, so the default action set here takes effect once
// the handler returns.
void die_of(int signal_number) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal_number, &fallback, nullptr);
    ::raise(signal_number);
}

void handle_fatal_signal(int signal_number, siginfo_t*, void*) {
    // A fault inside the handler must not loop.
    if (g_handling) {
        die_of(signal_number);
        return;
    }
    g_handling = 1;

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Leaves room for "/crash-", two numbers of up to 20 digits, a dash and ".crash" (54
    // characters).
    char final_path[kPathCapacity + 64];
    Buffer path{final_path, sizeof final_path};
    path.add(g_directory);
    // Folder /s, 123 seconds and pid 42 give /s/crash-123-42.crash, written first as
    // /s/crash-123-42.crash.partial.
    path.add("/crash-");
    path.add(static_cast<unsigned long long>(now.tv_sec));
    path.add("-");
    path.add(static_cast<unsigned long long>(::getpid()));
    path.add(CrashSignalHandler::kReportSuffix);
    char partial_path[sizeof final_path + 16];
    Buffer partial{partial_path, sizeof partial_path};
    partial.add(final_path);
    partial.add(".partial");

    // O_EXCL refuses a name that already exists, so the report is skipped rather than written into
    // an existing file; 0600 keeps it to the owner.
    const int fd = ::open(partial_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        write_all(fd, g_header, g_header_length);
        char line[128];
        Buffer signal_line{line, sizeof line};
        signal_line.add("signal: ");
        signal_line.add(static_cast<unsigned long long>(signal_number));
        signal_line.add(" (");
        signal_line.add(signal_name(signal_number));
        signal_line.add(")\nbacktrace:\n");
        write_all(fd, line, signal_line.length);
        void* frames[kMaxFrames];
        const int count = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, count, fd);
        ::fsync(fd);
        ::close(fd);
        ::rename(partial_path, final_path);
    }
    // The process still dies of the signal, so its parent sees why.
    die_of(signal_number);
}

}  // namespace

bool CrashSignalHandler::install(const std::string& directory, const std::string& header) {
    // Refuses sizes that leave no room for the NUL; the memcpy calls then copy the terminator too.
    if (directory.size() >= kPathCapacity || header.size() >= kHeaderCapacity) return false;
    std::memcpy(g_directory, directory.c_str(), directory.size() + 1);
    std::memcpy(g_header, header.c_str(), header.size() + 1);
    g_header_length = header.size();

    // backtrace() loads its unwinder on first use; do that now, not in the handler.
    void* warm_up[1];
    ::backtrace(warm_up, 1);

    stack_t stack{};
    stack.ss_sp = g_alternate_stack;
    stack.ss_size = sizeof g_alternate_stack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = handle_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &action, g_installed ? nullptr : &g_previous[i]);
    }
    g_installed = true;
    return true;
}

void CrashSignalHandler::uninstall() {
    // Before any install, g_previous holds nothing to restore.
    if (!g_installed) return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed = false;
}

}  // namespace components
