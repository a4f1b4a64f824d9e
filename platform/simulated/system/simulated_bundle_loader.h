#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/system/bundle_loader.h"

namespace platform {

// The code bundles installed in the simulated system. Each may name a
// principal class whose instances answer a set of actions by selector.
class SimulatedBundleLoader : public BundleLoader {
public:
    using Action = std::function<void(const std::any& object)>;

    std::shared_ptr<LoadableBundle> bundle_with_path(const std::string& path) override;

    void add_bundle(const std::string& path, std::optional<std::string> principal_class_name,
                    std::map<std::string, Action> actions = {});
    void remove_bundle(const std::string& path) { bundles_.erase(path); }
    bool has_bundle(const std::string& path) const { return bundles_.count(path) != 0; }

    // Instances made of principal classes, and actions they performed.
    std::size_t instances_made() const { return counters_->instances; }
    std::size_t actions_performed() const { return counters_->actions; }

    struct Counters {
        std::size_t instances = 0;
        std::size_t actions = 0;
    };
    struct Contents {
        std::optional<std::string> principal_class_name;
        std::map<std::string, Action> actions;
    };

private:
    std::map<std::string, std::shared_ptr<const Contents>> bundles_;
    std::shared_ptr<Counters> counters_ = std::make_shared<Counters>();
};

}  // namespace platform
