// JSON lines: Windows-1252 text as valid UTF-8 with escapes, and the fields
// each decoder's record contributes. Whole runs of the program are checked by
// a JSON parser in the app tests.
#include "output/json_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace selvane::output {
namespace {

TEST(JsonText, Windows1252BecomesUtf8AndControlsAreEscaped) {
    EXPECT_EQ(jsonString("N50\xB0 30' \"Q\" a\\b"), "\"N50\xC2\xB0 30' \\\"Q\\\" a\\\\b\"");
    EXPECT_EQ(jsonString("\x80\x81\x9F"), "\"\xE2\x82\xAC\\u0081\xC5\xB8\"");
    EXPECT_EQ(jsonString("\r\n\x01\x7F"), "\"\\u000D\\u000A\\u0001\\u007F\"");
}

TEST(JsonLine, EachModeWithItsFields) {
    core::MessageRecord dsc;
    dsc.source = core::MessageRecord::Source::HfDsc;
    dsc.time = 1'700'000'000;
    dsc.dsc = core::DscRecord{};
    dsc.dsc->format = 112;
    dsc.dsc->self = "235012345";
    dsc.dsc->position = core::GeoPoint{50.5, -1.25};
    dsc.dsc->complete = false;
    dsc.dsc->symbols = {112, 112, 127};
    EXPECT_EQ(jsonLine("DISTRESS", dsc, false),
              "{\"mode\":\"MF/HF DSC\",\"time\":\"2023-11-14T22:13:20Z\",\"text\":\"DISTRESS\","
              "\"dsc\":{\"format\":112,\"self\":\"235012345\",\"position\":{\"lat\":50.500000,"
              "\"lon\":-1.250000},\"complete\":false,\"check_ok\":true,\"symbols\":[112,112,127]}}");

    core::MessageRecord navtex;
    navtex.source = core::MessageRecord::Source::Navtex;
    navtex.navtex = core::NavtexRecord{};
    navtex.navtex->station = 'E';
    navtex.navtex->number = 7;
    navtex.navtex->end = true;
    EXPECT_EQ(jsonLine("NNNN", navtex, false),
              "{\"mode\":\"NAVTEX\",\"time\":\"1970-01-01T00:00:00Z\",\"text\":\"NNNN\","
              "\"navtex\":{\"station\":\"E\",\"number\":7,\"header\":false,\"end\":true}}");

    core::MessageRecord dgps;
    dgps.source = core::MessageRecord::Source::Dgps;
    dgps.dgps = core::DgpsRecord{};
    dgps.dgps->line = core::DgpsRecord::Line::Beacon;
    dgps.dgps->station = 440;
    dgps.dgps->messageType = 7;
    dgps.dgps->zCount = 2061;
    dgps.dgps->beacon = 441;
    dgps.dgps->modulation = "MSK";
    const std::string beacon = jsonLine("Beacon", dgps, true);
    EXPECT_NE(beacon.find("\"replaces_previous\":true"), std::string::npos);
    EXPECT_NE(beacon.find("\"type\":7,\"z_count\":2061,\"z_seconds\":1236.6"), std::string::npos);
    EXPECT_NE(beacon.find("\"beacon\":{\"station\":441,"), std::string::npos);
    EXPECT_EQ(std::string(sourceTopic(dgps.source)), "dgps");

    // A number of any size is written whole, never cut to a buffer.
    dsc.dsc->position = core::GeoPoint{-1e300, 1e300};
    const std::string huge = jsonLine("DISTRESS", dsc, false);
    EXPECT_NE(huge.find("{\"lat\":" + std::to_string(-1e300) + ",\"lon\":" +
                        std::to_string(1e300) + "}"),
              std::string::npos)
        << huge;
}

}  // namespace
}  // namespace selvane::output
