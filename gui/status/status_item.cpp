#include "gui/status/status_item.h"

#include <QCursor>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include "gui/status/status_menu.h"
#include "platform/system/system_log.h"
#include "platform/ui/embedding_tray.h"

StatusItem::StatusItem(double length, QDBusConnection session_bus, QObject* parent)
    : StatusItem(length, std::move(session_bus), on_x11() ? EmbeddingTrayWatch::watched : EmbeddingTrayWatch::ignored,
                 parent) {}

namespace {

const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

}  // namespace

StatusItem::StatusItem(double length, QDBusConnection session_bus, EmbeddingTrayWatch embedding_tray, QObject* parent)
    : QObject(parent), length_(length), bus_(std::move(session_bus)) {
    const QString watcher_name = QString::fromLatin1(kStatusNotifierWatcher);
    const bool watch_tray = embedding_tray == EmbeddingTrayWatch::watched;
    platform::SystemLog::shared().write(std::string("Waiting for the panel's ") + kStatusNotifierWatcher +
                                        " on the session bus" + (watch_tray ? " or an XEmbed system tray" : "") +
                                        " before showing the status icon");
    if (watch_tray) {
        auto& tray = platform::EmbeddingTray::shared();
        embedding_tray_watch_ = tray.watch([this](bool present) { embedding_tray_changed(present); });
        embedding_tray_present_ = tray.present();
    }
    if (!bus_.isConnected()) {
        // Nothing to ask: only the embedding tray can come. Decided once
        // control is back in the event loop, as with a bus.
        QMetaObject::invokeMethod(
            this, [this] { bus_answered(false); }, Qt::QueuedConnection);
        return;
    }
    watcher_ = new QDBusServiceWatcher(watcher_name, bus_, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &StatusItem::panel_seen);
    // A panel may start its watcher before it registers itself as the host.
    bus_.connect(watcher_name, kWatcherPath, watcher_name, QStringLiteral("StatusNotifierHostRegistered"), this,
                 SLOT(host_registered()));
    // The watcher may be there already: ask the bus, without waiting for its answer.
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << watcher_name;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        bus_answered(!reply.isError() && reply.value());
    });
}

bool StatusItem::on_x11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

StatusItem::~StatusItem() {
    tray_icon_.reset();
    for (const auto& menu : retired_) delete menu.data();
    delete menu_.data();
}

void StatusItem::set_image(const QIcon& image, bool is_template) {
    image_ = image;
    image_.setIsMask(is_template);
    if (tray_icon_) tray_icon_->setIcon(image_);
}

void StatusItem::set_menu(StatusMenu* menu) {
    if (menu_ == menu) return;
    if (menu_) {
        std::erase_if(retired_, [](const QPointer<StatusMenu>& gone) { return gone.isNull(); });
        retired_.push_back(menu_);
        menu_->deleteLater();
    }
    menu_ = menu;
    if (tray_icon_) tray_icon_->setContextMenu(menu_);
}

void StatusItem::open_menu() {
    if (!menu_ || !tray_icon_) return;
    // Below the icon where the tray says where it is (an embedding tray);
    // else at the pointer, which has just clicked the icon.
    const QRect icon = tray_icon_->geometry();
    menu_->popup(icon.isValid() ? icon.bottomLeft() : QCursor::pos());
}

void StatusItem::panel_seen() {
    emit panelSeen();
    ask_for_host();
}

void StatusItem::bus_answered(bool watcher_there) {
    --questions_;
    if (watcher_there) {
        panel_seen();
    } else {
        emit panelAbsent();
    }
    take_embedding_tray_if_free();
}

void StatusItem::host_registered() {
    ask_for_host();
}

// Qt shows a D-Bus tray icon only where the watcher's
// IsStatusNotifierHostRegistered is true, and otherwise keeps to the
// embedding tray for good: ask the same before making the icon.
void StatusItem::ask_for_host() {
    if (tray_icon_) return;
    ++questions_;
    const QString watcher_name = QString::fromLatin1(kStatusNotifierWatcher);
    QDBusMessage ask = QDBusMessage::createMethodCall(
        watcher_name, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << watcher_name << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        --questions_;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        host_answered(!reply.isError() && reply.value().variant().toBool());
    });
}

void StatusItem::host_answered(bool registered) {
    if (tray_icon_) return;
    if (registered) {
        create_tray_icon(TrayHost::status_notifier_watcher);
        return;
    }
    if (!host_absence_logged_) {
        host_absence_logged_ = true;
        platform::SystemLog::shared().write(
            std::string("The panel's ") + kStatusNotifierWatcher +
            " has no host registered yet: still waiting before showing the status icon");
    }
    emit hostAbsent();
    take_embedding_tray_if_free();
}

void StatusItem::embedding_tray_changed(bool present) {
    embedding_tray_present_ = present;
    take_embedding_tray_if_free();
}

void StatusItem::take_embedding_tray_if_free() {
    if (embedding_tray_present_ && questions_ == 0) create_tray_icon(TrayHost::embedding_tray);
}

void StatusItem::create_tray_icon(TrayHost host) {
    if (tray_icon_) return;
    host_ = host;
    // Qt keeps to the kind of tray it finds now; the other host no longer matters.
    embedding_tray_watch_.reset();
    tray_icon_ = std::make_unique<QSystemTrayIcon>(image_);
    tray_icon_->setToolTip(QStringLiteral("Tarnwick"));
    tray_icon_->setContextMenu(menu_);
    // A click on the icon (the panel's activation) opens the menu as well, as
    // the right button does.
    connect(tray_icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) open_menu();
    });
    tray_icon_->show();
    platform::SystemLog::shared().write(host == TrayHost::status_notifier_watcher
                                            ? std::string("Status icon shown on the panel's ") + kStatusNotifierWatcher
                                            : std::string("Status icon shown in the XEmbed system tray"));
    emit trayIconCreated();
}
