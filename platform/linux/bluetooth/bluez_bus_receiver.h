#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// The Qt side of a BlueZ backend: receives BlueZ's signals and the replies to
// its asynchronous calls on the main thread, and hands them to plain
// callables. Nothing a callable throws gets through to Qt: it is reported as
// one line and dropped. Destroying the receiver drops every reply and queued
// work still to come.
class BluezBusReceiver : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const QDBusMessage& message)>;

    explicit BluezBusReceiver(QDBusConnection bus);
    ~BluezBusReceiver() override;

    // Ends the receiver: nothing more is handed on. It is deleted at once,
    // or at the next turn of the event loop when called from one of its own
    // callables (whose owner may be dropped while it runs).
    struct Disposer {
        void operator()(BluezBusReceiver* receiver) const;
    };
    using Owner = std::unique_ptr<BluezBusReceiver, Disposer>;
    static Owner make(QDBusConnection bus) { return Owner(new BluezBusReceiver(std::move(bus))); }

    QDBusConnection& bus() { return bus_; }

    // Follows `member` of `interface` from BlueZ on every object path. False
    // when the bus refused the subscription.
    bool follow(const QString& interface, const QString& member, Handler handler);
    // Sends the call and hands its reply (or error) to `on_reply` later.
    void call(const QDBusMessage& message, Handler on_reply, int timeout_ms = -1);
    // Runs `work` at a later turn of the event loop.
    void later(std::function<void()> work);

public slots:
    void on_signal(const QDBusMessage& message);

private:
    // Runs a callable of this receiver, unless it was ended.
    template <class Work>
    void run(Work&& work, const char* where);

    // What is followed: a handful, looked up for every signal (member names
    // differ at once; interface names only after a long common prefix).
    struct Followed {
        QString interface;
        QString member;
        // Shared: a handler that runs keeps itself alive, even if its
        // receiver's owner goes meanwhile.
        std::shared_ptr<const Handler> handler;
    };

    QDBusConnection bus_;
    bool closed_ = false;
    int depth_ = 0;
    std::vector<Followed> followed_;
};

}  // namespace platform
