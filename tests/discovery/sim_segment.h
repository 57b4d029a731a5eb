// A LAN segment without sockets: every datagram the tool sends reaches camsim's own responders,
// and their replies go straight into the tool's receiver.
#pragma once

#include "discovery/discovery_receiver.h"
#include "discovery/net_settings.h"
#include "sim/discovery_responder.h"

#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace lp {

class SimSegment {
public:
    explicit SimSegment(DiscoveryContext& ctx, std::string local_ip = "192.168.1.10")
        : ctx_(ctx), local_ip_(std::move(local_ip)) {}

    // A camera from a fleet-file entry ({"id", "ip", "token", "password", "faults", ...}).
    sim::SimCamera& Add(const nlohmann::json& entry) {
        auto cam = std::make_unique<sim::SimCamera>();
        cam->id = entry.at("id");
        cam->ip = entry.at("ip");
        cam->entry = entry;
        responders_.push_back(std::make_unique<sim::DiscoveryResponder>(
            *cam, sim::ReadDiscoverySettings(*cam, {}), [](sim::SimCamera&, const std::string&, int) { return true; }));
        cams_.push_back(std::move(cam));
        return *cams_.back();
    }
    sim::SimCamera& cam(size_t i) { return *cams_[i]; }
    void Reset() {
        responders_.clear();
        cams_.clear();
        held_.clear();
        sent.clear();
        late.clear();
    }

    // Every datagram sent, in order.
    std::vector<std::vector<uint8_t>> sent;
    // Cameras whose replies are held back until Release() (a camera that answers late).
    std::set<std::string> late;
    void Release() {
        auto held = std::move(held_);
        held_.clear();
        for (auto& [reply, from] : held) HandleDatagram(ctx_, nullptr, local_ip_, reply, from);
    }

    DatagramSender Sender() {
        return [this](const std::shared_ptr<MulticastSocket>& socket, std::span<const uint8_t> bytes) {
            sent.emplace_back(bytes.begin(), bytes.end());
            for (size_t i = 0; i < cams_.size(); ++i) {
                std::string from;
                {
                    std::lock_guard lock(cams_[i]->mu);
                    from = cams_[i]->ip;
                }
                for (const auto& reply : responders_[i]->Handle(bytes)) {
                    if (late.count(cams_[i]->id)) held_.emplace_back(reply, from);
                    else HandleDatagram(ctx_, socket, local_ip_, reply, from);
                }
            }
            return true;
        };
    }
    // The codes of the datagrams sent, with their lengths: "0x6a/40".
    std::vector<std::string> SentCodes() const {
        std::vector<std::string> out;
        char buf[16];
        for (const auto& m : sent) {
            std::snprintf(buf, sizeof buf, "0x%02x/%zu", m.empty() ? 0 : m[0], m.size());
            out.push_back(buf);
        }
        return out;
    }

private:
    DiscoveryContext& ctx_;
    std::string local_ip_;
    std::vector<std::unique_ptr<sim::SimCamera>> cams_;
    std::vector<std::unique_ptr<sim::DiscoveryResponder>> responders_;
    std::vector<std::pair<std::vector<uint8_t>, std::string>> held_;
};

}  // namespace lp
