/*
 * Records the main thread's id during static initialisation and keeps one process-wide exception
 * reporter behind a mutex. report_current_exception turns the exception being handled into one
 * line and hands it to that reporter, or to standard error when none is set.
 */
#include "platform/runtime/clock.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// Static initialisation runs on the thread that enters main().
const std::thread::id g_main_thread = std::this_thread::get_id();

std::mutex& reporter_mutex() {
    static std::mutex m;
    return m;
}

ExceptionReporter& reporter() {
    // Never destroyed, so the reporter can still be read while statics are being torn down.
    static auto* r = new ExceptionReporter();
    return *r;
}

}  // namespace

bool is_main_thread() {
    return std::this_thread::get_id() == g_main_thread;
}

void set_exception_reporter(ExceptionReporter r) {
    std::lock_guard<std::mutex> lock(reporter_mutex());
    reporter() = std::move(r);
}

void report_current_exception(const char* where) noexcept {
    std::string line;
    try {
        // Rethrowing the active exception lets the catch clauses pick out a std::exception and its
        // what() text.
        throw;
    } catch (const std::exception& e) {
        line = std::string("Uncaught exception in ") + where + ": " + e.what();
    } catch (...) {
        line = std::string("Uncaught exception in ") + where;
    }
    try {
        ExceptionReporter r;
        {
            std::lock_guard<std::mutex> lock(reporter_mutex());
            // The reporter is copied under the lock and called outside it, so a reporter that
            // itself calls set_exception_reporter does not deadlock.
            r = reporter();
        }
        if (r) {
            r(line);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    } catch (...) {
        // A reporter that throws still gets its line out, keeping the function noexcept.
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace platform
