// NMEA 0183 sentences: the DSC sentence of every format, regenerated from the
// calls behind the sentences that chart plotters' and boat servers' own tests
// accept; the checksum and the 82-character limit of every sentence; NAVTEX
// messages split over several $CRNRX sentences and assembled from the lines.
#include "output/nmea_sentences.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "dsc/dsc_call_fields.h"

namespace selvane::output {
namespace {

// A call of the given symbols: M[0..] as listed, the check character last.
dsc::ReceivedCall call(const std::vector<int>& symbols, double latAdd = -1, double lonAdd = -1) {
    dsc::ReceivedCall c;
    for (std::size_t i = 0; i < symbols.size(); ++i) c.M[i] = symbols[i];
    c.k = static_cast<int>(symbols.size()) - 1;
    c.allValid = true;
    if (latAdd >= 0) c.enhanced = {true, latAdd, lonAdd};
    return c;
}

// Splits a sentence into its fields after checking its frame: "$", the
// checksum of the bytes between "$" and "*", CR LF, at most 82 characters.
std::vector<std::string> checkedFields(const std::string& s) {
    EXPECT_LE(s.size(), kMaxSentenceLength) << s;
    EXPECT_EQ(s.front(), '$') << s;
    EXPECT_EQ(s.substr(s.size() - 2), "\r\n") << s;
    const std::size_t star = s.rfind('*');
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(s[i]);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    EXPECT_EQ(s.substr(star + 1, 2), hex) << s;
    std::vector<std::string> fields{""};
    for (std::size_t i = 1; i < star; ++i) {
        if (s[i] == ',')
            fields.emplace_back();
        else
            fields.back() += s[i];
    }
    return fields;
}

struct DscCase {
    const char* what;
    std::vector<int> symbols;
    double latAdd, lonAdd;
    std::vector<std::string> sentences;  // without CR LF
};

class DscSentences : public ::testing::TestWithParam<DscCase> {};

TEST_P(DscSentences, FromTheCall) {
    const DscCase& c = GetParam();
    const std::vector<std::string> got = dscSentences(dsc::dscRecord(call(c.symbols, c.latAdd, c.lonAdd)));
    ASSERT_EQ(got.size(), c.sentences.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], c.sentences[i] + "\r\n");
        const std::vector<std::string> f = checkedFields(got[i]);
        EXPECT_EQ(f.size(), f[0] == "CDDSC" ? 12u : 7u) << got[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormat, DscSentences,
    ::testing::Values(
        // Position reply with its expansion, as a plotter's test has it.
        DscCase{"position reply",
                {120, 120, 0, 23, 20, 0, 10, 100, 33, 80, 21, 0, 40, 121, 126, 13, 94, 80, 74,
                 10, 22, 31, 122, 0},
                0.1234, 0.5678,
                {"$CDDSC,20,3380210040,00,21,26,1394807410,2231,,,B,E*75",
                 "$CDDSE,1,1,A,3380210040,00,12345678*13"}},
        // A distress alert (disabled and adrift), category written as 12.
        DscCase{"distress alert",
                {112, 112, 33, 80, 40, 7, 90, 106, 14, 23, 10, 83, 12, 20, 19, 100, 127, 0},
                0.4589, 0.4494,
                {"$CDDSC,12,3380400790,12,06,00,1423108312,2019,,,S,E*6A",
                 "$CDDSE,1,1,A,3380400790,00,45894494*1B"}},
        // A coast station's all-ships acknowledgement of an EPIRB alert.
        DscCase{"distress acknowledgement",
                {116, 116, 112, 0, 26, 61, 0, 0, 110, 31, 62, 0, 91, 10, 112, 14, 23, 10, 83,
                 12, 20, 19, 100, 127, 0},
                -1, -1,
                {"$CDDSC,16,0026610000,12,10,00,1423108312,2019,3162009110,12,,*72"}},
        DscCase{"individual, working channel",
                {120, 120, 0, 23, 20, 0, 10, 100, 23, 50, 12, 34, 50, 100, 126, 90, 0, 6, 126,
                 126, 126, 117, 97},
                -1, -1,
                {"$CDDSC,20,2350123450,00,00,26,900006,,,,R,*21"}},
        DscCase{"area call, MF frequency",
                {102, 102, 10, 50, 0, 10, 10, 108, 23, 50, 12, 34, 50, 109, 126, 2, 18, 20, 2,
                 18, 20, 127, 0},
                -1, -1,
                {"$CDDSC,02,2350123450,08,09,26,021820,,,,S,*27"}},
        DscCase{"group call, no information with a position",
                {114, 114, 2, 35, 0, 0, 0, 110, 23, 50, 12, 34, 50, 126, 126, 55, 15, 13, 0, 10,
                 5, 127, 0},
                -1, -1,
                {"$CDDSC,14,2350123450,10,26,26,1513001005,,,,S,*2F"}},
        DscCase{"automatic call with a telephone number",
                {123, 123, 0, 23, 20, 0, 10, 100, 23, 50, 12, 34, 50, 100, 126, 90, 0, 16, 90,
                 0, 16, 105, 1, 44, 20, 79, 46, 117, 0},
                -1, -1,
                {"$CDDSC,23,2350123450,00,00,26,900016,0144207946,,,R,*2C"}},
        DscCase{"ATIS identity", {121, 121, 92, 35, 1, 23, 45, 127, 0}, -1, -1,
                {"$CDDSC,21,9235012345,,,,,,,,S,*23"}},
        DscCase{"unknown format", {99, 99, 1, 2, 3, 127, 0}, -1, -1, {}}),
    [](const auto& param) {
        std::string name = param.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(NmeaEscape, ReservedCharactersAndLineEnds) {
    EXPECT_EQ(nmeaEscaped("A$B*C,D!E\\F^G~H\r\n\x7F\xB0 ok"),
              "A^24B^2AC^2CD^21E^5CF^5EG^7EH^0D^0A^7F^B0 ok");
}

// Undoes the escapes of a $CRNRX text field.
std::string unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '^') {
            EXPECT_LE(i + 2, field.size() - 1) << "an escape split over two sentences";
            out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += field[i];
        }
    }
    return out;
}

TEST(NavtexSentences, MessageSplitOverSeveralWithinTheLimit) {
    NavtexMessage m;
    m.code = "EA12";
    m.received = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
    m.complete = true;
    m.text = "WZ 1234\r\nDOVER STRAIT. CHANNEL LIGHT VESSEL AUTOMATIC 50-05.9N 001-30.3E\r\n"
             "RACON (T) INOPERATIVE, COSTS $5*3, SEE ^ NOTICE ~ 12!\r\n"
             "BUOY 51-02.4N 001-45.0E UNLIT.";
    const std::vector<std::string> s = nrxSentences(m, 107, 2);
    ASSERT_GE(s.size(), 4u);
    std::string text;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::vector<std::string> f = checkedFields(s[i]);
        ASSERT_EQ(f.size(), 14u) << s[i];
        EXPECT_EQ(f[0], "CRNRX");
        EXPECT_EQ(std::stoul(f[1]), s.size());
        EXPECT_EQ(std::stoul(f[2]), i + 1);
        EXPECT_EQ(f[3], "07");  // the sequence runs modulo 100
        if (i == 0) {
            EXPECT_EQ(std::vector<std::string>(f.begin() + 4, f.begin() + 13),
                      (std::vector<std::string>{"EA12", "2", "221320.00", "14", "11", "2023",
                                                std::to_string(m.text.size()), "0", "A"}));
        } else {
            for (int k = 4; k <= 12; ++k) EXPECT_TRUE(f[static_cast<std::size_t>(k)].empty());
        }
        text += unescaped(f[13]);
    }
    EXPECT_EQ(text, m.text);
}

