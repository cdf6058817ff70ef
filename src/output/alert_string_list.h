#pragma once
// The list of the "Alert on message content" dialog: what the list box shows
// (the non-empty alert strings, in alphabetical order), what "Add" and
// "Remove" do, and what OK writes back into the 50 slots.
#include <array>
#include <string>
#include <vector>

namespace selvane::output {

using AlertSlots = std::array<std::string, 50>;

class AlertStringList {
  public:
    // Longer texts could not be read back from the settings store.
    static constexpr std::size_t kLongest = 126;

    explicit AlertStringList(const AlertSlots& slots);

    const std::vector<std::string>& entries() const { return entries_; }
    // "Add": the text joins the list in its alphabetical place; an empty or
    // too long text changes nothing. True when added.
    bool add(const std::string& text);
    // "Remove": deletes entry `index`; an index off the list (no selection)
    // changes nothing.
    void remove(int index);
    // OK: entry i into slot i; empty slots after the last; entries beyond
    // the 50th are dropped.
    AlertSlots toSlots() const;

  private:
    std::vector<std::string> entries_;
};

}  // namespace selvane::output
