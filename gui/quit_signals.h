#pragma once

#include <QObject>
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT (the session ending, the terminal closing,
// Ctrl+C) quit the program exactly as its Quit item does. The handler only
// writes the signal's number into a pipe; the main loop reads it and quits
// from there, where everything may be done. A second such signal, if the
// first could not end the program, ends it as the system would.
//
// One instance at a time, made on the main thread after the application
// object; it puts the previous handlers back when destroyed.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

    // `quit` runs on the main thread with the signal's number; by default it
    // writes one line in the system log and quits through the responder
    // chain, as the Quit items do. Throws std::runtime_error when the
    // handlers cannot be installed.
    explicit QuitSignals(std::function<void(int signal)> quit = {}, QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // "SIGTERM" and the like.
    static const char* name_of(int signal);

private:
    void read_signals();

    std::function<void(int)> quit_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[std::size(kSignals)] = {};
};
