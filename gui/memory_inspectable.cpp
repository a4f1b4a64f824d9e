/*
 * Each call prints the count it is about to reach and flushes, so the line appears before the
 * count changes or the object is deleted.
 */
#include "gui/memory_inspectable.h"

#include <cstdio>

MemoryInspectable::~MemoryInspectable() {
    std::printf("DEALLOCATING!!! WOOO HOOO!\n");
    std::fflush(stdout);
}

MemoryInspectable* MemoryInspectable::retain() {
    std::printf("retain %lld\n", static_cast<long long>(retain_count_ + 1));
    std::fflush(stdout);
    ++retain_count_;
    return this;
}

void MemoryInspectable::release() {
    std::printf("release %lld\n", static_cast<long long>(retain_count_ - 1));
    std::fflush(stdout);
    // The destructor is virtual, so this delete destroys the whole derived object.
    if (--retain_count_ == 0) delete this;
}
