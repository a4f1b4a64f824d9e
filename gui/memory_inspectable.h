#pragma once

#include <cstdint>

// A diagnostic mixin for objects whose lifetime is counted by hand: retain()
// and release() keep a count (1 when the object is made), and each writes a
// line to standard output before it acts, as does the destructor. The object
// must be made with `new`; the release that brings the count to 0 deletes it.
// Meant for hunting lifetime faults; no class of the program includes it.
class MemoryInspectable {
public:
    MemoryInspectable() = default;
    MemoryInspectable(const MemoryInspectable&) = delete;
    MemoryInspectable& operator=(const MemoryInspectable&) = delete;

    // "retain <count + 1>", then counts one more holder.
    MemoryInspectable* retain();
    // "release <count - 1>", then counts one holder less.
    void release();
    std::int64_t retain_count() const { return retain_count_; }

protected:
    // "DEALLOCATING!!! WOOO HOOO!"
    virtual ~MemoryInspectable();

private:
    std::int64_t retain_count_ = 1;
};
