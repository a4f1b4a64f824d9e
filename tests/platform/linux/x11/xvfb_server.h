#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace testing_support {

// An Xvfb server of the test's own, on a display number it picks itself
// (-displayfd), ended with this object; plus a second client's view of it.
class XvfbServer {
public:
    // Throws std::runtime_error when the server does not come up.
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display_name() const { return display_name_; }

    // Types "x" and Return with XTest, whoever has the keyboard.
    bool type_marker_keys();
    // The keycodes that the keyboard map binds to nothing.
    int spare_keycodes();
    // The keyboard map as the core protocol gives it: each keycode's symbols,
    // without the trailing empty ones; empty when the server cannot say.
    std::map<int, std::vector<unsigned long>> keyboard_map();
    // Locks or unlocks Caps Lock; true when the server did.
    bool set_caps_lock(bool on);
    // Whether Caps Lock is locked; none when the server cannot say.
    std::optional<bool> caps_lock();
    // Loads the keyboard layouts (setxkbmap -layout, e.g. "us,ru"), one group each.
    bool set_layouts(const QString& layouts);
    // Locks the layout group (0 = the first); true when the server did.
    bool set_group(int group);
    // The locked layout group; none when the server cannot say.
    std::optional<int> group();
    // Starts the screen saver now, from a connection that stays open (the
    // server ends a forced screen saver with the connection that forced it);
    // true when it runs.
    bool activate_screen_saver();
    // True while the screen saver runs.
    bool screen_saver_on();

private:
    QProcess server_;
    std::string display_name_;
    _XDisplay* watcher_ = nullptr;
};

// Gives a test suite one Xvfb server, shared by its tests.
template <class Base = ::testing::Test>
class OnSharedXvfb : public Base {
protected:
    static void SetUpTestSuite() {
        Base::SetUpTestSuite();
        server_ = std::make_unique<XvfbServer>();
    }
    static void TearDownTestSuite() {
        server_.reset();
        Base::TearDownTestSuite();
    }
    static std::string display() { return server_->display_name(); }

    static inline std::unique_ptr<XvfbServer> server_;
};

// Watches the keyboard map changes the server announces to clients. The
// server repeats one change for each keyboard device, so changes are told
// apart by the keycodes they cover.
class KeyboardMappingChanges {
public:
    explicit KeyboardMappingChanges(const std::string& display_name);
    ~KeyboardMappingChanges();
    KeyboardMappingChanges(const KeyboardMappingChanges&) = delete;
    KeyboardMappingChanges& operator=(const KeyboardMappingChanges&) = delete;

    // The different changes of key symbols announced since this object was
    // made, up to everything the server did before this call; none when the
    // server cannot be watched.
    std::optional<std::size_t> distinct_changes();

private:
    _XDisplay* display_;
    int event_base_ = 0;
    std::set<std::pair<int, int>> seen_;
};

}  // namespace testing_support
