#include "core/message_store.h"

#include <utility>

#include "platform/files.h"

namespace selvane::core {

namespace {

// Byte-wise ordering: bytes above 127 (the degree sign 0xB0 and the other
// Windows-1252 letters) sort after all ASCII.
bool bytesLess(const std::string& a, const std::string& b) {
    return a.compare(b) < 0;  // char_traits<char> compares as unsigned char
}

std::string destinationKey(const std::string& line) {
    return line + " ";
}

// The word after the first "from ", up to the next space.
std::string senderKey(const std::string& line) {
    const std::size_t from = line.find("from ");
    if (from == std::string::npos) return " ";
    const std::size_t start = from + 5;
    const std::size_t space = line.find(' ', start);
    if (space == std::string::npos) return " ";
    return line.substr(start, space - start);
}

// DSC lines end with their bracketed time stamp "[yy-mm-dd hh:mm:ss]"; its
// last 18 characters are the date and time.
std::string messageTimeKey(const std::string& line) {
    if (line.size() < 20) return " ";
    return line.substr(line.size() - 18);
}

}  // namespace

void MessageStore::commit(Layout layout, const MessageRecord& record) {
    const int committed = writeIndex_;
    writeIndex_ = (writeIndex_ + 1) % kLines;
    ++commits_;
    if (!listener_ && observers_.empty()) return;
    // A copy: a listener may rearrange the store (purge, sort).
    const std::string line = lines_[static_cast<std::size_t>(committed)];
    if (listener_) listener_(line, layout);
    for (const Observer& observer : observers_) observer(Event{line, layout, false, record});
}

// Not a commit: nothing moves, so the view's selection stays where it is.
void MessageStore::replaceNewest(const std::string& line, const MessageRecord& record) {
    slot(writeIndex_ - 1) = line;
    for (const Observer& observer : observers_)
        observer(Event{line, Layout::NewestOnTop, true, record});
}

void MessageStore::sortBy(const std::function<std::string(const std::string&)>& key,
                          bool lineInProgress) {
    sorting_ = true;
    std::string current;
    if (lineInProgress) current = std::exchange(lines_[static_cast<std::size_t>(writeIndex_)], {});
    // The keys travel with their lines so that each is computed once.
    std::array<std::string, kLines> keys;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!lines_[i].empty()) keys[i] = key(lines_[i]);
    }
    // Gnome sort over the physical slots: empty slots sink to the low slots,
    // the lines stand above them in ascending key order.
    std::size_t i = 1;
    while (i < static_cast<std::size_t>(kLines)) {
        const bool aEmpty = lines_[i - 1].empty();
        const bool bEmpty = lines_[i].empty();
        const bool swap =
            (bEmpty && !aEmpty) || (!aEmpty && !bEmpty && bytesLess(keys[i], keys[i - 1]));
        if (swap) {
            std::swap(lines_[i - 1], lines_[i]);
            std::swap(keys[i - 1], keys[i]);
            i = i > 1 ? i - 1 : 1;
        } else {
            ++i;
        }
    }
    // Slot 0 is empty whenever a slot was: the line in progress goes on there.
    writeIndex_ = 0;
    if (lineInProgress) lines_[0] = std::move(current);
    sorting_ = false;
}

void MessageStore::sortByDestination(bool lineInProgress) {
    sortBy(destinationKey, lineInProgress);
}
void MessageStore::sortBySender(bool lineInProgress) {
    sortBy(senderKey, lineInProgress);
}
void MessageStore::sortByMessageTime(bool lineInProgress) {
    sortBy(messageTimeKey, lineInProgress);
}

bool MessageStore::empty() const {
    for (const auto& line : lines_)
        if (!line.empty()) return false;
    return true;
}

void MessageStore::purge() {
    for (auto& line : lines_) line.clear();
    writeIndex_ = 0;
}

std::vector<std::string> MessageStore::linesOldestFirst() const {
    std::vector<std::string> out;
    for (int i = 0; i < kLines; ++i) {
        const std::string& line = slot(writeIndex_ + i);
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

std::string MessageStore::currentMessagesText() const {
    std::string text;
    for (const std::string& line : linesOldestFirst()) {
        text += line;
        text += '\n';
    }
    return text;
}

bool MessageStore::writeCurrentMessagesFile(const std::string& path) const {
    return platform::replaceFile(path, currentMessagesText()) == 0;
}

void MessageStore::replaceEverywhere(const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (auto& line : lines_) {
        std::size_t pos = 0;
        while ((pos = line.find(from, pos)) != std::string::npos) {
            line.replace(pos, from.size(), to);
            pos += to.size();  // never rescans the replacement text
        }
    }
}

}  // namespace selvane::core
