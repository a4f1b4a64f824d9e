#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Power-management assertions: while one is held, the system does what its
// type asks (for example it does not go to sleep).
class PowerAssertions {
public:
    using AssertionID = std::uint32_t;
    static constexpr int kLevelOn = 255;
    static constexpr int kLevelOff = 0;

    virtual ~PowerAssertions() = default;

    static PowerAssertions& shared();
    static std::shared_ptr<PowerAssertions> install(std::shared_ptr<PowerAssertions> assertions);

    // Creates an assertion; answers 0 and stores its (non-zero) identifier in
    // `assertion_id` on success, a non-zero status otherwise.
    virtual std::int32_t create_with_name(const std::string& type, int level, const std::string& name,
                                          AssertionID& assertion_id) = 0;
    // Releases an assertion; answers 0 on success.
    virtual std::int32_t release(AssertionID assertion_id) = 0;
};

}  // namespace platform
