#include "platform/runtime/symbol.h"

#include <mutex>
#include <unordered_set>

namespace platform {

Symbol Symbol::intern(std::string_view text) {
    // Node-based set: element addresses stay valid for the life of the process.
    static std::mutex mutex;
    static auto* table = new std::unordered_set<std::string>();
    std::lock_guard<std::mutex> lock(mutex);
    auto it = table->emplace(text).first;
    return Symbol(&*it);
}

}  // namespace platform
