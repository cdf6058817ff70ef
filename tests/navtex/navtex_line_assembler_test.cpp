// Completion of NAVTEX lines: the corrupt-line rule, headers and their
// annotation, the station and subject filters, strict sync, the receiving
// flag, alerts and the wrap of the message ring. Whole lines and log lines
// are compared exactly, with the clock standing still.
#include "navtex/navtex_line_assembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/decoder_outputs.h"
#include "core/message_store.h"
#include "core/settings.h"
#include "navtex/navtex_shared.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"

namespace selvane::navtex {
namespace {

using Lines = std::vector<std::string>;

// 2023-11-14 22:13:20 UTC.
constexpr std::int64_t kNow = 1'700'000'000;
constexpr const char* kStamp = " [23-11-14 22:13:20]";
constexpr const char* kWaitingTitle = "Selvane - Navtex mode - in sync - waiting for ZCZC";

class RecordingOutputs final : public core::DecoderOutputs {
  public:
    void appendDecodedLog(const std::string& line) override { log.push_back(line); }
    void contentAlert(const std::string& alertString, const std::string& line) override {
        alerts.emplace_back(alertString, line);
    }
    Lines log;
    std::vector<std::pair<std::string, std::string>> alerts;
};

class NavtexLineTest : public ::testing::Test {
  protected:
    // What the character decoder does: fill the current line, then complete it.
    void complete(const std::string& text) {
        messages.currentLine() = text;
        assembler.completeLine();
    }
    // The n newest complete lines, oldest first.
    Lines newest(int n) const {
        Lines lines;
        for (int k = n - 1; k >= 0; --k) lines.push_back(messages.lineAtAge(k));
        return lines;
    }
    int advanced() const { return messages.writeIndex() - start; }

