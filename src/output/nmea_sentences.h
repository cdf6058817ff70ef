#pragma once
// NMEA 0183 (IEC 61162-1) sentences for chart plotters and boat servers:
// a DSC call as $CDDSC, followed by $CDDSE when it carries the expansion's
// position refinement, and a NAVTEX message as a group of $CRNRX sentences.
//
//   $CDDSC,ff,aaaaaaaaaa,cc,n1,n2,pppppppppp,tttt,dddddddddd,nn,A,E*hh
//     ff  format specifier - 100          aaaaaaaaaa  calling station + "0"
//     cc  category - 100 (12 distress)    n1  nature of distress or telecommand 1
//     n2  communications or telecommand 2 pppppppppp  position QDDMMdddmm (Q: 0 NE,
//         1 NW, 2 SE, 3 SW), or the first frequency's six digits
//     tttt  time hhmm or telephone digits dddddddddd  ship in distress + "0"
//     nn  its nature of distress          A  R request, B acknowledgement, S neither
//     E   an expansion sentence follows
//   $CDDSE,1,1,A,aaaaaaaaaa,00,llllgggg*hh   refinement of latitude and longitude
//     minutes in ten-thousandths
//   $CRNRX,nnn,sss,qq,B1B2B3B4,f,hhmmss.ss,dd,mm,yyyy,chars,bad,A,text*hh
//     nnn sentences, sss this one, qq message sequence 00..99, f frequency index
//     (0 not received over the air, 1 490 kHz, 2 518 kHz, 3 4209.5 kHz), A valid /
//     V not; fields 4 to 13 are empty after the first sentence; the text
//     carries reserved characters and line ends as ^hh.
//
// Every sentence, "$" to the line end, is at most 82 characters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/message_record.h"

namespace selvane::output {

inline constexpr std::size_t kMaxSentenceLength = 82;

// Exclusive OR of the bytes between "$" and "*".
std::uint8_t nmeaChecksum(std::string_view body);
// "$" + body + "*hh" + CR LF.
std::string nmeaSentence(std::string_view body);
// Reserved characters ($ * , ! \ ^ ~), line ends and every byte outside
// 0x20..0x7E as "^" and two hexadecimal digits.
std::string nmeaEscaped(std::string_view text);

// $CDDSC and, with an expansion position, $CDDSE; nothing for a call whose
// format specifier is not a symbol of 100..127.
std::vector<std::string> dscSentences(const core::DscRecord& call);

// A NAVTEX message from its header to "NNNN".
struct NavtexMessage {
    std::string code;  // B1B2B3B4, empty for a header not in that form
    std::int64_t received = 0;
    std::string text;  // its lines joined by CR LF
    bool complete = false;  // ended with "NNNN"
};

// Bad characters are the decoder's unreadable ones ("|"); a message is valid
// (A) when it is complete with fewer than 4 % of them.
std::vector<std::string> nrxSentences(const NavtexMessage& message, int sequence,
                                      int frequencyIndex);

// Follows the NAVTEX lines committed to the store and hands out each message
// when it ends: at "NNNN", or unfinished when a new header or a line outside
// any message comes first.
class NavtexMessageCollector {
  public:
    std::vector<NavtexMessage> line(const std::string& text, const core::NavtexRecord& record,
                                    std::int64_t time);

  private:
    void finish(bool complete, std::vector<NavtexMessage>& out);
    bool collecting_ = false;
    NavtexMessage current_;
    std::vector<std::string> lines_;
};

}  // namespace selvane::output
