// A video-wall pane backed by a real stream client: the camera's sub stream on port 5505, user
// "admin" with an empty password, drawing into the wall's renderer.
#pragma once

#include "app/video_wall.h"
#include "media/codec/decoder_lock.h"

#include <memory>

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
    void Start() override;
    void Close() override;
    void SetStopped() override;
    bool SwitchStream(int index) override;
    void SetListen(bool on) override;
    std::string Address() const override;

private:
    std::unique_ptr<CIPCamClientEx> client_;
};

// The factory a VideoWall uses for real cameras.
PaneClientFactory MakeStreamPaneFactory(StreamPaneContext ctx);

}  // namespace lp
