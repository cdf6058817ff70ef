#include "core/message_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using selvane::core::MessageStore;
using Layout = MessageStore::Layout;

namespace {

void add(MessageStore& store, const std::string& line, Layout layout = Layout::NewestOnTop) {
    store.currentLine() = line;
    store.commit(layout);
}

std::vector<std::string> slots(const MessageStore& store, int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(store.slot(i));
    return out;
}

TEST(MessageStoreRing, WrapsAfter256CommitsOverwritingTheOldest) {
    MessageStore store;
    for (int i = 0; i < 256; ++i) add(store, "m" + std::to_string(i));
    EXPECT_EQ(store.writeIndex(), 0);
    for (int i = 0; i < 256; ++i) EXPECT_FALSE(store.slot(i).empty()) << i;
    // The slot being written is the oldest line, the first message.
    EXPECT_EQ(store.slot(store.writeIndex()), "m0");
    EXPECT_EQ(store.lineAtAge(0), "m255");
    EXPECT_EQ(store.lineAtAge(255), "m0");

    add(store, "m256");
    EXPECT_EQ(store.slot(0), "m256");
    EXPECT_EQ(store.writeIndex(), 1);
    EXPECT_EQ(store.lineAtAge(0), "m256");
    EXPECT_EQ(store.lineAtAge(255), "m1");

    const auto oldestFirst = store.linesOldestFirst();
    ASSERT_EQ(oldestFirst.size(), 256u);
    EXPECT_EQ(oldestFirst.front(), "m1");
    EXPECT_EQ(oldestFirst.back(), "m256");
}

TEST(MessageStoreRing, ListenerSeesEachCommittedLineWithItsLayout) {
    MessageStore store;
    std::vector<std::pair<std::string, Layout>> seen;
    int indexSeen = -1;
    store.setCommitListener([&](const std::string& line, Layout layout) {
        seen.emplace_back(line, layout);
        indexSeen = store.writeIndex();
    });
    add(store, "dsc line");
    // NAVTEX builds its line character by character in the current slot.
    store.currentLine() += "NAV";
    store.currentLine() += "TEX";
    store.commit(Layout::Teleprinter);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("dsc line"), Layout::NewestOnTop));
    EXPECT_EQ(seen[1], std::make_pair(std::string("NAVTEX"), Layout::Teleprinter));
    EXPECT_EQ(indexSeen, 2);  // the store has moved on when the listener runs
}

TEST(MessageStoreRing, ObserversSeeRecordsAndLinesReplacedInPlace) {
    MessageStore store;
    std::vector<std::string> seen;
    store.addObserver([&](const MessageStore::Event& e) {
        seen.push_back((e.replacesNewest ? "replaced " : "") + e.line + " @" +
                       std::to_string(e.record.time));
    });
    selvane::core::MessageRecord record;
    record.time = 7;
    store.currentLine() = "first";
    store.commit(Layout::NewestOnTop, record);
    record.time = 8;
    store.replaceNewest("second", record);
    // The replacement takes the newest slot; nothing advances.
    EXPECT_EQ(store.writeIndex(), 1);
    EXPECT_EQ(store.lineAtAge(0), "second");
    EXPECT_EQ(seen, (std::vector<std::string>{"first @7", "replaced second @8"}));
}

TEST(MessageStoreRing, PurgeEmptiesEverySlot) {
    MessageStore store;
    for (int i = 0; i < 300; ++i) add(store, "x" + std::to_string(i));
    store.currentLine() = "half a NAVTEX line";
    store.purge();
    EXPECT_EQ(store.writeIndex(), 0);
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(store.slot(i).empty()) << i;
    EXPECT_TRUE(store.linesOldestFirst().empty());
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.commits(), 300u);
}

// Purge is offered whenever a line is stored, also after a sort or a wrap
// left the write index at 0.
TEST(MessageStoreRing, EmptyOnlyWithoutAnyLine) {
    MessageStore store;
    EXPECT_TRUE(store.empty());
    add(store, "one");
    store.sortByDestination();
    EXPECT_EQ(store.writeIndex(), 0);
    EXPECT_FALSE(store.empty());
    for (int i = 0; i < 256; ++i) add(store, "x");
    EXPECT_EQ(store.writeIndex(), 0);
    EXPECT_FALSE(store.empty());
}

