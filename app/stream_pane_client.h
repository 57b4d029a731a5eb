// A video-wall pane backed by a real stream client: the camera's sub stream on port 5505, user
// "admin" with an empty password, drawing into the wall's renderer. The messages of its open are
// held until the wall lets them through (in the order of the panes).
#pragma once

#include "app/video_wall.h"
#include "media/codec/decoder_lock.h"
#include "media/stream/stream_notices.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lp {

class CIPCamClientEx;
class StreamNotices;
struct AudioObjects;

struct StreamPaneContext {
    CVideoRenderer* renderer = nullptr;
    StreamNotices* notices = nullptr;
    AudioObjects* audio = nullptr;
    DecoderOpenLock* decoder_lock = nullptr;
};

class StreamPaneClient : public PaneClient {
public:
    static constexpr int kCommandPort = 5505;
    static constexpr int kSubStream = 1;

    StreamPaneClient(const StreamPaneContext& ctx, const std::string& ip, int pane);
    ~StreamPaneClient() override;

    bool Open() override;
    void ShowHeldMessages() override;
    void Abort() override;
    void Start() override;
    void Close() override;
    void SetStopped() override;
    bool SwitchStream(int index) override;
    void SetListen(bool on) override;
    std::string Address() const override;

private:
    // Passes the client's notices on, holding its messages until Release.
    class HeldNotices final : public StreamNotices {
    public:
        explicit HeldNotices(StreamNotices* to) : to_(to) {}
        void ShowMessage(const std::string& text) override;
        void PostStreamLost(int pane) override;
        void Release();  // shows what was held; later messages go straight on

    private:
        StreamNotices* const to_;
        std::mutex mu_;
        bool holding_ = true;
        std::vector<std::string> held_;
    };

    HeldNotices notices_;
    std::unique_ptr<CIPCamClientEx> client_;
};

// The factory a VideoWall uses for real cameras.
PaneClientFactory MakeStreamPaneFactory(StreamPaneContext ctx);

}  // namespace lp
