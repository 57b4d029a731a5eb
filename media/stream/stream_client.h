// CIPCamClientEx: one camera's live stream in one pane. It logs in on the camera's command port,
// asks for the main or sub stream on the next port, and runs two jobs: the receive job reads media
// packets into a FrameRing, the play job decodes video through a CDecoder and draws the decoder's
// planar picture with the CVideoRenderer (and an optional mirror renderer), paced by the camera's
// time stamps, and plays the audio through the application's audio objects while the operator
// listens to this camera. Neither has a thread of its own: the receive job is an entry of the
// StreamReceiver (one thread waiting on every client's data socket), the play job runs its steps
// on a PlayPool (one worker per core). A packet published into an empty ring wakes the play job; a
// slot freed in a full ring resumes the receive job.
//
// Owner's order: construct; SetNotifyWindow; OpenStream (false: CloseStream and delete); StartWorkers;
// SetListen / SwitchStream while playing; SetState(0) (optional), CloseStream, delete.
// The reboot operation only constructs (no renderer) and calls RebootCamera.
//
// Threads: OpenStream, SwitchStream, Reopen, CloseStream and the setters run on the owner's thread;
// the receive job and the play job are the only others. A lost stream is reported through
// StreamNotices::PostStreamLost, which only queues, so a worker never waits for its owner.
#pragma once

#include "media/codec/decoder.h"
#include "media/codec/decoder_lock.h"
#include "media/stream/play_pool.h"
#include "media/stream/stream_lag.h"
#include "media/stream/stream_receiver.h"
#include "media/stream/stream_notices.h"
#include "media/stream/stream_ring.h"
#include "media/stream/stream_wire.h"
#include "platform/socket.h"
#include "platform/tcp.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace lp {

class CVideoRenderer;
struct AudioObjects;

class CIPCamClientEx {
public:
    static constexpr int kStateStopped = 0;
    static constexpr int kStateRunning = 2;
    static constexpr int kStateCreated = 5;
    static constexpr int kConnectWaitMs = 4000;
    static constexpr int kDataTimeoutMs = 4000;
    static constexpr int kDataBufferBytes = 65535;
    static constexpr int kLoginReplyWaitMs = 5000;

    // Texts shown to the operator.
    static constexpr const char* kLoginRejectedText = "Control failed";
    static constexpr const char* kDecoderInitText = "Error:if( !m_pDec->InitDecode( m_dwWidth, m_dwHeigth ))";
    static constexpr const char* kConnectFailedFormat = "摄像机 %s 连接失败!";
    static constexpr const char* kStreamInfoFailedFormat = "摄像机 %s 获取图像参数失败!";
    static constexpr const char* kDecoderFailedFormat = "摄像机 %s 初始化解码播放失败！";
    static constexpr const char* kListenLabel = "监听";

    // Why the receive worker ended on its own.
    enum class EndReason { kNone, kClosedByCamera, kReceiveError, kTimeout, kOversize };
    static const char* EndReasonText(EndReason r);

    struct Counters {
        uint64_t bytes = 0;           // received on the data connection
        uint64_t packets = 0;         // media packets completed in the ring
        uint64_t videoPackets = 0;    // taken by the play worker
        uint64_t audioPackets = 0;    // taken by the play worker (played or not)
        uint64_t audioPlayed = 0;     // handed to the audio objects
        uint64_t decoded = 0;         // pictures out of the decoder
        uint64_t drawn = 0;           // pictures handed to the renderer
        uint64_t decodeCpuNs = 0;     // play job's CPU time inside Decode
        uint64_t drawCpuNs = 0;       // play job's CPU time inside DrawPicture
        uint64_t skipped = 0;         // video packets dropped undecoded to catch up (stream_lag.h)
    };

    // address: dotted IPv4 or host name (at most 63 characters kept); user and password: at most 31.
    CIPCamClientEx(CVideoRenderer* renderer, CVideoRenderer* mirror, std::string_view address, int port,
                   int paneId, int streamIndex, std::string_view user, std::string_view password);
    virtual ~CIPCamClientEx();
    CIPCamClientEx(const CIPCamClientEx&) = delete;
    CIPCamClientEx& operator=(const CIPCamClientEx&) = delete;

    bool OpenStream();
    bool StartWorkers();
    // Stops both jobs (a step under way ends first: one read, or one picture decoded and drawn),
    // closes both connections and the decoder and empties the ring. Harmless when repeated or when
    // the jobs never started.
    bool CloseStream();
    // Any thread, never waits: an OpenStream or SwitchStream under way (or the next one) fails at
    // once and without a message (a connect still waiting for the camera's answer is cut short, and
    // a wait for its login reply or stream description ends); the workers do not start, and
    // running ones stop without a stream-lost notice. For a client that is no longer wanted; it is
    // then only closed.
    void Abort();
    // Close, log in, stream information, decoder, workers again; false at the first failing step,
    // without any message.
    bool Reopen();
    // One step of the play job: takes the oldest packet, plays it, and says when the next step is due.
    PlayPool::Next PlayStep();
    // One step of the receive job: takes what the data connection has now (never waits).
    StreamReceiver::Verdict ReceiveStep();
    bool SwitchStream(int streamIndex);