    core::Settings settings;
    core::MessageStore messages;
    RecordingOutputs outputs;
    platform::FakeClock clock{kNow};
    platform::FakeUi ui;
    NavtexShared shared;
    int scrolls = 0;
    NavtexLineAssembler assembler{
        settings, messages, outputs, clock, ui, shared, [this] { ++scrolls; }};
    int start = messages.writeIndex();
};

TEST_F(NavtexLineTest, PlainLineIsLoggedAsItIsAndCommitted) {
    complete("GALE WARNING NR 123");
    EXPECT_EQ(outputs.log, Lines{"GALE WARNING NR 123"});
    EXPECT_EQ(advanced(), 1);
    EXPECT_EQ(messages.lineAtAge(0), "GALE WARNING NR 123");
    EXPECT_EQ(messages.currentLine(), "");
    EXPECT_EQ(scrolls, 1);
    EXPECT_FALSE(shared.receiving);
    EXPECT_TRUE(ui.titles.empty());

    // An empty line is no line at all.
    assembler.completeLine();
    EXPECT_EQ(outputs.log.size(), 1u);
    EXPECT_EQ(advanced(), 1);
    EXPECT_EQ(scrolls, 1);
}

TEST_F(NavtexLineTest, LinesMostlyOfBadCharactersAreDroppedUnlessTheyHoldZczc) {
    complete("AB|||||| C");  // 6 of 10
    EXPECT_EQ(advanced(), 0);
    EXPECT_TRUE(outputs.log.empty());
    EXPECT_EQ(messages.currentLine(), "") << "a dropped line must not linger in the slot";

    complete("ABC||||| D");  // 5 of 10
    EXPECT_EQ(outputs.log, Lines{"ABC||||| D"});

    complete("A||||X|||");  // 7 of 9: more than 9/2
    complete("AB||XY|||");  // 5 of 9 is still more than 4
    complete("ABC|XY|||");  // 4 of 9 is kept
    EXPECT_EQ(outputs.log, (Lines{"ABC||||| D", "ABC|XY|||"}));

    // Characters only soft decisions gave count as unreadable, for the
    // line they were appended to only.
    shared.softOnly = 2;
    complete("ABCD|XY||");  // 3 + 2 of 9
    shared.softOnly = 1;
    complete("ABCD|XY||");  // 3 + 1
    EXPECT_EQ(shared.softOnly, 0u);
    complete("ABCD|XY||");
    EXPECT_EQ(outputs.log, (Lines{"ABC||||| D", "ABC|XY|||", "ABCD|XY||", "ABCD|XY||"}));

    complete("|||||||ZCZC|||||||");
    EXPECT_EQ(messages.lineAtAge(0), "|||||||ZCZC|||||||");
    EXPECT_TRUE(shared.receiving);
    EXPECT_EQ(outputs.log.back(), std::string("|||||||ZCZC|||||||") + kStamp);
    EXPECT_EQ(scrolls, 5);
}

TEST_F(NavtexLineTest, WellFormedHeaderIsSplitAnnotatedAndStamped) {
    complete("ZCZC EA12");
    EXPECT_EQ(advanced(), 3);
    EXPECT_EQ(newest(3), (Lines{"", "ZCZC", "EA12 Niton (Great Britain) (Navigational warning)"}));
    EXPECT_EQ(outputs.log, (Lines{std::string("\nZCZC") + kStamp,
                                  "EA12 Niton (Great Britain) (Navigational warning)"}));
    EXPECT_TRUE(shared.receiving);
    EXPECT_EQ(messages.currentLine(), "");
    EXPECT_EQ(scrolls, 1) << "only the output line asks the view to scroll";

    // Noise before the header is left out; what follows B3B4 stays.
    outputs.log.clear();
    clock.advance(61);
    complete("K ZCZC GB07 ");
    EXPECT_EQ(newest(3),
              (Lines{"", "ZCZC", "GB07  Cullercoats (Great Britain) (Meteorological warning)"}));
    EXPECT_EQ(outputs.log.front(), "\nZCZC [23-11-14 22:14:21]");
}

TEST_F(NavtexLineTest, AnnotationDependsOnTheNavareaAndTheLetters) {
    struct Case {
        int area;
        const char* header;
        const char* line;
    };
    const Case cases[] = {
        {1, "ZCZC EM12", "EM12 Niton (Great Britain)"},
        {1, "ZCZC SA01", "SA01 (Navigational warning)"},  // no station S in area 1
        {5, "ZCZC EA12", "EA12 (Navigational warning)"},
        {0, "ZCZC EB12", "EB12 (Meteorological warning)"},
        {10, "ZCZC AZ00", "AZ00 (No message on hand - QRU)"},
        {2, "ZCZC RW99",
         "RW99 Monsanto (Portugal) (Special service - possible other language use)"},
        {15, "ZCZC HD01", "HD01 Antofagasta (CLE) (Search and rescue information)"},
        {16, "ZCZC UU01", "UU01 Callao (Peru)"},
        {17, "ZCZC AA01", "AA01 (Navigational warning)"},
        {-1, "ZCZC AA01", "AA01 (Navigational warning)"},
    };
    for (const Case& c : cases) {
        settings.NavArea = c.area;
        complete(c.header);
        EXPECT_EQ(messages.lineAtAge(0), c.line) << c.area << " " << c.header;
        EXPECT_EQ(outputs.log.back(), c.line);
    }
}

TEST_F(NavtexLineTest, MalformedHeadersAreKeptUnannotatedWithTheirTimeStamp) {
    for (const char* header : {"ZCZC E12A", "ZCZC ea12", "ZCZC EA1", "ZCZC", "ZCZC EA1X"}) {
        outputs.log.clear();
        shared.receiving = false;
        const int before = messages.writeIndex();
        complete(header);
        EXPECT_EQ(messages.writeIndex() - before, 2) << header;
        EXPECT_EQ(newest(2), (Lines{"", header}));
        EXPECT_EQ(outputs.log, Lines{std::string(header) + kStamp});
        EXPECT_TRUE(shared.receiving) << header;
    }
}

TEST_F(NavtexLineTest, FilterListsDecideWhichHeadersAreAccepted) {
    struct Case {
        const char* stations;
        const char* subjects;
        const char* header;
        bool accepted;
    };
    const Case cases[] = {
        {"", "", "ZCZC QZ99", true},
        {"E", "", "ZCZC EA12", false},  // one list set: the other, empty, holds nothing
        {"", "A", "ZCZC EA12", false},
        {"E", "", "ZCZC EA1", true},  // too short to be checked
        {"EG", "AB", "ZCZC EA12", true},
        {"EG", "AB", "ZCZC GB12", true},
        {"EG", "AB", "ZCZC EC12", false},
        {"EG", "AB", "ZCZC FA12", false},
        {"EG", "AB", "xx ZCZC EA12 more", true},  // letters found after the first ZCZC
        {"E", "A", "ZCZC ea12", false},
    };
    for (const Case& c : cases) {
        settings.NavStaCodes = c.stations;
        settings.NavMsgCodes = c.subjects;
        shared.receiving = false;
        outputs.log.clear();
        const int before = messages.writeIndex();
        complete(c.header);
        const std::string what = std::string(c.stations) + "/" + c.subjects + " " + c.header;
        EXPECT_EQ(shared.receiving, c.accepted) << what;
        if (!c.accepted) {
            // A rejected header is an ordinary line with a time stamp.
            EXPECT_EQ(messages.writeIndex() - before, 1) << what;
            EXPECT_EQ(messages.lineAtAge(0), c.header) << what;
            EXPECT_EQ(outputs.log, Lines{std::string(c.header) + kStamp}) << what;
        } else {
            EXPECT_GE(messages.writeIndex() - before, 2) << what;
            EXPECT_EQ(messages.lineAtAge(messages.writeIndex() - before - 1), "") << what;
        }
    }
}

TEST_F(NavtexLineTest, RejectedHeaderLeavesTheReceivingFlagAlone) {
    settings.NavStaCodes = "E";
    settings.NavMsgCodes = "A";
    complete("ZCZC EA12");
    ASSERT_TRUE(shared.receiving);
    complete("ZCZC GA12");
    EXPECT_TRUE(shared.receiving) << "a rejected header is not an end of message";
}

TEST_F(NavtexLineTest, StrictSyncKeepsOnlyWhatComesBetweenAnAcceptedHeaderAndNnnn) {
    settings.Strict = 1;
    complete("NOISE BEFORE");
    EXPECT_EQ(advanced(), 0);
    EXPECT_EQ(messages.currentLine(), "");

    complete("ZCZC EA12");
    complete("WIGHT LIGHT UNLIT");
    complete("NNNN");
    complete("NOISE AFTER");
    EXPECT_EQ(outputs.log, (Lines{std::string("\nZCZC") + kStamp,
                                  "EA12 Niton (Great Britain) (Navigational warning)",
                                  "WIGHT LIGHT UNLIT", std::string("NNNN") + kStamp}));
    EXPECT_EQ(newest(5), (Lines{"", "ZCZC", "EA12 Niton (Great Britain) (Navigational warning)",
                                "WIGHT LIGHT UNLIT", "NNNN"}));
    EXPECT_EQ(advanced(), 5);
    EXPECT_EQ(messages.currentLine(), "");
    EXPECT_EQ(scrolls, 3);

    // A header the lists reject is not received either.
    settings.NavStaCodes = "G";
    settings.NavMsgCodes = "A";
    complete("ZCZC EA13");
    complete("OTHER STATION");
    EXPECT_EQ(advanced(), 5);
    EXPECT_EQ(outputs.log.size(), 4u);
}

TEST_F(NavtexLineTest, WithoutStrictSyncEveryLineIsOutput) {
    complete("BEFORE");
    complete("ZCZC EA12");
    complete("NNNN");
    complete("AFTER");
    EXPECT_EQ(outputs.log, (Lines{"BEFORE", std::string("\nZCZC") + kStamp,
                                  "EA12 Niton (Great Britain) (Navigational warning)",
                                  std::string("NNNN") + kStamp, "AFTER"}));
    EXPECT_EQ(advanced(), 6);
}

TEST_F(NavtexLineTest, NnnnEndsReceivingAndSetsTheTitle) {
    complete("ZCZC EA12");
    ASSERT_TRUE(shared.receiving);
    EXPECT_TRUE(ui.titles.empty());
    complete("TEXT");
    EXPECT_TRUE(shared.receiving);
    complete("END NNNN ");
    EXPECT_FALSE(shared.receiving);
    EXPECT_EQ(ui.titles, Lines{kWaitingTitle});
    EXPECT_EQ(outputs.log.back(), std::string("END NNNN ") + kStamp);

    // Strict with the flag clear: the line is dropped, the title still set.
    settings.Strict = 1;
    const std::size_t logged = outputs.log.size();
    complete("|NNNN");
    EXPECT_EQ(outputs.log.size(), logged);
    EXPECT_FALSE(shared.receiving);
    EXPECT_EQ(ui.titles, (Lines{kWaitingTitle, kWaitingTitle}));

    // A header and its end on one line.
    complete("ZCZC EA12 NNNN");
    EXPECT_FALSE(shared.receiving);
    EXPECT_EQ(messages.lineAtAge(0), "EA12 NNNN Niton (Great Britain) (Navigational warning)");
    EXPECT_EQ(outputs.log.back(),
              std::string("EA12 NNNN Niton (Great Britain) (Navigational warning)") + kStamp);
}

TEST_F(NavtexLineTest, AlertsOncePerMatchingStringOnTheReceivedText) {
    settings.AlertString[0] = "GALE";
    settings.AlertString[7] = "ICE";
    settings.AlertString[49] = "Niton";
    complete("GALE GALE GALE");
    complete("ICE AND GALE");
    complete("ZCZC EA12");  // the annotation is not searched
    EXPECT_EQ(outputs.alerts,
              (std::vector<std::pair<std::string, std::string>>{
                  {"GALE", "GALE GALE GALE"}, {"GALE", "ICE AND GALE"}, {"ICE", "ICE AND GALE"}}));

    // Dropped as corrupt: no alert. Dropped by strict sync: the alert is raised.
    outputs.alerts.clear();
    complete("GALE||||||||");
    EXPECT_TRUE(outputs.alerts.empty());
    settings.Strict = 1;
    shared.receiving = false;
    complete("ICE");
    EXPECT_EQ(outputs.alerts.size(), 1u);

    settings.EnableAlerts = 0;
    complete("GALE");
    EXPECT_EQ(outputs.alerts.size(), 1u);
}

TEST_F(NavtexLineTest, RingWrapsAndTheReachedSlotStartsEmpty) {
    for (int i = 0; i < 300; ++i) complete("LINE " + std::to_string(i));
    EXPECT_EQ(messages.writeIndex(), 300 % core::MessageStore::kLines);
    EXPECT_EQ(messages.lineAtAge(0), "LINE 299");
    EXPECT_EQ(messages.lineAtAge(254), "LINE 45");
    EXPECT_EQ(messages.currentLine(), "") << "the oldest line must not be appended to";

    // The character decoder appends to the current slot.
    messages.currentLine() += "NEW";
    assembler.completeLine();
    EXPECT_EQ(messages.lineAtAge(0), "NEW");

    // A header crossing the end of the ring.
    while (messages.writeIndex() != 254) complete("FILL");
    complete("ZCZC EA12");
    EXPECT_EQ(messages.writeIndex(), 1);
    EXPECT_EQ(messages.slot(254), "");
    EXPECT_EQ(messages.slot(255), "ZCZC");
    EXPECT_EQ(messages.slot(0), "EA12 Niton (Great Britain) (Navigational warning)");
    EXPECT_EQ(messages.slot(1), "");
}

TEST_F(NavtexLineTest, WorksWithoutAMessageView) {
    NavtexLineAssembler alone(settings, messages, outputs, clock, ui, shared);
    messages.currentLine() = "TEXT";
    alone.completeLine();
    EXPECT_EQ(messages.lineAtAge(0), "TEXT");
    EXPECT_EQ(scrolls, 0);
}

TEST_F(NavtexLineTest, RandomLinesKeepTheRingConsistent) {
    std::uint32_t seed = 2024;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const std::string alphabet = "ZCNZCN ||AEM129xZCZC NNNN";
    settings.AlertString[2] = "ZCZC";
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        const std::uint32_t length = next(30);
        for (std::uint32_t k = 0; k < length; ++k)
            line += next(20) == 0 ? static_cast<char>(next(256))
                                  : alphabet[next(static_cast<std::uint32_t>(alphabet.size()))];
        settings.Strict = static_cast<std::int32_t>(next(2));
        settings.NavArea = static_cast<std::int32_t>(next(21)) - 2;
        settings.NavStaCodes = next(3) == 0 ? "EA" : "";
        settings.NavMsgCodes = next(3) == 0 ? "AZ" : "";
        const bool wasReceiving = shared.receiving;
        const int before = messages.writeIndex();
        const std::size_t logged = outputs.log.size();
        complete(line);
        const int steps = (messages.writeIndex() - before + 256) % 256;
        const std::size_t logs = outputs.log.size() - logged;
        ASSERT_EQ(messages.currentLine(), "") << line;
        ASSERT_LE(steps, 3) << line;
        ASSERT_LE(logs, 2u) << line;
        if (steps == 3) {
            ASSERT_EQ(messages.lineAtAge(2), "") << line;
            ASSERT_EQ(messages.lineAtAge(1), "ZCZC") << line;
        }
        if (line.find("NNNN") != std::string::npos) {
            ASSERT_FALSE(shared.receiving) << line;
        } else if (line.find("ZCZC") == std::string::npos) {
            ASSERT_EQ(shared.receiving, wasReceiving) << line;
            // Ordinary text is output whole or not at all.
            ASSERT_EQ(steps, static_cast<int>(logs)) << line;
        }
    }
}

}  // namespace
}  // namespace selvane::navtex
