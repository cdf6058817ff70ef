#include "output/alert_string_list.h"

#include <algorithm>
#include <cctype>

namespace selvane::output {

namespace {

// A list box's order: letters regardless of case, then the bytes.
bool alphabetical(const std::string& a, const std::string& b) {
    const auto folded = [](unsigned char c) { return std::tolower(c); };
    const bool less =
        std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
            return folded(static_cast<unsigned char>(x)) < folded(static_cast<unsigned char>(y));
        });
    const bool greater =
        std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), [&](char x, char y) {
            return folded(static_cast<unsigned char>(x)) < folded(static_cast<unsigned char>(y));
        });
    return less || (!greater && a < b);
}

}  // namespace

AlertStringList::AlertStringList(const AlertSlots& slots) {
    for (const std::string& s : slots)
        if (!s.empty()) entries_.push_back(s);
    std::stable_sort(entries_.begin(), entries_.end(), alphabetical);
}

bool AlertStringList::add(const std::string& text) {
    if (text.empty() || text.size() > kLongest) return false;
    entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), text, alphabetical), text);
    return true;
}

void AlertStringList::remove(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return;
    entries_.erase(entries_.begin() + index);
}

AlertSlots AlertStringList::toSlots() const {
    AlertSlots slots{};
    for (std::size_t i = 0; i < slots.size() && i < entries_.size(); ++i) slots[i] = entries_[i];
    return slots;
}

}  // namespace selvane::output
