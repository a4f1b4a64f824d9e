/*
 * Turns termination signals into calls on the main thread through a pipe. The handler only writes
 * the signal's number as one byte to the write end. A QSocketNotifier on the read end wakes
 * read_signals(), which hands each byte to the quit callable; by default that logs a line and asks
 * the application to terminate. write_end is shared between the handler and the instance, so a
 * second instance is refused while one exists.
 */
#include "gui/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "gui/menu/application_responder.h"
#include "platform/runtime/clock.h"
#include "platform/system/system_log.h"

namespace {

// Where the handler writes; the one instance's pipe, -1 without one.
volatile std::sig_atomic_t write_end = -1;

void on_signal(int signal) {
    // errno is saved and restored because write() may change it under the code the signal
    // interrupted.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // The pipe is non-blocking, so a full pipe drops the byte instead of stalling the handler; the
    // result of write() is discarded.
    if (write_end >= 0) (void)!::write(write_end, &number, 1);
    errno = saved;
}

void default_quit(int signal) {
    platform::SystemLog::shared().write(std::string("Quitting on ") + QuitSignals::name_of(signal));
    ApplicationResponder::shared().terminate(nullptr);
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int signal)> quit, QObject* parent)
    : QObject(parent), quit_(quit ? std::move(quit) : default_quit) {
    // A second instance would take the handler's pipe away from the first.
    if (write_end >= 0) throw std::logic_error("the quit signals are watched already");
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("cannot make the quit signals' pipe: ") + std::strerror(errno));
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::read_signals);
    // Set only after the notifier is connected, so any byte the handler writes from here on is
    // read.
    write_end = pipe_[1];
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // Once: should the program not end, the next signal ends it as the
    // system would.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    // The former dispositions are kept in previous_ so that the destructor can put them back.
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

QuitSignals::~QuitSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    // Cleared before the pipe is closed, so a signal arriving later finds no descriptor to write
    // to.
    write_end = -1;
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

const char* QuitSignals::name_of(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        default:
            return "a signal";
    }
}

void QuitSignals::read_signals() {
    unsigned char numbers[16];
    ssize_t count;
    // The read end is non-blocking, so the loop drains every queued byte, up to 16 per read, and
    // stops once read() finds nothing left.
    while ((count = ::read(pipe_[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            try {
                quit_(numbers[i]);
            } catch (...) {
                platform::report_current_exception("quitting on a signal");
            }
        }
    }
}
