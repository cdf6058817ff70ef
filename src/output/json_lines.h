#pragma once
// JSON lines: one object per message line the store shows, with the mode,
// the UTC time and the line's text, and the fields its decoder knows. The
// schema is described in docs/json-lines.md. Texts are converted from
// Windows-1252 to UTF-8; control characters are escaped.
#include <string>
#include <string_view>

#include "core/message_record.h"

namespace selvane::output {

// "VHF DSC", "MF/HF DSC", "NAVTEX", "DGPS"; "" for a line of no decoder.
const char* sourceName(core::MessageRecord::Source source);
// The topic under which a line of the source is published: "vhf-dsc",
// "hf-dsc", "navtex", "dgps"; "other" for none.
const char* sourceTopic(core::MessageRecord::Source source);

// A JSON string (with its quotes) of Windows-1252 text.
std::string jsonString(std::string_view windows1252);

// The object of one line, without a line end. `replaces` marks a line that
// took the place of the newest line in the store.
std::string jsonLine(const std::string& line, const core::MessageRecord& record, bool replaces);

}  // namespace selvane::output
