#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace StateMachine {

// A small map that keeps its keys in the order they were first inserted. The
// engine's maps hold a handful of entries, so lookup is a linear scan; keys
// only need ==.
template <class K, class V>
class OrderedMap {
public:
    using Entry = std::pair<K, V>;
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    V* find(const K& key) {
        for (auto& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    const V* find(const K& key) const {
        for (const auto& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    bool contains(const K& key) const { return find(key) != nullptr; }

    // The value under the key, appended default-made when missing. The
    // reference is invalidated by the next insertion.
    V& operator[](const K& key) {
        if (V* found = find(key)) return *found;
        entries_.emplace_back(key, V());
        return entries_.back().second;
    }
    // Replaces the value of an existing key in place, or appends the key.
    void set(const K& key, V value) { (*this)[key] = std::move(value); }

    std::vector<K> keys() const {
        std::vector<K> out;
        out.reserve(entries_.size());
        for (const auto& entry : entries_) out.push_back(entry.first);
        return out;
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

}  // namespace StateMachine
