/*
 * Serves bundles registered by path; each keeps one immutable Contents, and a single Counters is
 * shared across the loader. Each lookup makes a new bundle object, each principal_class call a new
 * class and each alloc_init a new instance, all holding the Contents they were made from. Removing
 * or replacing the bundle at that path therefore leaves objects already handed out as they were,
 * and counts add up across every bundle.
 */
#include "platform/simulated/system/simulated_bundle_loader.h"

namespace platform {
namespace {

using Contents = SimulatedBundleLoader::Contents;
using Counters = SimulatedBundleLoader::Counters;

class SimulatedObject : public BundleObject {
public:
    SimulatedObject(std::shared_ptr<const Contents> contents, std::shared_ptr<Counters> counters)
        : contents_(std::move(contents)), counters_(std::move(counters)) {}

    bool responds_to_selector(const std::string& selector) const override {
        return contents_->actions.count(selector) != 0;
    }

    void perform_selector_with_object(const std::string& selector, const std::any& object) override {
        auto it = contents_->actions.find(selector);
        // An unknown selector does nothing and is not counted.
        if (it == contents_->actions.end()) return;
        // Counted before the action runs, so an action that throws is still counted.
        ++counters_->actions;
        it->second(object);
    }

private:
    std::shared_ptr<const Contents> contents_;
    std::shared_ptr<Counters> counters_;
};

class SimulatedClass : public BundleClass {
public:
    SimulatedClass(std::shared_ptr<const Contents> contents, std::shared_ptr<Counters> counters)
        : contents_(std::move(contents)), counters_(std::move(counters)) {}

    // Only reached through principal_class, which makes a class only when a name is set.
    std::string name() const override { return *contents_->principal_class_name; }

    std::shared_ptr<BundleObject> alloc_init() override {
        ++counters_->instances;
        return std::make_shared<SimulatedObject>(contents_, counters_);
    }

private:
    std::shared_ptr<const Contents> contents_;
    std::shared_ptr<Counters> counters_;
};

class SimulatedBundle : public LoadableBundle {
public:
    SimulatedBundle(std::string path, std::shared_ptr<const Contents> contents, std::shared_ptr<Counters> counters)
        : path_(std::move(path)), contents_(std::move(contents)), counters_(std::move(counters)) {}

    std::string path() const override { return path_; }

    std::shared_ptr<BundleClass> principal_class() override {
        if (!contents_->principal_class_name) return nullptr;
        return std::make_shared<SimulatedClass>(contents_, counters_);
    }

private:
    std::string path_;
    std::shared_ptr<const Contents> contents_;
    std::shared_ptr<Counters> counters_;
};

}  // namespace

std::shared_ptr<LoadableBundle> SimulatedBundleLoader::bundle_with_path(const std::string& path) {
    auto it = bundles_.find(path);
    if (it == bundles_.end()) return nullptr;
    return std::make_shared<SimulatedBundle>(path, it->second, counters_);
}

void SimulatedBundleLoader::add_bundle(const std::string& path, std::optional<std::string> principal_class_name,
                                       std::map<std::string, Action> actions) {
    // Replaces any bundle already at this path.
    bundles_[path] = std::make_shared<const Contents>(Contents{std::move(principal_class_name), std::move(actions)});
}

}  // namespace platform
