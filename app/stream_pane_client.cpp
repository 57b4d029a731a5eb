/*
 * Adapts one stream client to the video wall's PaneClient calls, each forwarding to the wrapped
 * client. Its notices pass through HeldNotices, which buffers messages from construction until
 * ShowHeldMessages releases them, while stream-lost posts go straight on. The wall releases a
 * pane's messages when its open ends, in the order the opens began, so one camera's messages do
 * not interleave with another's.
 */
#include "app/stream_pane_client.h"

#include "media/stream/stream_client.h"

namespace lp {

// notices_ is declared before client_, so it is built before the client receives its address and
// is destroyed after the client.
StreamPaneClient::StreamPaneClient(const StreamPaneContext& ctx, const std::string& ip, int pane)
    : notices_(ctx.notices),
      client_(std::make_unique<CIPCamClientEx>(ctx.renderer, nullptr, ip, kCommandPort, pane, kSubStream, "admin", "")) {
    client_->SetNotifyWindow(&notices_);
    client_->SetAudio(ctx.audio);
    client_->SetDecoderLock(ctx.decoder_lock);
}

// A pane dropped without Close still has its stream closed here.
StreamPaneClient::~StreamPaneClient() { client_->CloseStream(); }

bool StreamPaneClient::Open() { return client_->OpenStream(); }
void StreamPaneClient::ShowHeldMessages() { notices_.Release(); }
void StreamPaneClient::Abort() { client_->Abort(); }
void StreamPaneClient::Start() { client_->StartWorkers(); }
void StreamPaneClient::Close() { client_->CloseStream(); }
void StreamPaneClient::SetStopped() { client_->SetState(CIPCamClientEx::kStateStopped); }
bool StreamPaneClient::SwitchStream(int index) { return client_->SwitchStream(index); }
void StreamPaneClient::SetListen(bool on) { client_->SetListen(on ? 1 : 0); }
std::string StreamPaneClient::Address() const { return client_->GetAddress(); }

void StreamPaneClient::HeldNotices::ShowMessage(const std::string& text) {
    {
        std::lock_guard g(mu_);
        // The check and the append share the lock with Release, so each message is either held and
        // later shown by Release, or forwarded directly. Forwarding happens outside the lock.
        if (holding_) {
            held_.push_back(text);
            return;
        }
    }
    if (to_) to_->ShowMessage(text);
}

// Stream loss is never held: it reaches the wall at once, even before Release.
void StreamPaneClient::HeldNotices::PostStreamLost(int pane) {
    if (to_) to_->PostStreamLost(pane);
}

void StreamPaneClient::HeldNotices::Release() {
    std::vector<std::string> held;
    {
        std::lock_guard g(mu_);
        holding_ = false;
        // The swap empties held_ under the lock, and the messages are shown afterwards in arrival
        // order without holding mu_. A second Release finds nothing to show.
        held.swap(held_);
    }
    if (to_)
        for (const auto& text : held) to_->ShowMessage(text);
}

PaneClientFactory MakeStreamPaneFactory(StreamPaneContext ctx) {
    // ctx is captured by value, so the renderer, notices, audio and lock it points to must outlive
    // every client the factory makes.
    return [ctx](const std::string& ip, int pane) -> std::unique_ptr<PaneClient> {
        return std::make_unique<StreamPaneClient>(ctx, ip, pane);
    };
}

}  // namespace lp
