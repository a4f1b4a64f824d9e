/*
 * Tests LaunchdJobSearch::is_on_demand over a table of job dictionaries. The expected answers show
 * that only the first job whose Label is a string equal to the given label counts. OnDemand counts
 * as true when it is boolean true or a nonzero number. A missing key, text, a symbol-typed label
 * or a longer label all give false.
 */
#include "native/launchd_job_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Job = platform::LoginItems::JobDictionary;
using platform::Value;

// The label every case searches for.
constexpr const char* kLabel = "com.velmora.Tarnwick-app-launcher";

struct SearchCase {
    const char* name;
    std::vector<Job> jobs;
    bool expected;
};

class LaunchdJobSearchTest : public ::testing::TestWithParam<SearchCase> {};

// Runs once per case, and each run is named after its case's name field.
TEST_P(LaunchdJobSearchTest, AnswersOnDemandOfTheFirstJobWithTheLabel) {
    EXPECT_EQ(LaunchdJobSearch::is_on_demand(GetParam().jobs, kLabel), GetParam().expected);
}

// In first_match_wins, the second job matches and says false, so the third never counts. In
// unlabelled_job_skipped, the job without a Label is passed over.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchdJobSearchTest,
    ::testing::Values(
        SearchCase{"no_jobs", {}, false},
        SearchCase{"other_labels_only", {{{"Label", "com.example.a"}, {"OnDemand", true}}}, false},
        SearchCase{"on_demand", {{{"Label", kLabel}, {"OnDemand", true}}}, true},
        SearchCase{"not_on_demand", {{{"Label", kLabel}, {"OnDemand", false}}}, false},
        SearchCase{"on_demand_missing", {{{"Label", kLabel}}}, false},
        SearchCase{"on_demand_as_number", {{{"Label", kLabel}, {"OnDemand", 1}}}, true},
        SearchCase{"on_demand_as_zero", {{{"Label", kLabel}, {"OnDemand", 0}}}, false},
        SearchCase{"on_demand_as_text", {{{"Label", kLabel}, {"OnDemand", "true"}}}, false},
        SearchCase{"label_a_symbol", {{{"Label", Value(platform::Symbol(kLabel))}, {"OnDemand", true}}}, false},
        SearchCase{"label_with_prefix_only", {{{"Label", std::string(kLabel) + ".x"}, {"OnDemand", true}}}, false},
        SearchCase{"first_match_wins",
                   {{{"Label", "com.example.a"}, {"OnDemand", true}},
                    {{"Label", kLabel}, {"OnDemand", false}},
                    {{"Label", kLabel}, {"OnDemand", true}}},
                   false},
        SearchCase{"unlabelled_job_skipped", {{{"OnDemand", false}}, {{"Label", kLabel}, {"OnDemand", true}}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
