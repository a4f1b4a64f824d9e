#include "gui/app_delegate.h"

#include <QCoreApplication>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/configuration.h"
#include "core/ios_device.h"
#include "core/lock_unlock_decision_maker.h"
#include "core/system_tools/tw_system_tools.h"
#include "gui/launch_arguments.h"
#include "gui/menu/application_responder.h"
#include "lib/fsm_drawer.h"
#include "platform/bundle/bundle.h"

namespace {

bool has_argument(const std::vector<std::string>& arguments, const char* wanted) {
    return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}

}  // namespace

AppDelegate::AppDelegate(platform::BuildEnvironment environment, Exit exit,
                         components::CrashReporterManager* crash_reporter, StatusBarMaker make_status_bar)
    : environment_(environment),
      exit_(exit ? std::move(exit) : [](int status) { QCoreApplication::exit(status); }),
      crash_reporter_(crash_reporter ? crash_reporter : &components::CrashReporterManager::shared()),
      make_status_bar_(make_status_bar ? std::move(make_status_bar)
                                       : [] { return std::make_unique<StatusBarController>(); }) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    if (environment_ == platform::BuildEnvironment::test) return;
    // Observations and timers never keep their owners alive here: each owner
    // holds the token that ends its observation, so there is nothing to
    // switch over to weak callbacks.
    if (environment_ == platform::BuildEnvironment::development && check_args()) return;
    _configure_crash_reporter();
    buildMenu();
    buildWindow();
    build_status_bar();
    if (IOSDevice::linked_device())
        controller_->load_linked_device();
    else
        controller_->load_main_window();
    if (!autolaunched() || std::exchange(activation_pending_, false)) MainWindowController::show_current_window();
    if (Configuration::first_start()) {
        TWSystemTools::enableAutostart();
        // Cleared whatever the registration's outcome: it is tried on the
        // first start only.
        Configuration::set_first_start(false);
    }
}

void AppDelegate::activate() {
    if (!controller_) {
        activation_pending_ = true;
        return;
    }
    MainWindowController::show_current_window();
}

bool AppDelegate::autolaunched() const {
    return LaunchArguments::autolaunched();
}

bool AppDelegate::check_args() {
    std::vector<std::string> arguments = LaunchArguments::arguments();
    bool decision = has_argument(arguments, "fsm");
    if (!decision && !has_argument(arguments, "fsm-status")) return false;
    // With both, the decision machine's diagram wins.
    auto machine = decision ? LockUnlockDecisionMaker::fsm() : StatusBarController::fsm();
    FSMDrawer::draw(*machine);
    exit_(0);
    return true;
}

void AppDelegate::_configure_crash_reporter() {
    platform::Value identifier =
        platform::Bundle::main().info_value(components::CrashReporterManager::kIdentifierInfoKey);
    // Without the key the reporter is configured with no identifier; what it
    // then does is its own affair.
    crash_reporter_->configure(identifier.is_text() ? std::optional<std::string>(identifier.as_text()) : std::nullopt);
    crash_reporter_->set_automatic_submission(true);
    crash_reporter_->start();
}

StatusBarController* AppDelegate::build_status_bar() {
    status_bar_controller_ = make_status_bar_();
    return status_bar_controller_.get();
}

MainMenuBar* AppDelegate::buildMenu() {
    std::string name = platform::Bundle::main().info_value("CFBundleName").to_s();
    menu_holder_ = std::make_unique<MainMenuBar>(MainMenu(name));
    mainMenu_ = menu_holder_.get();
    ApplicationResponder::shared().set_main_menu(mainMenu_);
    return mainMenu_;
}

MainWindowController* AppDelegate::buildWindow() {
    controller_ = std::make_unique<MainWindowController>();
    if (menu_holder_) mainMenu_->install_on(controller_->main_window());
    // The window owns the menu bar now.
    (void)menu_holder_.release();
    return controller_.get();
}
