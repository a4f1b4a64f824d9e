// Starts the crash reporter as the application does, then crashes on
// purpose: crashing_program REPORTS_FOLDER trap|abort|segv submit|keep, the
// last word switching automatic submission of earlier reports on or off.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "components/crash_reporter/crash_reporter_manager.h"
#include "core/system_tools/tw_system_tools.h"
#include "platform/bundle/bundle.h"
#include "platform/simulated/system/simulated_system_log.h"
#include "platform/system/system_log.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    // Submitted reports go to a log in memory: the test reads the files.
    platform::SystemLog::install(std::make_shared<platform::SimulatedSystemLog>());
    components::CrashReporterManager manager(argv[1]);
    const auto identifier = platform::Bundle::main().info_value(components::CrashReporterManager::kIdentifierInfoKey);
    manager.configure(identifier.is_text() ? std::optional<std::string>(identifier.as_text()) : std::nullopt);
    manager.set_automatic_submission(std::string(argv[3]) == "submit");
    manager.start();

    const std::string how = argv[2];
    if (how == "trap") TWSystemTools::crash();
    if (how == "abort") std::abort();
    if (how == "segv") {
        // A page that may not be touched: a real fault, and no undefined
        // behaviour for the sanitizers to stop at first.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return 4;
        *static_cast<volatile int*>(page) = 1;
    }
    return 3;
}
