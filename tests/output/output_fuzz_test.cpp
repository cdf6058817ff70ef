// Random calls and texts: every NMEA sentence keeps its frame and the
// 82-character limit, and JSON text is valid UTF-8 without raw control bytes,
// whatever the radio delivered.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "dsc/dsc_call_fields.h"
#include "output/json_lines.h"
#include "output/nmea_sentences.h"

namespace selvane::output {
namespace {

bool frameOk(const std::string& s) {
    if (s.size() > kMaxSentenceLength || s.size() < 9 || s[0] != '$' || s.substr(s.size() - 2) != "\r\n")
        return false;
    const std::size_t star = s.size() - 5;
    if (s[star] != '*') return false;
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c > 0x7E || c == '$' || c == '*') return false;
        sum ^= c;
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return s.compare(star + 1, 2, hex) == 0;
}

bool validUtf8WithoutControls(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 0;
        if (n == 0 || i + n > s.size() || c < 0x20) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

TEST(OutputFuzz, RandomCallsGiveWellFormedSentences) {
    std::mt19937 rng(20261208);
    const int formats[] = {102, 103, 112, 114, 116, 120, 121, 123};
    std::uniform_int_distribution<int> symbol(0, 127), length(2, dsc::kMessageSymbols), any(0, 7);
    for (int n = 0; n < 20000; ++n) {
        dsc::ReceivedCall c;
        for (int& m : c.M) m = symbol(rng);
        c.M[0] = c.M[1] = formats[any(rng)];
        c.k = length(rng) - 1;
        c.enhanced = {any(rng) == 0, symbol(rng) / 100.0, symbol(rng) / 100.0};
        for (const std::string& s : dscSentences(dsc::dscRecord(c))) ASSERT_TRUE(frameOk(s)) << s;
    }
}

TEST(OutputFuzz, RandomTextsGiveWellFormedNavtexSentencesAndJson) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255), size(0, 3000);
    for (int n = 0; n < 300; ++n) {
        NavtexMessage m;
        m.code = "EA12";
        for (int i = size(rng); i > 0; --i) m.text += static_cast<char>(byte(rng));
        for (const std::string& s : nrxSentences(m, n, 2)) ASSERT_TRUE(frameOk(s)) << s;
        const std::string json = jsonLine(m.text, core::MessageRecord{}, false);
        ASSERT_TRUE(validUtf8WithoutControls(json));
    }
}

}  // namespace
}  // namespace selvane::output
