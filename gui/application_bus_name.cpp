/*
 * Claims the program's well-known name on the session bus and serves the Activate call of
 * org.freedesktop.Application on the object path derived from that name. claim() first exports
 * this object, then asks the bus daemon for the name without queueing, and withdraws the object
 * again unless it became the owner. A second copy that finds the name taken calls
 * activate_running_copy, and the owner then runs the activate callback.
 */
#include "gui/application_bus_name.h"

#include <QDBusMessage>
#include <QDBusReply>

#include "platform/runtime/clock.h"

ApplicationBusName::ApplicationBusName(QDBusConnection bus, QString name, std::function<void()> activate,
                                       QObject* parent)
    : QObject(parent), bus_(std::move(bus)), name_(std::move(name)), activate_(std::move(activate)) {}

ApplicationBusName::~ApplicationBusName() {
    if (registered_) bus_.unregisterObject(path());
}

QString ApplicationBusName::path() const {
    // The name "a.b.c" gives the path "/a/b/c".
    return QLatin1Char('/') + QString(name_).replace(QLatin1Char('.'), QLatin1Char('/'));
}

ApplicationBusName::Claim ApplicationBusName::claim() {
    if (!bus_.isConnected()) return Claim::no_bus;
    // Served before the name is asked for, so no call through the name ever
    // finds it missing.
    registered_ = bus_.registerObject(path(), this, QDBusConnection::ExportScriptableSlots);
    QDBusMessage request =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    constexpr unsigned kDoNotQueue = 4;
    // Without queueing, the bus answers at once instead of placing this copy in line behind the
    // current owner.
    request << name_ << kDoNotQueue;
    const QDBusReply<unsigned> reply = bus_.call(request, QDBus::Block, kAnswerTimeoutMs);
    constexpr unsigned kPrimaryOwner = 1;
    constexpr unsigned kAlreadyOwner = 4;
    // Any other valid answer, such as "name exists", means another copy holds the name.
    if (reply.isValid() && (reply.value() == kPrimaryOwner || reply.value() == kAlreadyOwner)) return Claim::owned;
    // Withdraws the object so that a copy which does not own the name serves nothing under it.
    if (registered_) bus_.unregisterObject(path());
    registered_ = false;
    return reply.isValid() ? Claim::running : Claim::no_bus;
}

bool ApplicationBusName::activate_running_copy(QString* error) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(name_, path(), QString::fromLatin1(kInterface), QStringLiteral("Activate"));
    call << QVariantMap();
    // Events are served meanwhile: the copy asked may be this very process.
    const QDBusMessage reply = bus_.call(call, QDBus::BlockWithGui, kAnswerTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    // The error's message is preferred; its bare error name is used when the message is empty.
    if (error) *error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return false;
}

void ApplicationBusName::Activate(const QVariantMap&) {
    try {
        if (activate_) activate_();
    } catch (...) {
        platform::report_current_exception("showing the window for another start");
    }
}
