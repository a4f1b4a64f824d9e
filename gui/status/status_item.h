#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QDBusServiceWatcher;
class QSystemTrayIcon;
class StatusMenu;

// The application's item in the panel: an image and a menu, shown as a tray
// icon. Qt answers whether a tray exists once and keeps that answer, so a
// program started at login before the panel would never show its icon: the
// icon is made only once the desktop's status notifier watcher is on the
// session bus (asked without waiting, and watched for), and until then the
// item keeps its image and menu and says once in the system log that it is
// waiting.
class StatusItem : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kStatusNotifierWatcher = "org.kde.StatusNotifierWatcher";

    StatusItem(double length, QDBusConnection session_bus, QObject* parent = nullptr);
    ~StatusItem() override;

    double length() const { return length_; }

    const QIcon& image() const { return image_; }
    // A template image is drawn in the panel's own colour (a mask).
    void set_image(const QIcon& image, bool is_template);

    // The current menu; the item holds it alone. A replaced menu goes once
    // control is back in the event loop, since it may be the one whose item
    // is being chosen.
    StatusMenu* menu() const { return menu_; }
    void set_menu(StatusMenu* menu);

    // The tray icon, once the watcher has been seen; null before.
    QSystemTrayIcon* tray_icon() const { return tray_icon_.get(); }

signals:
    // The bus answered that the panel's watcher is not there (yet).
    void panelAbsent();
    // The panel's watcher was seen (asked for, or appearing).
    void panelSeen();
    // The tray icon was made and shown.
    void trayIconCreated();

private:
    void panel_seen();
    void create_tray_icon();

    double length_;
    QIcon image_;
    QPointer<StatusMenu> menu_;
    // Replaced menus not yet deleted by the event loop.
    std::vector<QPointer<StatusMenu>> retired_;
    std::unique_ptr<QSystemTrayIcon> tray_icon_;
    QDBusServiceWatcher* watcher_ = nullptr;
};
