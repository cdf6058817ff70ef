#pragma once
// Publishing to an MQTT broker with libmosquitto. The connection runs on the
// library's own thread: publish() never waits for the network. When the
// broker goes away the client reconnects by itself (1 s, doubling up to
// 30 s); what is published meanwhile is held (up to kMaxHeld messages, the
// oldest dropped first) and sent once the broker is back.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/notice_queue.h"

struct mosquitto;

namespace selvane::platform {

struct MqttTarget {
    std::string host;
    int port = 1883;
    std::string topic;  // without a trailing "/"
};

// "mqtt://HOST[:PORT][/TOPIC]"; the topic defaults to "selvane".
std::optional<MqttTarget> parseMqttUrl(std::string_view url, std::string& error);

class MqttPublisher {
  public:
    static constexpr std::size_t kMaxHeld = 10000;

    MqttPublisher();
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Starts connecting; false only when the client cannot be set up at all.
    // A broker that is down or refuses is reported as a notice and retried.
    bool start(const MqttTarget& target, std::string& error);
    // Waits at most `drain` for the broker to acknowledge what was
    // published, then disconnects.
    void stop(std::chrono::milliseconds drain);
    bool started() const { return client_ != nullptr; }

    // At least once (QoS 1), not retained.
    void publish(const std::string& topic, std::string payload);
    bool connected() const { return connected_; }
    std::vector<std::string> takeNotices() { return notices_.take(); }

  private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    void sendHeld();

    mosquitto* client_ = nullptr;
    MqttTarget target_;
    std::atomic<bool> connected_{false};
    std::atomic<std::int64_t> unacknowledged_{0};
    int lastRefusal_ = 0;
    bool wasConnected_ = false;
    std::mutex heldMutex_;
    std::deque<std::pair<std::string, std::string>> held_;
    std::uint64_t droppedHeld_ = 0;
    NoticeQueue notices_;
};

}  // namespace selvane::platform
