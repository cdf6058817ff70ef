#pragma once
// The outputs of the program, assembled: the decoders' router (logs, UDP,
// floating window, alerts), the alert actions, the floating window, the UDP
// datagrams and the FTP uploads, with the queue on which the FTP worker's
// results come back to the program's thread.
#include "core/message_store.h"
#include "core/settings.h"
#include "output/alerts.h"
#include "output/floating_window.h"
#include "output/ftp_output.h"
#include "output/output_router.h"
#include "output/udp_output.h"
#include "platform/alert_windows.h"
#include "platform/clock.h"
#include "platform/datagram_socket.h"
#include "platform/ftp_client.h"
#include "platform/main_thread_queue.h"
#include "platform/paths.h"
#include "platform/program_launcher.h"
#include "platform/ui.h"

namespace selvane::output {

struct OutputDevices {
    platform::SoundPlayer& sound;
    platform::ProgramLauncher& launcher;
    platform::AlertWindows& windows;
    platform::DatagramSockets& sockets;
    platform::FtpClient& ftp;
};

class OutputSet {
  public:
    OutputSet(core::Settings& settings, const platform::Clock& clock, platform::UserInterface& ui,
              const platform::ProgramPaths& paths, OutputDevices devices);
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // On the program's thread, once per processing cycle and playback block:
    // the FTP worker's titles, and a datagram waiting for the socket.
    void service();

    // Declared in the order they depend on each other: the queue outlives
    // the worker that posts to it, the worker the output that starts it.
    platform::AlertWindows& windows;
    platform::MainThreadQueue queue;
    OutputRouter router;
    AlertActions alerts;
    FloatingWindow floating;
    UdpOutput udp;
    platform::FtpWorker ftpWorker;
    FtpOutput ftp;
};

}  // namespace selvane::output
