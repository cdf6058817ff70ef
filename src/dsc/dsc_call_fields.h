#pragma once
// The fields of an accepted DSC call as plain data for the structured outputs
// (JSON lines, NMEA 0183 sentences): which symbols of each format are the
// identities, the category, the telecommands, the distress details, the
// position, the frequencies and the telephone number.
//
// Symbol positions by format (M index; an identity or a position is five
// symbols, a frequency three):
//
//   102 area call   area 2..6, category 7, self 8..12, telecommands 13, 14, message 15..
//   103 VTS         selector 2; area block, category and self after it
//   112 distress    self 2..6, nature 7, position 8..12, time 13..14, communications 15
//   114 group       group 2..6, category 7, self 8..12, telecommands 13, 14, message 15..
//   116 all ships   category 2, self 3..7, telecommands 8, 9, message 10..
//   120 individual  address 2..6, category 7, self 8..12, telecommands 13, 14, message 15..
//   121 ATIS        identity 2..6
//   123 automatic   address 2..6, category 7, self 8..12, telecommands 13, 14,
//                   frequency 15..20, telephone 22 .. k-2
//
// The message after the telecommands (t = telecommand 1):
//
//   t = 110, 112 (distress acknowledgement, relay): ship in distress t+1..t+5,
//                nature t+6, position t+7..t+11, time t+12..t+13, communications t+14
//   t = 121 (position reply): position t+2..t+6, time t+7..t+8
//   t+2 = 55: position t+3..t+7; otherwise frequencies t+2..t+4 and t+5..t+7
#include "core/message_record.h"
#include "dsc/received_call.h"

namespace selvane::dsc {

core::DscRecord dscRecord(const ReceivedCall& call);

}  // namespace selvane::dsc
