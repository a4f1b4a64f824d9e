#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace platform {

// Holds the installed backend of one platform facility. When nothing is
// installed, the first reader asks `install_default` to install one.
template <class T>
class BackendSlot {
public:
    std::shared_ptr<T> get(const std::function<void()>& install_default) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (current_) return current_;
        }
        // Not under the lock: installing the default comes back through install().
        install_default();
        std::lock_guard<std::mutex> lock(mutex_);
        if (!current_) throw std::logic_error("No backend was installed for a platform facility");
        return current_;
    }

    std::shared_ptr<T> install(std::shared_ptr<T> backend) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(current_, backend);
        return backend;
    }

    void install_if_empty(std::shared_ptr<T> backend) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!current_) current_ = std::move(backend);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<T> current_;
};

// The one slot of a facility for the whole process.
template <class T>
BackendSlot<T>& backend_slot() {
    static auto* slot = new BackendSlot<T>();  // never destroyed: backends may be reached during teardown
    return *slot;
}

}  // namespace platform
