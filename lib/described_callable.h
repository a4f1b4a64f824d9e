#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/runtime/value.h"

// A callable that carries a short description, which the state diagram shows
// as the label of a guard or an action. The engine only calls it.
class DescribedCallable : public platform::Proc {
public:
    DescribedCallable(std::string description, Function function);

    const std::string& description() const { return description_; }

private:
    std::string description_;
};

namespace described_callable_detail {
template <class T>
struct is_std_function : std::false_type {};
template <class R, class... A>
struct is_std_function<std::function<R(A...)>> : std::true_type {};
}  // namespace described_callable_detail

// Makes a described callable of a block taking the machine (or nothing).
template <class F>
std::shared_ptr<DescribedCallable> procd(std::string description, F&& block) {
    if constexpr (described_callable_detail::is_std_function<std::decay_t<F>>::value) {
        if (!block) throw std::invalid_argument("procd needs a block");
    }
    return std::make_shared<DescribedCallable>(std::move(description), platform::Proc::adapt(std::forward<F>(block)));
}