TEST(MessageStoreSort, TenLinesStandAscendingAtTheTopSlots) {
    MessageStore store;
    const std::vector<std::string> lines{"kilo",  "alfa",  "juliett", "echo",    "bravo",
                                         "india", "delta", "hotel",   "charlie", "golf"};
    for (const auto& l : lines) add(store, l);
    store.sortByDestination();

    EXPECT_EQ(store.writeIndex(), 0);
    EXPECT_FALSE(store.sorting());
    for (int i = 0; i <= 245; ++i) EXPECT_TRUE(store.slot(i).empty()) << i;
    const std::vector<std::string> expected{"alfa", "bravo", "charlie", "delta",   "echo",
                                            "golf", "hotel", "india",   "juliett", "kilo"};
    EXPECT_EQ(slots(store, 246, 255), expected);
    EXPECT_EQ(store.lineAtAge(0), "kilo");

    // The next message lands in slot 0 and is the newest.
    add(store, "aaa new");
    EXPECT_EQ(store.slot(0), "aaa new");
    EXPECT_EQ(store.lineAtAge(0), "aaa new");
    EXPECT_EQ(store.lineAtAge(1), "kilo");
}

TEST(MessageStoreSort, EmptySlotsSinkFromAnyPosition) {
    MessageStore store;
    for (int i = 0; i < 5; ++i) add(store, "");  // writeIndex somewhere else
    // Lines scattered over the ring with holes, one in the current slot.
    store.slot(3) = "c";
    store.slot(200) = "a";
    store.slot(255) = "b";
    store.slot(0) = "d";
    store.currentLine() = "e";
    store.sortByDestination();
    for (int i = 0; i <= 250; ++i) EXPECT_TRUE(store.slot(i).empty()) << i;
    EXPECT_EQ(slots(store, 251, 255), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

// A NAVTEX line still being received stays out of the sort and is still the
// line being written afterwards, also in a full ring.
TEST(MessageStoreSort, LineInProgressIsNotSorted) {
    for (int count : {3, 255, 300}) {
        MessageStore store;
        for (int i = 0; i < count; ++i) add(store, "line " + std::to_string(1000 - i), Layout::Teleprinter);
        store.currentLine() = "ZZZ HALF A LI";
        store.sortByDestination(true);
        EXPECT_EQ(store.writeIndex(), 0) << count;
        EXPECT_EQ(store.currentLine(), "ZZZ HALF A LI") << count;
        store.currentLine() += "NE";
        store.commit(Layout::Teleprinter);
        EXPECT_EQ(store.lineAtAge(0), "ZZZ HALF A LINE") << count;
        // The complete lines stand sorted before it, none lost.
        std::vector<std::string> all = store.linesOldestFirst();
        ASSERT_EQ(all.size(), static_cast<std::size_t>(std::min(count, 255) + 1)) << count;
        EXPECT_EQ(all.back(), "ZZZ HALF A LINE");
        all.pop_back();
        EXPECT_TRUE(std::is_sorted(all.begin(), all.end())) << count;
    }
    // Without a line in progress (DSC) the current slot, the oldest line once
    // the ring has wrapped, is sorted with the others.
    MessageStore store;
    for (int i = 0; i < 256; ++i) add(store, "line " + std::to_string(1000 - i));
    store.sortByDestination();
    EXPECT_EQ(store.slot(0), "line 1000");  // "line 1000 " sorts before "line 745 "
    EXPECT_EQ(store.slot(255), "line 999");
}

TEST(MessageStoreSort, DestinationKeyIsTheLineWithATrailingSpace) {
    MessageStore store;
    // With the space appended "AB" (key "AB ") sorts after "AB\x10" (key
    // "AB\x10 "), and a byte above 127 after every ASCII byte.
    add(store, "AB");
    add(store, "AB\x10");
    add(store, "AB\xB0");
    add(store, "ABz");
    store.sortByDestination();
    EXPECT_EQ(slots(store, 252, 255), (std::vector<std::string>{"AB\x10", "AB", "ABz", "AB\xB0"}));
}

TEST(MessageStoreSort, SenderKeyIsTheWordAfterFrom) {
    MessageStore store;
    add(store, "To all ships from 002320001 ROUTINE");
    add(store, "no sender at all");
    add(store, "To 211000000 from 002110000 SAFETY");
    add(store, "ends with from 999999999");  // no space after the word
    add(store, "To all from 001000000 ROUTINE");
    store.sortBySender();
    // Both keyless lines sort as " " and keep their order.
    EXPECT_EQ(slots(store, 251, 255), (std::vector<std::string>{
                                          "no sender at all",
                                          "ends with from 999999999",
                                          "To all from 001000000 ROUTINE",
                                          "To 211000000 from 002110000 SAFETY",
                                          "To all ships from 002320001 ROUTINE",
                                      }));
}

TEST(MessageStoreSort, MessageTimeKeyIsTheLast18CharactersOfLongLines) {
    MessageStore store;
    add(store, "A;B;[26-12-07 14:03:07]");
    add(store, "short line 19 chars");  // 19 characters: key " "
    add(store, "C;D;[26-12-06 23:59:59]");
    add(store, "E;F;[26-12-07 09:00:00]; 2187.5");  // frequency after the stamp
    add(store, "tiny");
    ASSERT_EQ(std::string("short line 19 chars").size(), 19u);
    store.sortByMessageTime();
    EXPECT_EQ(slots(store, 251, 255), (std::vector<std::string>{
                                          "short line 19 chars",
                                          "tiny",
                                          "E;F;[26-12-07 09:00:00]; 2187.5",
                                          "C;D;[26-12-06 23:59:59]",
                                          "A;B;[26-12-07 14:03:07]",
                                      }));
}

TEST(MessageStoreSort, EqualKeysKeepTheirOrderAndAFullRingSorts) {
    MessageStore store;
    // 256 lines, keys descending, with pairs of equal time stamps.
    for (int i = 0; i < 256; ++i) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "[26-12-07 %02d:%02d:00]", (255 - i) / 2 / 60,
                      (255 - i) / 2 % 60);
        add(store, "line " + std::to_string(i) + " " + stamp);
    }
    store.sortByMessageTime();
    EXPECT_EQ(store.writeIndex(), 0);
    for (int i = 1; i < 256; ++i) {
        const auto& a = store.slot(i - 1);
        const auto& b = store.slot(i);
        ASSERT_LE(a.substr(a.size() - 18), b.substr(b.size() - 18)) << i;
    }
    // Lines 254 and 255 carry the smallest stamp; 254 came first and stays first.
    EXPECT_EQ(store.slot(0).substr(0, 9), "line 254 ");
    EXPECT_EQ(store.slot(1).substr(0, 9), "line 255 ");
}

