#pragma once

#include <QAction>
#include <functional>
#include <memory>
#include <string>

class ActionTarget;

// One item of the status menu: a title, an action name sent to its target
// (none: along the responder chain, to the application in the end), a key equivalent, the item's own enabled flag
// and a check state. Whether the item shows enabled is decided by its menu
// (see StatusMenu). The check mark is the item's own: choosing the item does
// not flip it, the action does; an item given a state reader shows what the
// reader answers whenever its menu opens.
class StatusMenuItem : public QAction {
    Q_OBJECT

public:
    StatusMenuItem(const std::string& title, std::string action, const std::string& key_equivalent,
                   QObject* parent = nullptr);

    const std::string& action_name() const { return action_; }
    void set_action_name(std::string action) { action_ = std::move(action); }
    const std::shared_ptr<ActionTarget>& target() const { return target_; }
    void set_target(std::shared_ptr<ActionTarget> target) { target_ = std::move(target); }
    const std::string& key_equivalent() const { return key_equivalent_; }

    // The title as given; the menu shows it with every '&' doubled, since a
    // single one would be taken for a mnemonic and disappear.
    std::string title() const;
    void set_title(const std::string& title);
    // Any menu action's title as the menu draws it: a single '&' marks a
    // mnemonic and is not drawn, a doubled one is drawn once.
    static std::string shown_title(const QAction& action);

    // The item's own enabled flag, which holds when its menu does not enable
    // items by itself.
    bool enabled_flag() const { return enabled_flag_; }
    void set_enabled_flag(bool enabled);

    bool state() const { return state_; }
    void set_state(bool on);
    // Where the check mark comes from when it mirrors something outside the
    // menu: the menu reads it each time it opens.
    using StateReader = std::function<bool()>;
    const StateReader& state_reader() const { return state_reader_; }
    void set_state_reader(StateReader reader);

    // Whether the action has somewhere to go.
    bool has_valid_action() const;
    // Sends the action to its target; what it throws is logged in one line.
    void send_action();

signals:
    // The flag changed; the menu decides again what the item shows.
    void enabledFlagChanged();

private:
    void show_state();

    std::string action_;
    std::shared_ptr<ActionTarget> target_;
    std::string key_equivalent_;
    bool enabled_flag_ = true;
    bool state_ = false;
    StateReader state_reader_;
};
