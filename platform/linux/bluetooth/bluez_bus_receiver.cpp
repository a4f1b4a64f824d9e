/*
 * Bridges QtDBus and plain callables for a BlueZ backend. follow subscribes once per interface and
 * member and keeps the handler in followed_, and on_signal dispatches each incoming signal to it.
 * call and later route replies and queued work back through this object, and every callable passes
 * through run. run and the Disposer share closed_ and depth_: once disposed, no callable runs, and
 * a receiver disposed from inside its own callable is deleted later rather than under that
 * callable.
 */
#include "platform/linux/bluetooth/bluez_bus_receiver.h"

#include <QDBusPendingCallWatcher>
#include <algorithm>

#include "platform/linux/bluetooth/bluez_dbus.h"
#include "platform/runtime/clock.h"

namespace platform {

BluezBusReceiver::BluezBusReceiver(QDBusConnection bus) : bus_(std::move(bus)) {
    // Before any slot is connected: QtDBus cannot read the nested maps otherwise.
    bluez::register_types();
}

BluezBusReceiver::~BluezBusReceiver() {
    // Drops each bus subscription that follow made, so the bus no longer calls the slot of a
    // deleted object.
    for (const auto& followed : followed_)
        bus_.disconnect(bluez::kService, QString(), followed.interface, followed.member, this,
                        SLOT(on_signal(QDBusMessage)));
}

void BluezBusReceiver::Disposer::operator()(BluezBusReceiver* receiver) const {
    if (!receiver) return;
    receiver->closed_ = true;
    // A depth_ above zero means a callable of this receiver is still on the stack; deleting now
    // would free the object under it.
    if (receiver->depth_ > 0) {
        receiver->deleteLater();
    } else {
        delete receiver;
    }
}

template <class Work>
void BluezBusReceiver::run(Work&& work, const char* where) {
    if (closed_) return;
    // The count lets the Disposer tell whether it is being called from inside a callable.
    ++depth_;
    try {
        work();
    } catch (...) {
        report_current_exception(where);
    }
    --depth_;
}

bool BluezBusReceiver::follow(const QString& interface, const QString& member, Handler handler) {
    auto shared = std::make_shared<const Handler>(std::move(handler));
    auto same = std::find_if(followed_.begin(), followed_.end(), [&](const Followed& followed) {
        return followed.member == member && followed.interface == interface;
    });
    // A second follow for the same pair only swaps the handler; the bus subscription from the
    // first call stays, so the pair is never subscribed twice.
    if (same != followed_.end()) {
        same->handler = std::move(shared);
        return true;
    }
    followed_.push_back({interface, member, std::move(shared)});
    return bus_.connect(bluez::kService, QString(), interface, member, this, SLOT(on_signal(QDBusMessage)));
}

void BluezBusReceiver::on_signal(const QDBusMessage& message) {
    const QString member = message.member();
    for (const auto& followed : followed_) {
        if (followed.member != member || followed.interface != message.interface()) continue;
        // Held: the handler may end this receiver's owner.
        auto handler = followed.handler;
        // The copy also survives a handler that calls follow, which may grow followed_ or replace
        // this entry; returning at once keeps the loop from touching followed_ afterwards.
        run([&] { (*handler)(message); }, "BlueZ signal");
        return;
    }
}

void BluezBusReceiver::call(const QDBusMessage& message, Handler on_reply, int timeout_ms) {
    // The watcher is parented to this, so destroying the receiver destroys the watcher and its
    // reply is never handed on.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, timeout_ms), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this, watcher, on_reply = std::move(on_reply)] {
                         // Deleted later, since this lambda runs inside the watcher's own signal.
                         watcher->deleteLater();
                         const QDBusMessage reply = watcher->reply();
                         run([&] { on_reply(reply); }, "BlueZ reply");
                     });
}

void BluezBusReceiver::later(std::function<void()> work) {
    // With this as the context object, the queued call is dropped when the receiver is destroyed
    // first; run drops it once the receiver is ended.
    QMetaObject::invokeMethod(
        this, [this, work = std::move(work)] { run(work, "BlueZ queued work"); }, Qt::QueuedConnection);
}

}  // namespace platform
