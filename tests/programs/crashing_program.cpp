// Starts the crash reporter as the application does, then crashes on
// purpose: crashing_program REPORTS_FOLDER trap|abort|segv submit|keep, the
// last word switching automatic submission of earlier reports on or off.
#include <cstdlib>
#include <cstring>
#include <string>

#include "components/crash_reporter/crash_reporter_manager.h"
#include "native/tw_system_tools.h"
#include "platform/bundle/bundle.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    components::CrashReporterManager manager(argv[1]);
    const auto identifier = platform::Bundle::main().info_value(components::CrashReporterManager::kIdentifierInfoKey);
    manager.configure(identifier.is_text() ? std::optional<std::string>(identifier.as_text()) : std::nullopt);
    manager.set_automatic_submission(std::string(argv[3]) == "submit");
    manager.start();

    const std::string how = argv[2];
    if (how == "trap") TWSystemTools::crash();
    if (how == "abort") std::abort();
    if (how == "segv") {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    return 3;
}
