/*
 * Orders two version strings by splitting each into runs of digits and runs of letters, dropping
 * every other character. It then compares the runs pair by pair; the first difference decides, and
 * the result is always -1, 0 or 1.
 */
#include "components/updater/version_comparison.h"

#include <cctype>
#include <vector>

namespace components {
namespace {

struct Field {
    bool numeric;
    std::string text;  // digits without leading zeros, or letters
};

std::vector<Field> fields_of(const std::string& version) {
    std::vector<Field> fields;
    std::size_t i = 0;
    while (i < version.size()) {
        const unsigned char c = static_cast<unsigned char>(version[i]);
        if (std::isdigit(c)) {
            std::size_t end = i;
            while (end < version.size() && std::isdigit(static_cast<unsigned char>(version[end]))) ++end;
            std::string digits = version.substr(i, end - i);
            const auto first = digits.find_first_not_of('0');
            // Leading zeros are stripped, and an all-zero run becomes "0". For example, "1.010"
            // gives the fields 1 and 10, and "00" equals "0".
            fields.push_back({true, first == std::string::npos ? "0" : digits.substr(first)});
            i = end;
        } else if (std::isalpha(c)) {
            std::size_t end = i;
            while (end < version.size() && std::isalpha(static_cast<unsigned char>(version[end]))) ++end;
            fields.push_back({false, version.substr(i, end - i)});
            i = end;
        } else {
            // So "1.2", "1-2" and "1..2" split alike and compare equal.
            ++i;
        }
    }
    return fields;
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

int VersionComparison::compare(const std::string& a, const std::string& b) {
    const auto left = fields_of(a);
    const auto right = fields_of(b);
    for (std::size_t i = 0; i < left.size() || i < right.size(); ++i) {
        if (i >= left.size()) return right[i].numeric ? -1 : 1;
        if (i >= right.size()) return left[i].numeric ? 1 : -1;
        const Field& l = left[i];
        const Field& r = right[i];
        if (l.numeric != r.numeric) return l.numeric ? 1 : -1;
        if (l.numeric) {
            // Without leading zeros, a longer run of digits is the larger number.
            if (l.text.size() != r.text.size()) return l.text.size() > r.text.size() ? 1 : -1;
        }
        // Digit runs of equal length compare digit by digit, which matches their numeric order.
        // Letter runs compare by character code, so case matters.
        if (const int order = l.text.compare(r.text); order != 0) return sign(order);
    }
    return 0;
}

}  // namespace components
