// Time and heap allocations per advertisement report of a known phone through
// Bluetooth, with 1, 100 and 1,000 known phones (connected, named and
// identified), each size in a fresh simulated world:
//  - Radio: the report goes through the simulated radio and its central;
//  - CentralAlone: the central's delegate callback is called directly, so the
//    figure is Bluetooth's own cost;
//  - LinkedPhone: only the linked phone reports, observed by a running
//    decision maker, as the real path does many times a second.
// "allocs_per_report" counts calls of the global operator new inside the
// timed loop, divided by the reports made.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/bluetooth.h"
#include "core/lock_unlock_decision_maker.h"
#include "core/user_notification_center.h"
#include "platform/backends/install_backends.h"
#include "platform/notifications/notification_center.h"
#include "platform/simulated/bluetooth/simulated_bluetooth_world.h"
#include "platform/simulated/runtime/virtual_clock.h"
#include "tests/support/bluetooth_test_access.h"

namespace {

std::atomic<std::uint64_t> allocations{0};

void* counted_allocation(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* counted_aligned_allocation(std::size_t size, std::align_val_t alignment) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Every allocation of the program is counted.
void* operator new(std::size_t size) {
    return counted_allocation(size);
}
void* operator new[](std::size_t size) {
    return counted_allocation(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return counted_aligned_allocation(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return counted_aligned_allocation(size, alignment);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace {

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

std::string phone_identifier(int index) {
    char text[40];
    std::snprintf(text, sizeof text, "6A1F0000-0000-4000-8000-%012X", index);
    return text;
}

// A fresh simulated world with `count` known phones, and a fresh central
// that has connected to each and read its name and unique identifier.
class World {
public:
    explicit World(int count)
        : backends_(platform::install_simulated_backends(clock_)), world_(backends_.simulated()->world) {
        SilentStdout quiet;
        BluetoothTestAccess::reset();
        Bluetooth::valid_devices();
        clock_->advance(0.1);  // powered on, scanning
        for (int i = 0; i < count; ++i) {
            const auto id = phone_identifier(i);
            world_->phone(id, "Phone " + std::to_string(i), "uid-" + std::to_string(i), "80");
            world_->report(id, -60);
            ids_.push_back(platform::BluetoothUUID::UUIDWithString(id));
        }
        clock_->advance(1);
    }

    ~World() {
        SilentStdout quiet;
        if (maker_) {
            maker_->stop();
            maker_.reset();
        }
        auto& center = UserNotificationCenter::shared();
        while (!center.notifications().empty()) center.cancel_notification(center.notifications().front()->id());
        clock_->run_pending();
        BluetoothTestAccess::reset();
        clock_->run_pending();
    }

    World(const World&) = delete;
    World& operator=(const World&) = delete;

    bool ready(std::size_t count) const { return Bluetooth::valid_devices().size() == count; }
    platform::SimulatedBluetoothWorld& radio() { return *world_; }
    const std::vector<platform::BluetoothUUID>& ids() const { return ids_; }

    // Links the first phone and starts a decision maker on its record, as
    // the device tab does.
    bool link_first_phone() {
        SilentStdout quiet;
        const auto& devices = BluetoothTestAccess::instance().devices();
        if (devices.empty()) return false;
        auto record = devices.front();
        record->save();
        Bluetooth::connect_device(record);
        record->set_authorized(true);
        maker_ = LockUnlockDecisionMaker::create(record);
        return record->observable().observer_count("rssi") > 0;
    }
    std::string maker_state() const {
        auto* current = maker_ ? maker_->machine().current_state() : nullptr;
        return current ? current->symbol().text() : "none";
    }

private:
    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    // Every simulated backend, the central's factory among them, put back when the world goes.
    platform::InstalledBackends backends_;
    std::shared_ptr<platform::SimulatedBluetoothWorld> world_;
    std::vector<platform::BluetoothUUID> ids_;
    std::shared_ptr<LockUnlockDecisionMaker> maker_;
};

// Strong signals only, so a linked phone stays near and no timer is armed.
int next_rssi(int rssi) {
    return rssi == -40 ? -60 : rssi + 1;
}

// Counts the RSSI notifications, as the device list does, and checks after
// the loop that every report was announced and the records stayed.
class Listener {
public:
    Listener()
        : observation_(platform::NotificationCenter::default_center().observe(
              Bluetooth::DidUpdateRSSIForDeviceNotification, [this](const platform::Notification&) { ++heard_; })) {}

    void finish(benchmark::State& state, std::size_t count, std::uint64_t allocated) {
        if (heard_ != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a report was not announced");
        if (Bluetooth::valid_devices().size() != count) state.SkipWithError("records changed");
        state.SetItemsProcessed(state.iterations());
        state.counters["records"] = static_cast<double>(count);
        state.counters["allocs_per_report"] =
            static_cast<double>(allocated) /
            static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    }

private:
    std::size_t heard_ = 0;
    platform::Observation observation_;
};

void BM_Radio(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    World world(static_cast<int>(count));
    if (!world.ready(count)) {
        state.SkipWithError("the phones did not become valid records");
        return;
    }
    Listener listener;
    auto& radio = world.radio();
    const auto& ids = world.ids();
    std::size_t next = 0;
    int rssi = -60;
    const auto before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        radio.report(ids[next], rssi);
        if (++next == ids.size()) next = 0;
        rssi = next_rssi(rssi);
    }
    listener.finish(state, count, allocations.load(std::memory_order_relaxed) - before);
}

void BM_CentralAlone(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    World world(static_cast<int>(count));
    if (!world.ready(count)) {
        state.SkipWithError("the phones did not become valid records");
        return;
    }
    Listener listener;
    auto& bluetooth = BluetoothTestAccess::instance();
    auto& central = BluetoothTestAccess::central();
    std::vector<std::shared_ptr<platform::Peripheral>> peripherals;
    for (const auto& device : bluetooth.devices()) peripherals.push_back(device->peripheral());
    const platform::AdvertisementData advertisement;
    std::size_t next = 0;
    int rssi = -60;
    const auto before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        bluetooth.centralManager_didDiscoverPeripheral_advertisementData_RSSI(central, peripherals[next], advertisement,
                                                                              rssi);
        if (++next == peripherals.size()) next = 0;
        rssi = next_rssi(rssi);
    }
    listener.finish(state, count, allocations.load(std::memory_order_relaxed) - before);
}

void BM_LinkedPhone(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    World world(static_cast<int>(count));
    if (!world.ready(count) || !world.link_first_phone()) {
        state.SkipWithError("the linked phone is not observed by a decision maker");
        return;
    }
    Listener listener;
    auto& radio = world.radio();
    const auto& linked = world.ids().front();
    int rssi = -60;
    const auto before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        radio.report(linked, rssi);
        rssi = next_rssi(rssi);
    }
    const auto allocated = allocations.load(std::memory_order_relaxed) - before;
    if (world.maker_state() != "unlocked") state.SkipWithError("the decision maker left unlocked");
    listener.finish(state, count, allocated);
}

BENCHMARK(BM_Radio)->Arg(1)->Arg(100)->Arg(1000);
BENCHMARK(BM_CentralAlone)->Arg(1)->Arg(100)->Arg(1000);
BENCHMARK(BM_LinkedPhone)->Arg(1)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
