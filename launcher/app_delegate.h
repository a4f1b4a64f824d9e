#pragma once

#include <functional>
#include <string>
#include <vector>

namespace launcher {

// The login item's whole job: start Tarnwick at login with "autolaunch",
// unless it already runs, then quit. No window, no menu.
class AppDelegate {
public:
    // Asks whether an application with that bundle identifier runs; answers
    // through the callable, at once or later on the main thread.
    using RunningApplicationCheck =
        std::function<void(const std::string& bundle_identifier, std::function<void(bool running)> answer)>;
    // Starts `program` with `arguments` as a process of its own that outlives
    // the launcher; true when it started.
    using DetachedStarter = std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;

    static constexpr char kMainBundleIdentifier[] = "com.velmora.Tarnwick";
    static constexpr char kAutolaunchArgument[] = "autolaunch";

    // `bundle_path` is the launcher's own bundle folder.
    AppDelegate(std::string bundle_path, RunningApplicationCheck running_check, DetachedStarter starter);

    // Runs once, on the first turn of the event loop. Ends the event loop with
    // status 0: at once when Tarnwick runs, else on the loop's next turn.
    void applicationDidFinishLaunching();

    // Ends the event loop with status 0 when Tarnwick runs; `then_launch`
    // runs otherwise.
    void check_if_running(std::function<void()> then_launch);
    // Starts Tarnwick with "autolaunch"; true when it started.
    bool launched();

    // The main executable: three components off the launcher's bundle path
    // (its .app, LoginItems, Library), then MacOS/Tarnwick.
    std::string main_executable_path() const;

private:
    std::string bundle_path_;
    RunningApplicationCheck running_check_;
    DetachedStarter starter_;
};

}  // namespace launcher
