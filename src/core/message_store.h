#pragma once
// The ring of the latest 256 message lines that every decoder writes into.
// The slot at writeIndex is the line being written (NAVTEX appends to it
// character by character; DSC and DGPS assign a whole line); commit() makes it
// the newest complete line and moves on, overwriting the oldest.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace selvane::core {

class MessageStore {
public:
    static constexpr int kLines = 256;

    // How the committed line is shown: newest on top (DSC, DGPS) or as on a
    // teleprinter, newest at the bottom (NAVTEX). The view's selection rows
    // move by +1 or -1 accordingly.
    enum class Layout { NewestOnTop, Teleprinter };

    std::string& currentLine() { return lines_[static_cast<std::size_t>(writeIndex_)]; }
    // Makes the current slot the newest complete line and advances.
    void commit(Layout layout);

    int writeIndex() const { return writeIndex_; }
    // How many lines have been committed since the start.
    std::uint64_t commits() const { return commits_; }
    // Whether any slot holds a line.
    bool empty() const;
    const std::string& slot(int i) const { return lines_[static_cast<std::size_t>(i & 255)]; }
    std::string& slot(int i) { return lines_[static_cast<std::size_t>(i & 255)]; }
    // k-th newest complete line (k = 0: the newest).
    const std::string& lineAtAge(int k) const { return slot(writeIndex_ - 1 - k); }

    // Called after each commit with the committed line and the layout: the
    // view moves its selection, the headless program prints the line.
    void setCommitListener(std::function<void(const std::string&, Layout)> listener) {
        listener_ = std::move(listener);
    }

    bool sorting() const { return sorting_; }
    // The sorts rearrange complete lines. With `lineInProgress` the current
    // slot holds a line still being received (NAVTEX): it stays out of the
    // sort and is still the line being written afterwards.
    void sortByDestination(bool lineInProgress = false);
    void sortBySender(bool lineInProgress = false);
    void sortByMessageTime(bool lineInProgress = false);
    // Every slot emptied, writeIndex 0.
    void purge();
    // Non-empty lines, oldest first (the current-messages file's content).
    std::vector<std::string> linesOldestFirst() const;
    // The non-empty lines, oldest first, each followed by "\n".
    std::string currentMessagesText() const;
    // Writes the non-empty lines, oldest first, each followed by "\n", as a
    // whole new file (a reader never sees it half written); false when it
    // could not be written, the previous file then being left as it was.
    bool writeCurrentMessagesFile(const std::string& path) const;

    // Replaces every occurrence of from by to in every slot.
    void replaceEverywhere(const std::string& from, const std::string& to);

private:
    void sortBy(const std::function<std::string(const std::string&)>& key, bool lineInProgress);

    std::array<std::string, kLines> lines_{};
    int writeIndex_ = 0;
    std::uint64_t commits_ = 0;
    bool sorting_ = false;
    std::function<void(const std::string&, Layout)> listener_;
};

}  // namespace selvane::core