    void SetState(int state) { state_.store(state); }
    int GetState() const { return state_.load(); }
    int GetWidth() const { return info_.width; }
    int GetHeight() const { return info_.height; }
    void SetNotifyWindow(StreamNotices* notices) { notices_.store(notices); }
    CVideoRenderer* GetRenderer() const { return renderer_; }
    int GetPaneId() const { return paneId_; }
    const char* GetAddress() const { return address_.c_str(); }
    int GetPort() const { return controlPort_; }
    void SetMirrorRenderer(CVideoRenderer* mirror) { mirror_.store(mirror); }
    void EnableMirrorRenderer(int on) { mirrorEnabled_.store(on != 0); }
    void SetListen(int on) { listen_.store(on != 0); }
    // Off (the default): pictures go from the decoder to the renderer as planar 4:2:0, unpacked.
    // On: the decoder packs them to YUY2 first and the renderer scales that (the older path, kept
    // for comparison in the wall benchmark).
    void SetPackedPictures(bool on) { packedPictures_.store(on); }
    // TickMs() of the first picture decoded since StartWorkers; 0 while there is none.
    uint64_t FirstPictureTickMs() const { return firstPictureMs_.load(); }
    bool RebootCamera();

    void NotifyStreamLost();
    bool ConnectWithTimeout(Socket& socket, int port);
    // Time-outs and buffer sizes of the data connection; false (and the socket closed) when the
    // system refuses one.
    static bool ConfigureDataSocket(Socket& socket);
    bool Login();
    bool GetStreamInfo();
    bool InitDecoder();
    bool SetupPane();
    int ComputeFrameDelay(uint32_t timestamp);

    // Where the application's shared objects come from (the defaults: no audio, a lock of this
    // module shared by every client).
    void SetAudio(AudioObjects* audio) { audio_.store(audio); }
    void SetDecoderLock(DecoderOpenLock* lock) { decoderLock_ = lock; }

    int GetStreamIndex() const { return streamIndex_; }
    const std::string& Caption() const { return caption_; }
    const StreamInfo& Info() const { return info_; }
    Counters Stats() const;
    // Lag of the pictures drawn (camera's capture to drawn), since construction; and of the last one.
    std::vector<uint64_t> LagCounts() const { return lag_.Counts(); }
    int64_t LastLagMs() const { return lastLagMs_.load(std::memory_order_relaxed); }
    EndReason LastEndReason() const { return endReason_.load(); }
    bool WorkersRunning() const { return recvEntry_ != 0 || playJob_ != 0; }
    // Where the jobs run (defaults: PlayPool::Shared(), StreamReceiver::Shared()). Only while the
    // jobs are stopped.
    void SetPlayPool(PlayPool* pool) { pool_ = pool; }
    void SetReceiver(StreamReceiver* receiver) { receiver_ = receiver; }
    FrameRing& Ring() { return ring_; }

private:
    void ShowMessage(const std::string& text);
    void ShowAddressMessage(const char* format);
    // Decodes and draws; returns how long to wait before the next step (the pacing).
    uint32_t PlayVideo(const MediaPacketHeader& h, std::span<const uint8_t> payload);
    void WakePlay();
    void ResumeReceive();
    // Waits for the play side to free a slot unless it already has; true: go on receiving.
    bool SlotFreedMeanwhile();
    void PlayAudio(std::span<const uint8_t> payload);
    void EndStream(EndReason why);

    CVideoRenderer* const renderer_;
    std::atomic<CVideoRenderer*> mirror_;
    std::atomic<bool> mirrorEnabled_{false};
    std::string address_, user_, password_;
    const int controlPort_;
    const int dataPort_;
    const int paneId_;
    int streamIndex_;

    std::atomic<int> state_{kStateCreated};
    std::atomic<bool> running_{true};
    std::atomic<bool> listen_{false};
    std::atomic<bool> packedPictures_{false};
    std::atomic<uint64_t> firstPictureMs_{0};
    std::atomic<StreamNotices*> notices_{nullptr};
    std::atomic<AudioObjects*> audio_{nullptr};
    DecoderOpenLock* decoderLock_ = nullptr;
    bool quiet_ = false;  // Reopen shows no messages
    std::atomic<bool> aborted_{false};

    // Sets member to fresh under socketMu_; false (and closed) after Abort.
    bool Publish(Socket& member, Socket fresh);
    // Guards assigning and closing the sockets against Abort (the owner's thread alone uses them).
    std::mutex socketMu_;
    // Holds the socket of a connect under way, so Abort can cut it short.
    SocketInterrupt connectInterrupt_;
    Socket controlSock_, dataSock_;
    StreamInfo info_;
    std::string caption_;
    std::unique_ptr<CDecoder> decoder_;
    FrameRing ring_;

    // Play job's own.
    uint32_t lastTimestamp_ = 0;
    uint64_t lastShown_ = 0;
    bool pacing_ = false;  // the last step ended with a pacing wait: lastShown_ is taken after it
    LagClock lagClock_;
    bool skipping_ = false;  // dropping video until the next key frame
    // Set by the play job before it looks at an empty ring; the receive side wakes it when set.
    std::atomic<bool> playWaiting_{false};
    PlayPool* pool_ = nullptr;
    std::atomic<PlayPool::JobId> playJob_{0};

    // Receive job's own; the flag is set before it looks at a full ring, and the play side resumes
    // it when set.
    std::atomic<bool> receivePaused_{false};
    StreamReceiver* receiver_ = nullptr;
    // Read by the play job (to resume), written by the owner at start and close.
    std::atomic<StreamReceiver::Id> recvEntry_{0};

    std::atomic<EndReason> endReason_{EndReason::kNone};
    LagHistogram lag_;
    std::atomic<int64_t> lastLagMs_{0};
    struct AtomicCounters {
        std::atomic<uint64_t> bytes{0}, videoPackets{0}, audioPackets{0}, audioPlayed{0}, decoded{0}, drawn{0},
            decodeCpuNs{0}, drawCpuNs{0}, skipped{0};
    } stats_;
};

}  // namespace lp
