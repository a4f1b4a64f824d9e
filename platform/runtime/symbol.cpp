#include "platform/runtime/symbol.h"

#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_set>

namespace platform {

Symbol Symbol::intern(std::string_view text) {
    // Node-based set: element addresses stay valid for the life of the process.
    // Looked up by view first: a symbol made again allocates nothing.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
    };
    static std::mutex mutex;
    static auto* table = new std::unordered_set<std::string, Hash, std::equal_to<>>();
    std::lock_guard<std::mutex> lock(mutex);
    auto it = table->find(text);
    if (it == table->end()) it = table->emplace(text).first;
    return Symbol(&*it);
}

}  // namespace platform
