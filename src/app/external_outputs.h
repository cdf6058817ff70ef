#pragma once
// The outputs for other programs, fed from the message store: NMEA 0183
// sentences by UDP, JSON lines to a file, by UDP and to an MQTT broker, and
// the RTCM stream of the DGPS frames to TCP clients. Each is off while its
// setting is empty, and is opened again when its setting changes. None of
// them ever makes the processing cycle wait: sockets are non-blocking, the
// RTCM server and the broker connection run on their own threads.
#include <string>

#include "core/message_store.h"
#include "core/settings.h"
#include "output/nmea_sentences.h"
#include "platform/mqtt_publisher.h"
#include "platform/tcp_broadcast_server.h"
#include "platform/udp_fanout.h"
#include "platform/ui.h"

namespace selvane::app {

class ExternalOutputs {
  public:
    ExternalOutputs(const core::Settings& settings, core::MessageStore& store,
                    platform::UserInterface& ui);
    ~ExternalOutputs();
    ExternalOutputs(const ExternalOutputs&) = delete;
    ExternalOutputs& operator=(const ExternalOutputs&) = delete;

    // Opens what the settings ask for and shows what the outputs report.
    void service();
    // The bytes of DGPS frames, for the RTCM clients.
    void rtcmBytes(const std::string& bytes);
    // End of a run: lets the RTCM clients and the broker have what is queued
    // (waiting a few seconds at most).
    void finish();

    int rtcmPort() const { return rtcm_.port(); }

  private:
    void line(const core::MessageStore::Event& event);
    void reconfigure();
    void report(const std::vector<std::string>& notices);

    const core::Settings& settings_;
    platform::UserInterface& ui_;

    std::string nmeaSetting_, jsonUdpSetting_, mqttSetting_, rtcmSetting_;
    platform::UdpFanout nmea_;
    platform::UdpFanout jsonUdp_;
    platform::MqttPublisher mqtt_;
    std::string mqttTopic_;
    platform::TcpBroadcastServer rtcm_{"RTCM server"};
    output::NavtexMessageCollector navtex_;
    int nrxSequence_ = 0;
    bool jsonFileFailed_ = false;
};

}  // namespace selvane::app
