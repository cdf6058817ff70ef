#pragma once
// Completes NAVTEX text line by line, from the audio character decoder or from
// an external receiver on a serial port. A completed line may be dropped as
// mostly corrupt, raises the content alerts, and, when it carries a "ZCZC"
// header, passes the station and subject filters and is annotated with the
// station and subject names. Surviving lines go to the decoded log (NAVTEX
// logs whatever the log switch says) and into the message ring, which runs
// as on a teleprinter, newest at the bottom.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/decoder_outputs.h"
#include "core/message_record.h"
#include "core/message_store.h"
#include "core/settings.h"
#include "navtex/navtex_shared.h"
#include "platform/clock.h"
#include "platform/ui.h"

namespace selvane::navtex {

class NavtexLineAssembler final : public LineCompletion {
  public:
    // Bytes of one serial line kept; the rest of an over-long line overwrites
    // the last position.
    static constexpr std::size_t kSerialLineBytes = 1000;

    // scrollToNewest asks the message view to show the newest line; it may
    // be empty (no view).
    NavtexLineAssembler(const core::Settings& settings, core::MessageStore& messages,
                        core::DecoderOutputs& outputs, const platform::Clock& clock,
                        platform::UserInterface& ui, NavtexShared& shared,
                        std::function<void()> scrollToNewest = {});

    // The current line of the message store is complete (audio path).
    void completeLine() override;

    // One byte from the serial NAVTEX receiver; a line feed completes the
    // line collected so far.
    void serialNavtexByte(std::uint8_t byte);
    // Forgets a partly received serial line (the port has just been opened).
    void resetSerialInput() { serialFill_ = 0; }

    // The line a serial receiver's bytes become: line ends as blanks, trailing
    // white space removed, ">" as "ZCZC " and "<" as "NNNN".
    static std::string serialLineText(const char* bytes, std::size_t count);

  private:
    // Alerts, header, filters, output and the receiving state of the current
    // line.
    void finishLine();
    void raiseAlerts(const std::string& line);
    bool headerAccepted(const std::string& line, std::size_t z) const;
    void advance(const core::NavtexRecord& navtex);
    std::string timeStamp() const;

    const core::Settings& settings_;
    core::MessageStore& messages_;
    core::DecoderOutputs& outputs_;
    const platform::Clock& clock_;
    platform::UserInterface& ui_;
    NavtexShared& shared_;
    std::function<void()> scrollToNewest_;

    // The message being received: its header letters and number.
    core::NavtexRecord message_;
    std::array<char, kSerialLineBytes> serialLine_{};
    std::size_t serialFill_ = 0;  // bytes held, 0..kSerialLineBytes
};

}  // namespace selvane::navtex