TEST(NavtexSentences, StatusFollowsCompletenessAndBadCharacters) {
    NavtexMessage m;
    m.text = std::string(96, 'A') + "||||";  // 4 % unreadable
    m.complete = true;
    EXPECT_EQ(checkedFields(nrxSentences(m, 0, 0).front())[12], "V");
    m.text = std::string(97, 'A') + "|||";
    EXPECT_EQ(checkedFields(nrxSentences(m, 0, 0).front())[11], "3");
    EXPECT_EQ(checkedFields(nrxSentences(m, 0, 0).front())[12], "A");
    m.complete = false;
    EXPECT_EQ(checkedFields(nrxSentences(m, 0, 0).front())[12], "V");
}

TEST(NavtexCollector, MessagesFromTheLinesOfTheStore) {
    NavtexMessageCollector c;
    core::NavtexRecord outside;
    core::NavtexRecord in;
    in.inMessage = true;
    in.station = 'E';
    in.subject = 'A';
    in.number = 12;
    core::NavtexRecord marker = in, header = in, end = in;
    marker.marker = true;
    header.header = true;
    end.end = true;

    EXPECT_TRUE(c.line("NOISE", outside, 1).empty());
    EXPECT_TRUE(c.line("ZCZC", marker, 2).empty());
    EXPECT_TRUE(c.line("EA12 Niton (Great Britain)", header, 3).empty());
    EXPECT_TRUE(c.line("WZ 1234", in, 4).empty());
    std::vector<NavtexMessage> done = c.line("UNLIT.NNNN", end, 5);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].code, "EA12");
    EXPECT_EQ(done[0].received, 3);
    EXPECT_EQ(done[0].text, "WZ 1234\r\nUNLIT.");
    EXPECT_TRUE(done[0].complete);

    // A message cut short by the next header is handed out unfinished.
    c.line("EA12", header, 6);
    c.line("FIRST", in, 7);
    done = c.line("EB13", header, 8);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].text, "FIRST");
    EXPECT_FALSE(done[0].complete);
    // ... and one whose receiving ended without "NNNN" at the next line.
    done = c.line("after loss of sync", outside, 9);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0].complete);
    EXPECT_TRUE(c.line("NNNN", end, 10).empty());

    // A header whose record is not in the B1B2B3B4 form gives no code: a
    // control character or a number beyond 99 would break the sentence.
    for (const auto& [station, subject, number] :
         {std::tuple{'E', '\x03', 12}, std::tuple{',', 'A', 12}, std::tuple{'E', 'A', 100},
          std::tuple{'e', 'A', 5}}) {
        core::NavtexRecord odd = header;
        odd.station = station;
        odd.subject = subject;
        odd.number = number;
        c.line("header", odd, 11);
        done = c.line("NNNN", end, 12);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].code, "") << station << subject << number;
    }
}

}  // namespace
}  // namespace selvane::output
