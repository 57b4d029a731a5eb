/*
 * Runs one receive thread per opened interface and turns each accepted datagram into an update of
 * the registry or the discovery state. HandleDatagram first drops datagrams whose filter byte
 * targets another interface, then dispatches on the message code. Search replies become rows,
 * through the shared ReplySequencer when the context has one so each waits for its MAC in arrival
 * order, and also search-list records. Identify replies feed reassignment, and the remaining
 * replies go to the awaited-reply slots. Open and Close start and stop the threads and the
 * sequencer in matching order.
 */
#include "discovery/discovery_receiver.h"

#include "discovery/device_types.h"
#include "platform/clock.h"
#include "platform/gbk.h"
#include "platform/socket.h"

#include <array>

namespace lp {

bool FilterAccepts(uint8_t filter, const std::string& local_ip) {
    if (filter == 0) return true;
    uint32_t be = 0;
    if (!TextToIpv4(local_ip, be)) return false;
    const auto* octets = reinterpret_cast<const uint8_t*>(&be);
    return filter == octets[2] || filter == octets[3];
}

void HandleDatagram(DiscoveryContext& ctx, const std::shared_ptr<MulticastSocket>& socket, const std::string& local_ip,
                    std::span<const uint8_t> bytes, const std::string& source_ip, int ifindex) {
    if (bytes.empty()) return;
    const Datagram d(bytes);
    const MulticastHeader h = d.header();
    if (!FilterAccepts(h.filter, local_ip)) return;

    switch (static_cast<MsgCode>(h.code)) {
    case MsgCode::SearchReply: {
        // Search replies are ignored while reassignment waits for identify replies, and types
        // outside the camera range are dropped.
        if (ctx.state.reassign_mode) return;
        SearchReplyInfo info = DecodeSearchReply(d);
        if (!IsCameraType(info.type)) return;
        if (ctx.sequencer) {
            DeviceRegistry& registry = ctx.registry;
            // The generation is captured now, so if the list is cleared before the MAC comes back,
            // AddDevice drops the row. The name is converted from GBK before posting. The lambda
            // holds the registry by reference, so the registry must outlive the sequencer.
            ctx.sequencer->Post(socket.get(), MacQuery{source_ip, ifindex, KeyOfPayload(bytes), nullptr},
                                [&registry, socket, source_ip, type = info.type, name = GbkToUtf8(info.name),
                                 gen = registry.generation()](const std::string& mac) {
                                    registry.AddDevice(socket, source_ip, type, name, mac, gen);
                                });
        } else {
            ctx.registry.RegisterDevice(socket, source_ip, info.type, GbkToUtf8(info.name));
        }
        // The search list and the timestamp are updated at once, without waiting for the MAC; the
        // timestamp moves on every camera reply, repeats included.
        if (ctx.registry.AddToSearchList(source_ip, socket) && ctx.on_pc_conflict) ctx.on_pc_conflict();
        ctx.state.last_search_reply_ms = static_cast<int64_t>(TickMs());
        return;
    }
    case MsgCode::IdentifyReply:
        if (!ctx.state.reassign_mode) return;
        // The timestamp moves only for a new (ip, token) pair, so repeated replies do not extend
        // the wait.
        if (ctx.registry.AddToIdentifyList(source_ip, socket, DecodeIdentifyReply(d)))
            ctx.state.last_identify_reply_ms = static_cast<int64_t>(TickMs());
        return;
    case MsgCode::NetParamsReply:
        // Offer keeps the value only when that reply is armed for this source IP.
        ctx.state.net_params_reply.Offer(source_ip, DecodeNetParamsReply(d));
        return;
    case MsgCode::CredentialReply:
        ctx.state.credential_reply.Offer(source_ip, DecodeCredentialReply(d));
        return;
    case MsgCode::ModelVariantReply:
        if (ctx.sequencer) {
            // After the row of the same camera's search reply, which may still wait for its MAC.
            DeviceRegistry& registry = ctx.registry;
            ctx.sequencer->Post(socket.get(), std::string(), [&registry, source_ip, v = DecodeModelVariantReply(d)](const std::string&) {
                registry.ApplyModelVariant(source_ip, v);
            });
        } else {
            ctx.registry.ApplyModelVariant(source_ip, DecodeModelVariantReply(d));
        }
        return;
    default:
        return;  // requests from other stations and unknown codes
    }
}

void DiscoveryReceiver(DiscoveryContext& ctx, std::shared_ptr<MulticastSocket> socket) {
    std::array<uint8_t, kMaxDatagram> buf;
    for (;;) {
        size_t n = 0;
        std::string source;
        switch (socket->Receive(buf, n, source)) {
        case MulticastSocket::RecvStatus::Closed: return;
        // A timeout just polls again; only Closed, caused by CloseDiscoverySockets, ends the loop.
        case MulticastSocket::RecvStatus::TimedOut: continue;
        case MulticastSocket::RecvStatus::Ok: break;
        }
        if (n == 0) continue;
        HandleDatagram(ctx, socket, socket->local_ip(), std::span(buf.data(), n), source, socket->ifindex());
    }
}

std::vector<DiscoveryInterface> OpenDiscoverySockets(
    DiscoveryContext& ctx, const std::vector<LocalAddress>& locals,
    const std::function<void(const std::string&, const std::string&)>& on_failure) {
    std::vector<DiscoveryInterface> out;
    // A sequencer stopped by an earlier close is replaced, so opening again after
    // CloseDiscoverySockets gets a running one.
    if (!ctx.sequencer || ctx.sequencer->stopped()) {
        DeviceRegistry& registry = ctx.registry;
        ctx.sequencer = std::make_shared<ReplySequencer>([&registry](const std::string& ip) { return registry.ResolveMac(ip); });
    }
    for (const auto& local : locals) {
        std::string error;
        std::shared_ptr<MulticastSocket> s = MulticastSocket::Open(local, kDiscoveryGroup, kDiscoveryPort, &error);
        if (!s) {
            if (on_failure) on_failure(local.ip, error);
            continue;
        }
        DiscoveryInterface di{s, local.ip, {}, ctx.sequencer};
        // The thread keeps ctx by reference, so ctx must outlive it until CloseDiscoverySockets
        // joins the thread.
        di.receiver = std::thread([&ctx, s] { DiscoveryReceiver(ctx, s); });
        out.push_back(std::move(di));
    }
    return out;
}

void CloseDiscoverySockets(std::vector<DiscoveryInterface>& interfaces) {
    // Every socket is closed before any join, so all receivers wind down together rather than one
    // by one. The sequencer is stopped only after the joins, once no receiver can post to it.
    for (auto& di : interfaces) di.socket->Close();
    for (auto& di : interfaces)
        if (di.receiver.joinable()) di.receiver.join();
    for (auto& di : interfaces)
        if (di.sequencer) di.sequencer->Stop();
    interfaces.clear();
}

}  // namespace lp
