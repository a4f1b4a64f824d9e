#include "gui/status/status_item.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>

#include "gui/status/status_menu.h"
#include "platform/system/system_log.h"

StatusItem::StatusItem(double length, QDBusConnection session_bus, QObject* parent) : QObject(parent), length_(length) {
    const QString watcher_name = QString::fromLatin1(kStatusNotifierWatcher);
    platform::SystemLog::shared().write(std::string("Waiting for the panel's ") + kStatusNotifierWatcher +
                                        " on the session bus before showing the status icon");
    if (!session_bus.isConnected()) return;
    watcher_ = new QDBusServiceWatcher(watcher_name, session_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &StatusItem::panel_seen);
    // The watcher may be there already: ask the bus, without waiting for its answer.
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << watcher_name;
    auto* pending = new QDBusPendingCallWatcher(session_bus.asyncCall(ask), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        if (!reply.isError() && reply.value()) {
            panel_seen();
        } else {
            emit panelAbsent();
        }
    });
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

void StatusItem::panel_seen() {
    emit panelSeen();
    create_tray_icon();
}

void StatusItem::create_tray_icon() {
    if (tray_icon_) return;
    tray_icon_ = std::make_unique<QSystemTrayIcon>(image_);
    tray_icon_->setToolTip(QStringLiteral("Tarnwick"));
    tray_icon_->setContextMenu(menu_);
    tray_icon_->show();
    platform::SystemLog::shared().write("Status icon shown");
    emit trayIconCreated();
}
