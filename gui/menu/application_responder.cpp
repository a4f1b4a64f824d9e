/*
 * Answers the standard application, Window and Help menu actions with Qt calls on the
 * application's top-level widgets. windows() and key_window() choose which widgets the actions
 * touch, and validateMenuItem repeats those tests, so Hide, Show All, Minimize, Zoom and Bring All
 * To Front are enabled only when they have a window to act on. hide() records what it hides in
 * hidden_, which unhideAllApplications() restores and clears. The about panel and the help window
 * are made on demand and held through QPointers that go null once Qt deletes them on close.
 */
#include "gui/menu/application_responder.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextBrowser>
#include <QUrl>

#include "gui/alert.h"
#include "lib/localizer.h"
#include "platform/bundle/bundle.h"

namespace {

// A key that is missing from the bundle's info, or that holds a value other than text, gives an
// empty string, which callers treat as unknown.
QString info_text(const char* key) {
    const platform::Value& value = platform::Bundle::main().info_value(key);
    return value.is_text() ? QString::fromStdString(value.as_text()) : QString();
}

}  // namespace

ApplicationResponder& ApplicationResponder::shared() {
    // Held in a QPointer, so if the instance is destroyed with its parent, the next call makes a
    // fresh one instead of returning a dangling reference.
    static QPointer<ApplicationResponder> instance;
    if (!instance) instance = new ApplicationResponder(QCoreApplication::instance());
    return *instance;
}

ApplicationResponder::ApplicationResponder(QObject* parent)
    : QObject(parent), terminator_([] { QCoreApplication::quit(); }) {
    setObjectName(QStringLiteral("application"));
}

void ApplicationResponder::set_terminator(std::function<void()> terminator) {
    // An empty function falls back to quitting, so terminator_ always holds a callable and
    // terminate() calls it without a check.
    terminator_ = terminator ? std::move(terminator) : [] { QCoreApplication::quit(); };
}

QList<QWidget*> ApplicationResponder::windows() {
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        Qt::WindowType type = widget->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) continue;
        found << widget;
    }
    return found;
}

QWidget* ApplicationResponder::key_window() {
    QWidget* active = QApplication::activeWindow();
    // Dialogs, sheets and modal windows give null, and through validateMenuItem that also disables
    // Minimize and Zoom.
    if (!active || active->windowType() != Qt::Window || active->isModal()) return nullptr;
    return active;
}

QString ApplicationResponder::application_name() {
    QString name = info_text("CFBundleName");
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

void ApplicationResponder::orderFrontStandardAboutPanel(QObject*) {
    // The panel is built once and reused. WA_DeleteOnClose lets Qt delete it on close, the
    // QPointer then goes null, and the next call builds it again from the bundle's current values.
    if (!about_panel_) {
        QString name = application_name();
        about_panel_ = new QMessageBox(QMessageBox::Information, QString::fromStdString(_("About")) + " " + name, name,
                                       QMessageBox::Ok);
        about_panel_->setAttribute(Qt::WA_DeleteOnClose);
        about_panel_->setInformativeText(QString::fromStdString(
            _("Version %{version} (%{build})", {{"version", info_text("CFBundleShortVersionString").toStdString()},
                                                {"build", info_text("CFBundleVersion").toStdString()}})));
        about_panel_->setWindowModality(Qt::NonModal);
    }
    about_panel_->show();
    about_panel_->raise();
    about_panel_->activateWindow();
}

void ApplicationResponder::hide(QObject*) {
    for (QWidget* window : windows()) {
        if (!window->isVisible()) continue;
        // Only windows that are visible now are recorded, so Show All brings back exactly what
        // this call hid and not windows that were already hidden.
        hidden_ << window;
        window->hide();
    }
}

void ApplicationResponder::hideOtherApplications(QObject*) {
    // No desktop interface lets one program hide the windows of the others;
    // validateMenuItem keeps the item disabled, so this is never reached from
    // the menu.
}

void ApplicationResponder::unhideAllApplications(QObject*) {
    // Windows destroyed since they were hidden read as null and are skipped, and the list is
    // emptied either way.
    for (const QPointer<QWidget>& window : std::as_const(hidden_))
        if (window) window->show();
    hidden_.clear();
}

void ApplicationResponder::terminate(QObject*) {
    terminator_();
}

void ApplicationResponder::performMiniaturize(QObject*) {
    if (QWidget* window = key_window()) window->showMinimized();
}

void ApplicationResponder::performZoom(QObject*) {
    QWidget* window = key_window();
    if (!window) return;
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void ApplicationResponder::arrangeInFront(QObject*) {
    // The active window is taken before the loop and raised last, so it ends up on top of the
    // others.
    QWidget* active = QApplication::activeWindow();
    for (QWidget* window : windows())
        if (window->isVisible()) window->raise();
    if (active) active->raise();
}

void ApplicationResponder::showHelp(QObject*) {
    QString name = application_name();
    auto book = platform::Bundle::main().resource_path("help", "html");
    // The page is the bundle's html resource named help; when it is absent, an alert is shown
    // instead of an empty browser.
    if (!book) {
        Alert alert(_("Help isn't available for %{name}.", {{"name", name.toStdString()}}));
        // release() hands the box to Qt, which deletes it on close. open() returns at once, and
        // help_alert_ keeps only the latest alert.
        help_alert_ = alert.make_box().release();
        help_alert_->setAttribute(Qt::WA_DeleteOnClose);
        help_alert_->open();
        return;
    }
    if (!help_window_) {
        auto* browser = new QTextBrowser();
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setObjectName(QStringLiteral("help_window"));
        browser->setWindowTitle(name + " " + QString::fromStdString(_("Help")));
        browser->setAccessibleName(browser->windowTitle());
        browser->setOpenExternalLinks(true);
        browser->setSource(QUrl::fromLocalFile(QString::fromStdString(*book)));
        browser->resize(640, 560);
        help_window_ = browser;
    }
    help_window_->show();
    help_window_->raise();
    help_window_->activateWindow();
}

bool ApplicationResponder::validateMenuItem(const QString& action) const {
    auto visible = [] {
        for (QWidget* window : windows())
            if (window->isVisible()) return true;
        return false;
    };
    if (action == QLatin1String("hideOtherApplications")) return false;
    if (action == QLatin1String("hide") || action == QLatin1String("arrangeInFront")) return visible();
    if (action == QLatin1String("unhideAllApplications")) {
        // Enabled while at least one recorded window still exists and is hidden; a recorded window
        // that was shown again by hand does not count.
        for (const QPointer<QWidget>& window : hidden_)
            if (window && !window->isVisible()) return true;
        return false;
    }
    if (action == QLatin1String("performMiniaturize") || action == QLatin1String("performZoom"))
        return key_window() != nullptr;
    return true;
}
