// Sets of characters as ascending UTF-32 strings without duplicates, which the font lookups and
// their tests compute with.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace tirzel::platform {

inline std::u32string sorted_unique(std::u32string_view chars) {
    std::u32string out(chars);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

inline std::size_t count_common(const std::u32string& a, const std::u32string& b) {
    std::u32string common;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
    return common.size();
}

inline std::u32string without(const std::u32string& from, const std::u32string& taken) {
    std::u32string out;
    std::set_difference(from.begin(), from.end(), taken.begin(), taken.end(), std::back_inserter(out));
    return out;
}

// The candidate (anything with a `has` set) sharing the most characters with `missing`; the
// earlier one wins a tie, so the order the system gave breaks it. `last` when none shares any.
template <class Iterator>
Iterator most_covering(Iterator first, Iterator last, const std::u32string& missing) {
    Iterator best = last;
    std::size_t best_count = 0;
    for (Iterator it = first; it != last; ++it) {
        const std::size_t count = count_common(it->has, missing);
        if (count > best_count) {
            best = it;
            best_count = count;
        }
    }
    return best;
}

}  // namespace tirzel::platform
