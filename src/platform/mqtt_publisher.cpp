#include "platform/mqtt_publisher.h"

#include <mosquitto.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "platform/host_port.h"

namespace selvane::platform {

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kQos = 1;

void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

std::optional<MqttTarget> parseMqttUrl(std::string_view url, std::string& error) {
    constexpr std::string_view scheme = "mqtt://";
    std::string quoted = "\"";
    quoted += url;
    quoted += '"';
    if (url.substr(0, scheme.size()) != scheme) {
        error = quoted + ": an MQTT address is mqtt://HOST[:PORT][/TOPIC]";
        return std::nullopt;
    }
    std::string_view rest = url.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    const std::string_view hostPort = rest.substr(0, slash);
    std::string topic = slash == std::string_view::npos ? "" : std::string(rest.substr(slash + 1));
    while (!topic.empty() && topic.back() == '/') topic.pop_back();
    if (topic.find_first_of("+#") != std::string::npos) {
        error = quoted + ": a topic to publish to has no wildcards";
        return std::nullopt;
    }
    const std::optional<HostPort> hp = parseHostPort(hostPort, 1883, error);
    if (!hp) return std::nullopt;
    return MqttTarget{hp->host, hp->port, topic.empty() ? "selvane" : topic};
}

MqttPublisher::MqttPublisher() {
    initialiseLibrary();
}

MqttPublisher::~MqttPublisher() {
    stop(std::chrono::milliseconds(0));
}

bool MqttPublisher::start(const MqttTarget& target, std::string& error) {
    stop(std::chrono::milliseconds(0));
    target_ = target;
    const std::string id = "selvane-" + std::to_string(::getpid());
    client_ = mosquitto_new(id.c_str(), true, this);
    if (client_ == nullptr) {
        error = "MQTT: the client could not be created";
        return false;
    }
    mosquitto_connect_callback_set(client_, &MqttPublisher::onConnect);
    mosquitto_disconnect_callback_set(client_, &MqttPublisher::onDisconnect);
    mosquitto_publish_callback_set(client_, &MqttPublisher::onPublish);
    mosquitto_reconnect_delay_set(client_, 1, 30, true);
    const int rc = mosquitto_connect_async(client_, target.host.c_str(), target.port,
                                           kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        // The library's thread keeps trying.
        notices_.post("MQTT: cannot reach " + target.host + ":" + std::to_string(target.port) +
                      " (" + mosquitto_strerror(rc) + "); retrying");
    }
    if (mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) {
        error = "MQTT: the network thread could not be started";
        mosquitto_destroy(client_);
        client_ = nullptr;
        return false;
    }
    return true;
}

void MqttPublisher::stop(std::chrono::milliseconds drain) {
    if (client_ == nullptr) return;
    const auto end = std::chrono::steady_clock::now() + drain;
    const auto owing = [this] {
        std::lock_guard<std::mutex> lock(heldMutex_);
        return unacknowledged_ > 0 || !held_.empty();
    };
    // Held messages wait for a broker that is still being reached.
    while (std::chrono::steady_clock::now() < end && owing())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard<std::mutex> lock(heldMutex_);
        const std::int64_t lost = static_cast<std::int64_t>(held_.size()) +
                                  std::max<std::int64_t>(unacknowledged_, 0);
        if (drain.count() > 0 && lost > 0)
            notices_.post("MQTT: " + std::to_string(lost) + " message" + (lost == 1 ? "" : "s") +
                          " not acknowledged by " + target_.host + ":" +
                          std::to_string(target_.port) + " when the run ended");
        held_.clear();
        unacknowledged_ = 0;
    }
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
    client_ = nullptr;
    connected_ = false;
}

void MqttPublisher::publish(const std::string& topic, std::string payload) {
    if (client_ == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(heldMutex_);
        if (!connected_ || !held_.empty()) {
            // Order is kept: nothing overtakes what is held.
            if (held_.size() >= kMaxHeld) {
                held_.pop_front();
                if (droppedHeld_++ == 0)
                    notices_.post("MQTT: broker away too long; the oldest held messages are dropped");
            }
            held_.emplace_back(topic, std::move(payload));
            return;
        }
    }
    int mid = 0;
    ++unacknowledged_;
    if (mosquitto_publish(client_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), kQos, false) != MOSQ_ERR_SUCCESS) {
        // Queued by the library for after the reconnection all the same
        // (at least once); nothing more to do here.
    }
}

void MqttPublisher::sendHeld() {
    std::lock_guard<std::mutex> lock(heldMutex_);
    while (!held_.empty()) {
        auto& [topic, payload] = held_.front();
        int mid = 0;
        ++unacknowledged_;
        mosquitto_publish(client_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), kQos, false);
        held_.pop_front();
    }
}

void MqttPublisher::onConnect(mosquitto*, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    const std::string where = p->target_.host + ":" + std::to_string(p->target_.port);
    if (rc != 0) {
        if (rc != p->lastRefusal_)
            p->notices_.post("MQTT: " + where + " refused the connection (" +
                             mosquitto_connack_string(rc) + "); retrying");
        p->lastRefusal_ = rc;
        return;
    }
    p->lastRefusal_ = 0;
    p->notices_.post(std::string("MQTT: ") + (p->wasConnected_ ? "reconnected to " : "connected to ") +
                     where);
    p->wasConnected_ = true;
    p->connected_ = true;
    p->sendHeld();
}

void MqttPublisher::onDisconnect(mosquitto*, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    const bool was = p->connected_.exchange(false);
    if (rc != 0 && was)
        p->notices_.post("MQTT: lost the broker " + p->target_.host + ":" +
                         std::to_string(p->target_.port) + "; reconnecting");
}

void MqttPublisher::onPublish(mosquitto*, void* self, int) {
    --static_cast<MqttPublisher*>(self)->unacknowledged_;
}

}  // namespace selvane::platform
