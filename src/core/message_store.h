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

#include "core/message_record.h"

namespace selvane::core {

class MessageStore {
public:
    static constexpr int kLines = 256;

    // How the committed line is shown: newest on top (DSC, DGPS) or as on a
    // teleprinter, newest at the bottom (NAVTEX). The view's selection rows
    // move by +1 or -1 accordingly.
    enum class Layout { NewestOnTop, Teleprinter };

    std::string& currentLine() { return lines_[static_cast<std::size_t>(writeIndex_)]; }
    // Makes the current slot the newest complete line and advances; the
    // record tells the observers what the decoder knows about the line.
    void commit(Layout layout, const MessageRecord& record = {});
    // Writes line over the newest complete line (a decoder's filter gives a
    // line's slot to the next one); observers see it as a replacement.
    void replaceNewest(const std::string& line, const MessageRecord& record = {});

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

    // What the outputs that follow the store see of each line written: at
    // a commit, and when a committed line is replaced in place.
    struct Event {
        const std::string& line;
        Layout layout;
        bool replacesNewest;
        const MessageRecord& record;
    };
    using Observer = std::function<void(const Event&)>;
    // Observers run after the commit listener, in the order added.
    void addObserver(Observer observer) { observers_.push_back(std::move(observer)); }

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
    std::vector<Observer> observers_;
};

}  // namespace selvane::core
