#pragma once

#include <string>

namespace components {

// Orders release versions such as "1.2", "1.10.1" and "2.0b3": runs of digits
// compare as numbers, runs of letters as text, a number is newer than letters
// in the same place ("1.0.1" > "1.0b1"), and a version that ends where the
// other goes on with letters is the release ("1.0" > "1.0b1") while one that
// goes on with a number is newer ("1.0.1" > "1.0"). Other characters only
// separate parts.
class VersionComparison {
public:
    VersionComparison() = delete;

    // Negative, zero or positive as `a` is older than, the same as or newer than `b`.
    static int compare(const std::string& a, const std::string& b);
};

}  // namespace components
