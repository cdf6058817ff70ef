// The throughput runner's pieces: its options, figures, the files it
// rewrites, and the corpus it decodes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench/harness.h"
#include "bench/throughput_corpus.h"
#include "bench/throughput_report.h"

namespace selvane::bench {
namespace {

// The parser takes file paths only from its defaults, so this helper supplies recognisable ones
// that the tests can check come through unchanged.
ParsedOptions parse(const std::vector<std::string>& args) {
    ThroughputOptions defaults;
    defaults.csvPath = "results.csv";
    defaults.docsPath = "page.md";
    return parseThroughputOptions(args, defaults);
}

// With no arguments every field keeps its ThroughputOptions default, and the mode list, which the
// parser empties, is refilled with all six in table order.
TEST(ThroughputOptions, DefaultsMeasureEveryModeForAnHour) {
    const ParsedOptions p = parse({});
    ASSERT_EQ(p.error, "");
    EXPECT_FALSE(p.help);
    EXPECT_EQ(p.options.minutes, 60.0);
    EXPECT_EQ(p.options.runs, 5);
    EXPECT_TRUE(p.options.writeDocs);
    EXPECT_TRUE(p.options.program);
    EXPECT_EQ(p.options.csvPath, "results.csv");
    EXPECT_EQ(p.options.docsPath, "page.md");
    EXPECT_EQ(p.options.modes, (std::vector<BenchMode>{BenchMode::VhfDsc, BenchMode::HfDsc,
                                                       BenchMode::Navtex, BenchMode::Dgps100,
                                                       BenchMode::Dgps200, BenchMode::DgpsAuto}));
}

// Every option at once: the mode list names dgps-auto twice and out of order, and comes back with
// each mode once in table order, while the two --set values keep their order.
TEST(ThroughputOptions, ValuesAreTakenAndModesKeepTheTableOrder) {
    const ParsedOptions p =
        parse({"--minutes", "0.25", "--runs", "1", "--no-docs", "--no-program", "--csv", "x.csv",
               "--docs", "y.md", "--modes", "dgps-auto,navtex,dgps-auto,vhf-dsc", "--set",
               "SoftModem=1", "--set", "SoftDecisions=1"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.minutes, 0.25);
    EXPECT_EQ(p.options.runs, 1);
    EXPECT_FALSE(p.options.writeDocs);
    EXPECT_FALSE(p.options.program);
    EXPECT_EQ(p.options.csvPath, "x.csv");
    EXPECT_EQ(p.options.docsPath, "y.md");
    EXPECT_EQ(p.options.modes,
              (std::vector<BenchMode>{BenchMode::VhfDsc, BenchMode::Navtex, BenchMode::DgpsAuto}));
    EXPECT_EQ(p.options.settings, (std::vector<std::string>{"SoftModem=1", "SoftDecisions=1"}));
    // Help is only a flag in the result; the parser itself prints nothing.
    EXPECT_TRUE(parse({"--help"}).help);
}

TEST(ThroughputOptions, BadArgumentsAreNamed) {
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    // Covers a missing value, values that are out of range or unparsable, an unknown mode, an
    // empty mode list or path, a stray word read as an option, and a setting without '='.
    // "--minutes 1000" must name the 240 limit.
    const Case cases[] = {
        {{"--minutes"}, "--minutes needs a value"},
        {{"--minutes", "0"}, "--minutes"},
        {{"--minutes", "-3"}, "--minutes"},
        {{"--minutes", "ten"}, "ten"},
        {{"--minutes", "5x"}, "5x"},
        {{"--minutes", "1000"}, "240"},
        {{"--runs", "2.5"}, "--runs"},
        {{"--runs", "0"}, "--runs"},
        {{"--modes", "vhf-dsc,fax"}, "'fax'"},
        {{"--modes", ""}, "at least one"},
        {{"--csv", ""}, "--csv"},
        {{"--fast"}, "unknown option --fast"},
        {{"--runs", "3", "extra"}, "unknown option extra"},
        {{"--set", "SoftModem"}, "KEY=VALUE"},
    };
    for (const Case& c : cases) {
        const ParsedOptions p = parse(c.args);
        // Every case has at least one argument, so front() names the option in the failure
        // message.
        EXPECT_NE(p.error.find(c.mentions), std::string::npos)
            << "args starting " << c.args.front() << " gave: " << p.error;
    }
}

TEST(ThroughputFigures, SpreadIsMedianMinAndMaxOfUnsortedRuns) {
    // Five unsorted values sort to 900 through 1400 with 1100 in the middle; four values sort to
    // 1, 2, 3, 4, and the middle two average to 2.5.
    const Spread odd = spreadOf({1400.0, 900.0, 1200.0, 1000.0, 1100.0});
    EXPECT_EQ(odd.median, 1100.0);
    EXPECT_EQ(odd.min, 900.0);
    EXPECT_EQ(odd.max, 1400.0);
    const Spread even = spreadOf({4.0, 1.0, 3.0, 2.0});
    EXPECT_EQ(even.median, 2.5);
    EXPECT_EQ(spreadOf({7.0}).median, 7.0);
    // An empty list yields the all-zero Spread.
    EXPECT_EQ(spreadOf({}).max, 0.0);
}

TEST(ThroughputFigures, CpuModelComesFromTheFirstModelNameLine) {
    // The model name contains a run of three spaces that must collapse to one, and a second
    // processor's model name follows that must not be chosen.
    const std::string cpuinfo =
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 85\n"
        "model name\t: Intel(R) Xeon(R)   Gold 6148 CPU @ 2.40GHz\n\n"
        "processor\t: 1\nmodel name\t: Other\n";
    EXPECT_EQ(cpuModelFrom(cpuinfo), "Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz");
    // Text with a "model" key but no "model name" key gives "unknown", and so does empty text.
    EXPECT_EQ(cpuModelFrom("processor : 0\nmodel : 85\nBogoMIPS : 50.00\n"), "unknown");
    EXPECT_EQ(cpuModelFrom(""), "unknown");
}

// Builds a result over 3600 s of audio with in-process speeds of median-10, median and median+10,
// and CPU seconds equal to audio seconds over speed. A non-negative programLines adds one
// whole-program run at half the speed with CPU seconds of 7200/median; for a median of 2500 that
// is 1250 and 2.88.
ModeResult result(BenchMode mode, double median, std::size_t lines, long long programLines) {
    ModeResult r;
    r.mode = mode;
    r.audioSeconds = 3600.0;
    r.transmissions = 40;
    r.transmissionWord = "calls";
    r.inProcessSpeed = {median - 10.0, median, median + 10.0};
    r.inProcessCpu = {3600.0 / (median - 10.0), 3600.0 / median, 3600.0 / (median + 10.0)};
    r.lines = lines;
    r.program = programLines >= 0;
    if (r.program) {
        r.programSpeed = {median / 2.0};
        r.programCpu = {7200.0 / median};
        r.programLines = programLines;
    }
    return r;
}

// A fixed environment whose CPU name contains a comma, so CSV quoting is exercised, and whose
// three runs make "3 timed runs" plural.
Environment environment() {
    Environment env;
    env.dateUtc = "2026-12-08 06:00 UTC";
    env.cpu = "Example CPU, 4 cores";
    env.compiler = "GNU 12.2.0";
    env.buildType = "RelWithDebInfo";
    env.flags = "-O2 -g -DNDEBUG";
    env.corpusMinutes = 60.0;
    env.runs = 3;
    return env;
}

TEST(ThroughputFigures, CsvHasOneRowPerModeAndMeasurementWithQuotedFields) {
    // NAVTEX without whole-program figures, with two settings that the CSV joins with a space.
    ModeResult withSettings = result(BenchMode::Navtex, 800.0, 12, -1);
    withSettings.settings = {"SoftModem=1", "SoftDecisions=1"};
    const std::string csv =
        csvText(environment(), {result(BenchMode::VhfDsc, 2500.0, 40, 40), withSettings});
    std::vector<std::string> rows;
    std::size_t from = 0;
    // Splits on newlines; the newline that ends the last row adds no empty row.
    for (std::size_t nl; (nl = csv.find('\n', from)) != std::string::npos; from = nl + 1)
        rows.push_back(csv.substr(from, nl - from));
    ASSERT_EQ(rows.size(), 4u);  // header, VHF in-process and whole program, NAVTEX in-process
    EXPECT_EQ(rows[0].rfind("date_utc,cpu,", 0), 0u);
    EXPECT_NE(rows[1].find(",\"Example CPU, 4 cores\","), std::string::npos);
    // Speeds of 2490, 2500 and 2510 give 2500.0, 2490.0 and 2510.0, and 3600/2500 gives 1.4400;
    // the empty field after vhf-dsc is the absent settings.
    EXPECT_NE(rows[1].find(",vhf-dsc,,in-process,2500.0,2490.0,2510.0,1.4400,3600.0,40,40"),
              std::string::npos)
        << rows[1];
    // With a single run at 1250, the median, min and max are all equal, and 7200/2500 gives
    // 2.8800.
    EXPECT_NE(rows[2].find(",vhf-dsc,,whole-program,1250.0,1250.0,1250.0,2.8800,3600.0,40,40"),
              std::string::npos)
        << rows[2];
    EXPECT_NE(rows[3].find(",navtex,SoftModem=1 SoftDecisions=1,in-process,800.0,"),
              std::string::npos)
        << rows[3];
    // Every row has the header's number of fields once quoted commas are skipped.
    for (const std::string& row : rows) {
        // Counts commas outside quotes: the quoted CPU name holds a comma that must not count,
        // leaving 17 fields in every row, as in the header.
        int fields = 1;
        bool quoted = false;
        for (char c : row) {
            if (c == '"') quoted = !quoted;
            if (c == ',' && !quoted) ++fields;
        }
        EXPECT_EQ(fields, 17) << row;
    }
}

TEST(ThroughputFigures, TableJudgesTheGoalAndFlagsDisagreeingLineCounts) {
    // HF DSC at 800 misses the goal in-process and at 400 in the whole program, and its program
    // counted 39 lines against 40, so both notes must appear.
    ModeResult withSettings = result(BenchMode::HfDsc, 800.0, 40, 39);
    withSettings.settings = {"SoftModem=1", "SoftDecisions=1"};
    const std::string md =
        docsSection(environment(), {result(BenchMode::VhfDsc, 2500.0, 40, 40), withSettings,
                                    result(BenchMode::Dgps100, 1500.0, 40, -1)});
    EXPECT_NE(md.find("| VHF DSC | as it comes | 2500 (2490–2510) | 1250 | 40 / 40 calls | met |"),
              std::string::npos)
        << md;
    EXPECT_NE(md.find("| MF/HF DSC | SoftModem=1, SoftDecisions=1 | 800 (790–810) | 400 | 40 / 40 "
                      "calls (whole program: 39 lines) | not met (whole program: not met) |"),
              std::string::npos)
        << md;
    // DGPS 100 has no whole-program run (programLines is -1), so its column is a dash and the
    // verdict rests on 1500 alone.
    EXPECT_NE(md.find("| DGPS 100 bit/s | as it comes | 1500 (1490–1510) | — | 40 / 40 calls | "
                      "met |"),
              std::string::npos)
        << md;
    EXPECT_NE(md.find("Example CPU, 4 cores"), std::string::npos);
    EXPECT_NE(md.find("`-O2 -g -DNDEBUG`"), std::string::npos);
    EXPECT_NE(md.find("3 timed runs"), std::string::npos);
}

TEST(ThroughputDocs, OnlyTheThroughputSectionIsRewritten) {
    // The page holds a second marker pair with a different name, which must come through
    // unchanged.
    const std::string page =
        "# Benchmarks\n\n## Throughput\n\n<!-- throughput:begin -->\nold\nlines\n"
        "<!-- throughput:end -->\n\n## Sensitivity\n\n<!-- sensitivity:begin -->\nkeep me\n"
        "<!-- sensitivity:end -->\n";
    const auto once = replaceBetweenMarkers(page, kDocsBegin, kDocsEnd, "new table\n");
    ASSERT_TRUE(once.has_value());
    EXPECT_EQ(*once,
              "# Benchmarks\n\n## Throughput\n\n<!-- throughput:begin -->\nnew table\n"
              "<!-- throughput:end -->\n\n## Sensitivity\n\n<!-- sensitivity:begin -->\nkeep me\n"
              "<!-- sensitivity:end -->\n");
    // Rewriting again replaces, never appends.
    EXPECT_EQ(replaceBetweenMarkers(*once, kDocsBegin, kDocsEnd, "new table\n"), *once);
    // An empty section works too.
    EXPECT_EQ(replaceBetweenMarkers("<!-- throughput:begin -->\n<!-- throughput:end -->\n",
                                    kDocsBegin, kDocsEnd, "x\n"),
              "<!-- throughput:begin -->\nx\n<!-- throughput:end -->\n");
}

TEST(ThroughputDocs, MissingOrMisplacedMarkersAreRefused) {
    // No markers at all, only a begin marker, and an end marker before the begin marker each give
    // nullopt, checked through the optional's bool conversion.
    EXPECT_FALSE(replaceBetweenMarkers("no markers\n", kDocsBegin, kDocsEnd, "x\n"));
    EXPECT_FALSE(replaceBetweenMarkers("<!-- throughput:begin -->\nonly begin\n", kDocsBegin,
                                       kDocsEnd, "x\n"));
    EXPECT_FALSE(replaceBetweenMarkers("<!-- throughput:end -->\n<!-- throughput:begin -->\n",
                                       kDocsBegin, kDocsEnd, "x\n"));
}

// The corpus is the same for a seed, differs between seeds, holds only whole
// transmissions, and its recording carries exactly the samples decoded in
// memory.
TEST(ThroughputCorpus, SeededWholeAndRecordedAsDecoded) {
    CorpusOptions o;
    o.seconds = 20.0;
    o.seed = 3;
    const Corpus a = makeCorpus(CorpusKind::VhfDsc, o);
    // 20 s at 48 kHz is exactly 960000 samples, so the VHF DSC calls fit without the stretch being
    // extended.
    EXPECT_EQ(a.samples.size(), 20u * 48000u);
    EXPECT_GE(a.transmissions, 3u);  // a call every few seconds
    // The same options and seed must reproduce the samples exactly, and seed 4 must change them.
    EXPECT_EQ(makeCorpus(CorpusKind::VhfDsc, o).samples, a.samples);
    o.seed = 4;
    EXPECT_NE(makeCorpus(CorpusKind::VhfDsc, o).samples, a.samples);

    // A NAVTEX message is longer than 5 s: the stretch grows to hold one.
    o.seconds = 5.0;
    // A request for 5 s of NAVTEX still yields one whole message, and the audio grows past 20 s to
    // hold it.
    const Corpus n = makeCorpus(CorpusKind::Navtex, o);
    EXPECT_EQ(n.transmissions, 1u);
    EXPECT_GT(n.seconds(), 20.0);

    // The process id keeps test runs that happen at the same time from sharing a directory.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("selvane-throughput-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    o.seconds = 12.0;
    o.wavPath = (dir / "dgps.wav").string();
    const Corpus d = makeCorpus(CorpusKind::Dgps200, o);
    std::ifstream in(o.wavPath, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    // The directory is removed before the assertions, so a failing ASSERT does not leave it
    // behind.
    std::filesystem::remove_all(dir);
    // The file holds a 46-byte header followed by each sample byte unchanged, so its length and
    // every byte past the header must match the corpus in memory.
    ASSERT_EQ(file.size(), 46u + d.samples.size());
    EXPECT_TRUE(std::equal(d.samples.begin(), d.samples.end(), file.begin() + 46));
    // 200 bit/s frames back to back: about one per 0.9..2.5 s.
    EXPECT_GE(d.transmissions, 5u);
    EXPECT_LE(d.transmissions, 14u);
}

// Every kind of traffic decodes, call for call, message for message and frame
// for frame: the corpus is realistic enough that the figures mean something.
// A call is one line; a NAVTEX message ends with a line "NNNN"; each DGPS
// frame has a "Station ID" header line (some add lines of their own).
TEST(ThroughputCorpus, TheReceiverDecodesEveryTransmission) {
    struct Case {
        CorpusKind kind;
        BenchMode mode;
        const char* lineStart;  // empty: every line counts
    };
    // One case per corpus kind; DGPS auto has no corpus kind of its own and is not among them.
    for (const Case c : {Case{CorpusKind::VhfDsc, BenchMode::VhfDsc, ""},
                         Case{CorpusKind::HfDsc, BenchMode::HfDsc, ""},
                         Case{CorpusKind::Navtex, BenchMode::Navtex, "NNNN"},
                         Case{CorpusKind::Dgps100, BenchMode::Dgps100, "Station ID"},
                         Case{CorpusKind::Dgps200, BenchMode::Dgps200, "Station ID"}}) {
        CorpusOptions o;
        o.seconds = 40.0;
        // 40 s of traffic with the default seed and SNR.
        const Corpus corpus = makeCorpus(c.kind, o);
        DecoderHarness h(c.mode);
        // All samples go in one call, and flush() runs before any lines are counted.
        h.feed(corpus.samples);
        h.flush();
        // rfind(prefix, 0) == 0 tests whether a line starts with the prefix, and an empty prefix
        // matches every line, which is how the DSC cases count all lines.
        const auto counted =
            std::count_if(h.lines().begin(), h.lines().end(),
                          [&](const std::string& line) { return line.rfind(c.lineStart, 0) == 0; });
        EXPECT_EQ(static_cast<std::size_t>(counted), corpus.transmissions) << corpusName(c.kind);
        // A corpus with no transmissions would match zero lines without proving anything, so a
        // positive count is required as well.
        EXPECT_GT(corpus.transmissions, 0u);
    }
}

}  // namespace
}  // namespace selvane::bench
