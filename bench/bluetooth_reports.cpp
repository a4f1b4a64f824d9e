// Time per advertisement report through Bluetooth on the simulated radio,
// with 1, 100 and 1,000 known phones (connected, named and identified). Each
// report of a known peripheral should cost one look-up, one RSSI assignment
// and one notification, and allocate nothing that stays.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/bluetooth.h"
#include "platform/backends/install_backends.h"
#include "platform/notifications/notification_center.h"

namespace {

struct Radio {
    platform::InstalledBackends backends = platform::install_backends(platform::BackendKind::simulated);
    std::shared_ptr<platform::VirtualClock> clock = backends.simulated()->clock;
    std::shared_ptr<platform::SimulatedBluetoothWorld> world = backends.simulated()->world;

    Radio() {
        Bluetooth::valid_devices();
        clock->advance(0.1);  // powered on, scanning
    }
};

Radio& radio() {
    static Radio* instance = new Radio();
    return *instance;
}

// Sends standard output (the central's diagnostics) to /dev/null while it lives.
class SilentStdout {
public:
    SilentStdout() {
        std::cout.flush();
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::close(null);
        }
    }
    ~SilentStdout() {
        std::cout.flush();
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, 1);
            ::close(saved_);
        }
    }
    SilentStdout(const SilentStdout&) = delete;
    SilentStdout& operator=(const SilentStdout&) = delete;

private:
    int saved_ = -1;
};

std::string phone_identifier(int run, int index) {
    char text[40];
    std::snprintf(text, sizeof text, "6A1F%04X-0000-4000-8000-%012X", run, index);
    return text;
}

void BM_AdvertisementReportOfKnownPhone(benchmark::State& state) {
    auto& r = radio();
    static int run = 0;
    ++run;
    const int count = static_cast<int>(state.range(0));

    // Known phones only: the list is emptied the way the main window does it.
    Bluetooth::clear_devices();
    std::vector<platform::BluetoothUUID> ids;
    {
        SilentStdout quiet;
        for (int i = 0; i < count; ++i) {
            const auto id = phone_identifier(run, i);
            r.world->phone(id, "Phone " + std::to_string(i), "uid-" + std::to_string(run) + "-" + std::to_string(i),
                           "80");
            r.world->report(id, -60);
            ids.push_back(platform::BluetoothUUID::UUIDWithString(id));
        }
        r.clock->advance(1);
    }
    if (Bluetooth::valid_devices().size() != static_cast<std::size_t>(count)) {
        state.SkipWithError("the phones did not become valid records");
        return;
    }

    std::size_t heard = 0;
    auto observation = platform::NotificationCenter::default_center().observe(
        Bluetooth::DidUpdateRSSIForDeviceNotification, [&](const platform::Notification&) { ++heard; });

    const std::size_t heap_before = mallinfo2().uordblks;
    std::size_t next = 0;
    int rssi = -60;
    for (auto _ : state) {
        r.world->report(ids[next], rssi);
        if (++next == ids.size()) next = 0;
        rssi = rssi == -40 ? -80 : rssi + 1;
    }
    const std::size_t heap_after = mallinfo2().uordblks;

    if (heard != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a report was not announced");
    if (Bluetooth::valid_devices().size() != static_cast<std::size_t>(count)) state.SkipWithError("records changed");
    state.SetItemsProcessed(state.iterations());
    state.counters["records"] = static_cast<double>(Bluetooth::valid_devices().size());
    state.counters["heap_growth_bytes"] =
        static_cast<double>(static_cast<long long>(heap_after) - static_cast<long long>(heap_before));
}

BENCHMARK(BM_AdvertisementReportOfKnownPhone)->Arg(1)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