TEST(MessageStoreEdit, ReplaceEverywhereRewritesEveryOccurrence) {
    MessageStore store;
    add(store, "from 002442000 to 002442000");
    add(store, "nothing here");
    store.currentLine() = "partial 002442000";
    store.replaceEverywhere("002442000", "002442000 NAME,CALL");
    EXPECT_EQ(store.slot(0), "from 002442000 NAME,CALL to 002442000 NAME,CALL");
    EXPECT_EQ(store.slot(1), "nothing here");
    EXPECT_EQ(store.slot(2), "partial 002442000 NAME,CALL");

    store.replaceEverywhere("", "x");  // nothing to find
    EXPECT_EQ(store.slot(1), "nothing here");
}

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "selvane-store-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    fs::path path() const { return path_; }

  private:
    fs::path path_;
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MessageStoreFile, CurrentMessagesAreRewrittenOldestFirst) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const fs::path file = dir.path() / "currentmessages.txt";
    {
        std::ofstream old(file);
        old << "a much longer line from the previous run that must disappear\n";
    }
    MessageStore store;
    for (int i = 0; i < 258; ++i) add(store, "m" + std::to_string(i));
    store.slot(100).clear();  // an empty slot is skipped

    ASSERT_TRUE(store.writeCurrentMessagesFile(file.string()));
    std::string expected;
    for (int i = 2; i < 258; ++i) {
        if (i != 100) expected += "m" + std::to_string(i) + "\n";
    }
    EXPECT_EQ(readAll(file), expected);

    EXPECT_FALSE(store.writeCurrentMessagesFile((dir.path() / "missing" / "f.txt").string()));
}

}  // namespace
