/*
 * Checks retain counting through MemoryInspectable: each retain and release prints its new count,
 * and the release that reaches zero deletes the object and prints a closing line.
 */
#include "gui/memory_inspectable.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

// A small class that takes the mixin, as one would while hunting a fault.
class Inspected : public MemoryInspectable {
public:
    explicit Inspected(bool* gone) : gone_(gone) {}

protected:
    // Protected, so only release can end the object; the flag it sets shows the test when that
    // happened.
    ~Inspected() override { *gone_ = true; }

private:
    bool* gone_;
};

TEST(MemoryInspectableTest, WritesEachRetainReleaseAndTheEnd) {
    bool gone = false;
    testing_support::CapturedStdout out;
    auto* object = new Inspected(&gone);
    EXPECT_EQ(object->retain(), object);
    object->retain();
    // One from new plus the two retains above; the three releases below then print 2, 1 and 0.
    EXPECT_EQ(object->retain_count(), 3);
    object->release();
    object->release();
    EXPECT_FALSE(gone);
    object->release();
    EXPECT_TRUE(gone);
    EXPECT_EQ(out.text(), "retain 2\nretain 3\nrelease 2\nrelease 1\nrelease 0\nDEALLOCATING!!! WOOO HOOO!\n");
}

}  // namespace
