#include "app/external_outputs.h"

#include <cstdio>
#include <sstream>

#include "output/json_lines.h"

namespace selvane::app {

namespace {

constexpr int kNmeaPort = 10110;
constexpr auto kRtcmDrain = std::chrono::milliseconds(2000);
constexpr auto kMqttDrain = std::chrono::milliseconds(3000);

// Blank- or comma-separated destinations; false with the reason.
bool destinations(const std::string& text, int defaultPort,
                  std::vector<platform::HostPort>& out, std::string& error) {
    std::string spaced = text;
    for (char& c : spaced)
        if (c == ',') c = ' ';
    std::istringstream words(spaced);
    std::string word;
    while (words >> word) {
        const auto hp = platform::parseHostPort(word, defaultPort, error);
        if (!hp) return false;
        out.push_back(*hp);
    }
    return true;
}

}  // namespace

ExternalOutputs::ExternalOutputs(const core::Settings& settings, core::MessageStore& store,
                                 platform::UserInterface& ui)
    : settings_(settings), ui_(ui) {
    store.addObserver([this](const core::MessageStore::Event& e) { line(e); });
}

ExternalOutputs::~ExternalOutputs() {
    finish();
}

void ExternalOutputs::finish() {
    if (rtcm_.listening()) rtcm_.flush(kRtcmDrain);
    rtcm_.stop();
    mqtt_.stop(kMqttDrain);
    rtcmSetting_.clear();
    mqttSetting_.clear();
    report(mqtt_.takeNotices());
    report(rtcm_.takeNotices());
}

void ExternalOutputs::report(const std::vector<std::string>& notices) {
    for (const std::string& n : notices) ui_.setTitle("Selvane - " + n);
}

void ExternalOutputs::service() {
    reconfigure();
    report(nmea_.takeNotices());
    report(jsonUdp_.takeNotices());
    report(mqtt_.takeNotices());
    report(rtcm_.takeNotices());
}

void ExternalOutputs::reconfigure() {
    const auto openFanout = [this](const std::string& text, std::string& current,
                                   platform::UdpFanout& fanout, int defaultPort,
                                   const char* key) {
        if (text == current) return;
        current = text;
        fanout.close();
        if (text.empty()) return;
        std::vector<platform::HostPort> where;
        std::string error;
        if (!destinations(text, defaultPort, where, error) || !fanout.open(where, error))
            ui_.messageBox(std::string(key) + ": " + error + "; nothing is sent",
                           platform::BoxKind::Warning);
    };
    openFanout(settings_.NmeaDest, nmeaSetting_, nmea_, kNmeaPort, "NmeaDest");
    openFanout(settings_.JsonUdpDest, jsonUdpSetting_, jsonUdp_, 0, "JsonUdpDest");

    if (settings_.MqttUrl != mqttSetting_) {
        mqttSetting_ = settings_.MqttUrl;
        mqtt_.stop(std::chrono::milliseconds(0));
        if (!mqttSetting_.empty()) {
            std::string error;
            const auto target = platform::parseMqttUrl(mqttSetting_, error);
            if (!target || !mqtt_.start(*target, error))
                ui_.messageBox("MqttUrl: " + error + "; nothing is published",
                               platform::BoxKind::Warning);
            else
                mqttTopic_ = target->topic;
        }
    }
    if (settings_.RtcmServer != rtcmSetting_) {
        rtcmSetting_ = settings_.RtcmServer;
        rtcm_.stop();
        if (!rtcmSetting_.empty()) {
            std::string error;
            const auto hp = platform::parseHostPort(rtcmSetting_, 0, error, true);
            if (hp && hp->port == 0) error = "\"" + rtcmSetting_ + "\": no port";
            if (!hp || hp->port == 0 || !rtcm_.listen(*hp, error))
                ui_.messageBox("RtcmServer: " + error + "; the RTCM stream is not served",
                               platform::BoxKind::Warning);
        }
    }
}

void ExternalOutputs::rtcmBytes(const std::string& bytes) {
    if (rtcm_.listening()) rtcm_.broadcast(bytes);
}

void ExternalOutputs::line(const core::MessageStore::Event& e) {
    reconfigure();
    const core::MessageRecord& r = e.record;

    if (nmea_.isOpen() && !e.replacesNewest) {
        if (r.dsc) {
            for (const std::string& s : output::dscSentences(*r.dsc)) nmea_.send(s);
        } else if (r.navtex) {
            for (const output::NavtexMessage& m : navtex_.line(e.line, *r.navtex, r.time)) {
                for (const std::string& s :
                     output::nrxSentences(m, nrxSequence_, settings_.NmeaNavtexFreq))
                    nmea_.send(s);
                nrxSequence_ = (nrxSequence_ + 1) % 100;
            }
        }
    }

    // JSON: one object per line the store shows; the empty line that stands
    // before a NAVTEX header carries nothing.
    const bool wantJson = !settings_.JsonFile.empty() || jsonUdp_.isOpen() || mqtt_.started();
    if (!wantJson || e.line.empty()) return;
    const std::string json = output::jsonLine(e.line, r, e.replacesNewest);
    if (!settings_.JsonFile.empty()) {
        std::string path = settings_.JsonFile;
        if (path.front() != '/') {
            std::string dir = settings_.LogDirectory;
            if (!dir.empty() && dir.back() != '/') dir += '/';
            path = dir + path;
        }
        // Opened, appended to and closed for each line, as the logs are.
        std::FILE* f = std::fopen(path.c_str(), "a");
        bool ok = f != nullptr && std::fputs((json + "\n").c_str(), f) >= 0;
        if (f != nullptr && std::fclose(f) != 0) ok = false;
        // Said once when the file stops taking lines, not for every line.
        if (!ok && !jsonFileFailed_) ui_.setTitle("Selvane - JsonFile: cannot append to " + path);
        jsonFileFailed_ = !ok;
    }
    if (jsonUdp_.isOpen()) jsonUdp_.send(json);
    if (mqtt_.started()) mqtt_.publish(mqttTopic_ + "/" + output::sourceTopic(r.source), json);
}

}  // namespace selvane::app
