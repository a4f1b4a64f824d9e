#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

// "No backend is installed for the <name> facility; ..." for the error of an
// uninstalled facility.
std::string uninstalled_message(const char* facility_name);

// The one installed backend of a platform facility for the whole process.
// A facility derives from Facility<itself> and names itself in
// `kFacilityName`. Nothing is installed until a program (or a test) installs
// it, through install_backends; reading a facility without a backend throws
// std::logic_error naming it, so a forgotten installation never falls back
// to a backend nobody chose.
template <class T>
class Facility {
public:
    // The installed backend; throws std::logic_error when there is none.
    static T& shared() {
        // Neither the lock nor a counted copy of the pointer: settings are
        // read this way on every advertisement report of the linked phone.
        T* current = the_slot().installed.load(std::memory_order_acquire);
        if (!current) throw std::logic_error(uninstalled_message(T::kFacilityName));
        return *current;
    }
    static std::shared_ptr<T> shared_pointer() {
        auto& slot = the_slot();
        std::lock_guard<std::mutex> lock(slot.mutex);
        if (!slot.current) throw std::logic_error(uninstalled_message(T::kFacilityName));
        return slot.current;
    }
    // Installs a backend (none uninstalls) and returns the one it replaced.
    static std::shared_ptr<T> install(std::shared_ptr<T> backend) {
        auto& slot = the_slot();
        std::lock_guard<std::mutex> lock(slot.mutex);
        std::swap(slot.current, backend);
        slot.installed.store(slot.current.get(), std::memory_order_release);
        return backend;
    }
    static bool installed() {
        auto& slot = the_slot();
        std::lock_guard<std::mutex> lock(slot.mutex);
        return slot.current != nullptr;
    }

protected:
    Facility() = default;
    ~Facility() = default;

private:
    struct Slot {
        std::mutex mutex;
        std::shared_ptr<T> current;
        // The same backend, for shared().
        std::atomic<T*> installed{nullptr};
    };
    static Slot& the_slot() {
        static auto* slot = new Slot();  // never destroyed: backends may be reached during teardown
        return *slot;
    }
};

// Installs a backend for a scope and puts the previous one back afterwards.
template <class T>
class ScopedFacility {
public:
    explicit ScopedFacility(std::shared_ptr<T> backend) : previous_(T::install(std::move(backend))) {}
    ~ScopedFacility() { T::install(std::move(previous_)); }
    ScopedFacility(const ScopedFacility&) = delete;
    ScopedFacility& operator=(const ScopedFacility&) = delete;

private:
    std::shared_ptr<T> previous_;
};

}  // namespace platform
