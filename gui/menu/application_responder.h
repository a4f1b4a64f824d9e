#pragma once

#include <QList>
#include <QMenuBar>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// The application at the end of the responder chain. It answers the
// application menu's and the Window and Help menus' standard actions: the
// about panel, hiding and showing the application's windows, quitting,
// minimizing and zooming the active window, bringing all windows to the
// front, and the help.
class ApplicationResponder : public QObject {
    Q_OBJECT

public:
    // The one instance, made on first use and kept with the application.
    static ApplicationResponder& shared();

    // The application's main menu, once the start-up has built it.
    QMenuBar* main_menu() const { return main_menu_; }
    void set_main_menu(QMenuBar* menu) { main_menu_ = menu; }

    // What quitting does; by default it ends the application's main loop
    // with exit status 0 (tests watch it instead).
    void set_terminator(std::function<void()> terminator);

    // The about panel and the help window while they are open; null otherwise.
    QMessageBox* about_panel() const { return about_panel_; }
    QWidget* help_window() const { return help_window_; }
    QMessageBox* help_alert() const { return help_alert_; }

    // The application's windows a user can see or hide: top-level widgets
    // that are not menus, tool tips or the like.
    static QList<QWidget*> windows();

    Q_INVOKABLE void orderFrontStandardAboutPanel(QObject* sender);
    Q_INVOKABLE void hide(QObject* sender);
    Q_INVOKABLE void hideOtherApplications(QObject* sender);
    Q_INVOKABLE void unhideAllApplications(QObject* sender);
    Q_INVOKABLE void terminate(QObject* sender);
    Q_INVOKABLE void performMiniaturize(QObject* sender);
    Q_INVOKABLE void performZoom(QObject* sender);
    Q_INVOKABLE void arrangeInFront(QObject* sender);
    Q_INVOKABLE void showHelp(QObject* sender);
    // Whether the action can run now.
    Q_INVOKABLE bool validateMenuItem(const QString& action) const;

private:
    explicit ApplicationResponder(QObject* parent);
    // The active window when it is an ordinary window (not a dialog).
    static QWidget* key_window();
    static QString application_name();

    std::function<void()> terminator_;
    QPointer<QMenuBar> main_menu_;
    QList<QPointer<QWidget>> hidden_;
    QPointer<QMessageBox> about_panel_;
    QPointer<QWidget> help_window_;
    QPointer<QMessageBox> help_alert_;
};
