#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

#include "platform/system/listener_list.h"

class QDBusServiceWatcher;
class QSystemTrayIcon;
class StatusMenu;

// The application's item in the panel: an image and a menu, shown as a tray
// icon. Qt answers whether a tray exists once and keeps that answer, so a
// program started at login before the panel would never show its icon: the
// icon is made only once a tray host is there, and until then the item keeps
// its image and menu and says once in the system log that it is waiting.
// The hosts: the desktop's status notifier watcher on the session bus (asked
// without waiting, and watched for) once it says that a host (the panel) has
// registered with it, which is what Qt asks; and, on X11, the older embedding
// tray (the platform's EmbeddingTray). Whichever is ready first gets the
// icon, and Qt then keeps to that kind of tray; when both are there at the
// start, the watcher wins, as Qt itself would choose.
class StatusItem : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kStatusNotifierWatcher = "org.kde.StatusNotifierWatcher";

    enum class TrayHost { status_notifier_watcher, embedding_tray };
    enum class EmbeddingTrayWatch { ignored, watched };

    // Watches the embedding tray when the application runs on X11.
    StatusItem(double length, QDBusConnection session_bus, QObject* parent = nullptr);
    // Watches it as told; the installed EmbeddingTray is needed when watched.
    StatusItem(double length, QDBusConnection session_bus, EmbeddingTrayWatch embedding_tray,
               QObject* parent = nullptr);
    ~StatusItem() override;

    // True when the application is shown through X11 (Qt's xcb platform).
    static bool on_x11();

    double length() const { return length_; }

    const QIcon& image() const { return image_; }
    // A template image is drawn in the panel's own colour (a mask).
    void set_image(const QIcon& image, bool is_template);

    // The current menu; the item holds it alone. A replaced menu goes once
    // control is back in the event loop, since it may be the one whose item
    // is being chosen.
    StatusMenu* menu() const { return menu_; }
    void set_menu(StatusMenu* menu);

    // Opens the menu beside the icon, as a click on the icon does; nothing
    // before the icon is there.
    void open_menu();

    // The tray icon, once a host has been seen; null before.
    QSystemTrayIcon* tray_icon() const { return tray_icon_.get(); }
    // The host the icon was made for; none before.
    std::optional<TrayHost> host() const { return host_; }

signals:
    // The bus answered that the panel's watcher is not there (yet).
    void panelAbsent();
    // The panel's watcher was seen (asked for, or appearing).
    void panelSeen();
    // The watcher answered that no host has registered with it (yet).
    void hostAbsent();
    // The tray icon was made and shown.
    void trayIconCreated();

private slots:
    // The watcher's signal StatusNotifierHostRegistered.
    void host_registered();

private:
    void panel_seen();
    void bus_answered(bool watcher_there);
    void ask_for_host();
    void host_answered(bool registered);
    // Takes the embedding tray when it is up and no answer from the bus is awaited.
    void take_embedding_tray_if_free();
    void embedding_tray_changed(bool present);
    void create_tray_icon(TrayHost host);

    double length_;
    QIcon image_;
    QPointer<StatusMenu> menu_;
    // Replaced menus not yet deleted by the event loop.
    std::vector<QPointer<StatusMenu>> retired_;
    std::unique_ptr<QSystemTrayIcon> tray_icon_;
    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::optional<TrayHost> host_;
    // Questions to the bus not answered yet (whether the watcher, or its host,
    // is there; the first is asked at once). While any is, an embedding tray
    // already up waits: the watcher is preferred.
    int questions_ = 1;
    bool host_absence_logged_ = false;
    bool embedding_tray_present_ = false;
    platform::ListenerSubscription embedding_tray_watch_;
};
