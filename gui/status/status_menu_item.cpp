#include "gui/status/status_menu_item.h"

#include <QKeySequence>
#include <exception>

#include "gui/menu/responder_chain.h"
#include "gui/status/action_target.h"
#include "platform/system/system_log.h"

namespace {

// Command is Ctrl on this desktop; an upper-case letter also needs Shift.
QKeySequence shortcut_for(const std::string& key_equivalent) {
    if (key_equivalent.empty()) return {};
    const QString key = QString::fromStdString(key_equivalent);
    const bool shifted = key.size() == 1 && key.at(0).isUpper();
    return QKeySequence(QStringLiteral("Ctrl+") + (shifted ? QStringLiteral("Shift+") : QString()) + key.toUpper());
}

}  // namespace

StatusMenuItem::StatusMenuItem(const std::string& title, std::string action, const std::string& key_equivalent,
                               QObject* parent)
    : QAction(parent), action_(std::move(action)), key_equivalent_(key_equivalent) {
    set_title(title);
    setShortcut(shortcut_for(key_equivalent));
    // A tray menu's shortcuts only label the item; they must not take keys
    // from the application's windows.
    setShortcutContext(Qt::WidgetShortcut);
    connect(this, &QAction::triggered, this, [this] {
        // Qt flips a checkable item before telling us; the mark is the action's to change.
        show_state();
        send_action();
    });
}

void StatusMenuItem::set_enabled_flag(bool enabled) {
    enabled_flag_ = enabled;
    emit enabledFlagChanged();
}

void StatusMenuItem::set_state(bool on) {
    state_ = on;
    show_state();
}

void StatusMenuItem::set_state_reader(StateReader reader) {
    state_reader_ = std::move(reader);
    if (state_reader_) set_state(state_reader_());
}

void StatusMenuItem::show_state() {
    setCheckable(state_);
    setChecked(state_);
}

bool StatusMenuItem::has_valid_action() const {
    if (action_.empty()) return false;
    return target_ ? target_->responds_to(action_) : ResponderChain::validate(action_);
}

void StatusMenuItem::send_action() {
    if (action_.empty()) return;
    if (!target_) {
        // Without a target the action goes along the responder chain, which reports its own failures.
        ResponderChain::send(action_, this);
        return;
    }
    try {
        target_->perform(action_, this);
    } catch (const std::exception& error) {
        platform::SystemLog::shared().write("Menu item \"" + title() + "\" failed: " + error.what());
    }
}

std::string StatusMenuItem::title() const {
    return shown_title(*this);
}

std::string StatusMenuItem::shown_title(const QAction& action) {
    QString text = action.text();
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text.toStdString();
}

void StatusMenuItem::set_title(const std::string& title) {
    QString shown = QString::fromStdString(title);
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    setText(shown);
}
