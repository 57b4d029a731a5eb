#include "media/stream/stream_client.h"

#include "media/codec/audio_objects.h"
#include "media/stream/stream_pacing.h"
#include "media/render/video_renderer.h"
#include "platform/clock.h"
#include "platform/tcp.h"

#include <sys/socket.h>
#include <time.h>

#include <chrono>
#include <cstdio>

namespace lp {

namespace {

constexpr size_t kAddressChars = 63;
constexpr size_t kCredentialChars = 31;
constexpr size_t kCaptionChars = 127;
// A play job waiting for a packet runs anyway after this long (a wake-up is never expected to be
// missed; this only bounds the harm if one were).
constexpr auto kNoFrameFallback = std::chrono::milliseconds(100);

DecoderOpenLock& SharedDecoderLock() {
    static DecoderOpenLock lock;
    return lock;
}

uint64_t ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

std::string Cut(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

}  // namespace

const char* CIPCamClientEx::EndReasonText(EndReason r) {
    switch (r) {
        case EndReason::kNone: return "none";
        case EndReason::kClosedByCamera: return "connection closed by the camera";
        case EndReason::kReceiveError: return "receive error";
        case EndReason::kTimeout: return "no data for 4 s";
        case EndReason::kOversize: return "packet larger than 1 MiB";
    }
    return "?";
}

CIPCamClientEx::CIPCamClientEx(CVideoRenderer* renderer, CVideoRenderer* mirror, std::string_view address, int port,
                               int paneId, int streamIndex, std::string_view user, std::string_view password)
    : renderer_(renderer),
      mirror_(mirror),
      address_(Cut(address, kAddressChars)),
      user_(Cut(user, kCredentialChars)),
      password_(Cut(password, kCredentialChars)),
      controlPort_(port),
      dataPort_(port + 1),
      paneId_(paneId),
      streamIndex_(streamIndex) {}

CIPCamClientEx::~CIPCamClientEx() { CloseStream(); }

void CIPCamClientEx::ShowMessage(const std::string& text) {
    if (quiet_ || aborted_.load()) return;
    if (StreamNotices* n = notices_.load()) n->ShowMessage(text);
}

void CIPCamClientEx::ShowAddressMessage(const char* format) {
    char buf[240];
    std::snprintf(buf, sizeof buf, format, address_.c_str());
    ShowMessage(buf);
}

void CIPCamClientEx::NotifyStreamLost() {
    if (StreamNotices* n = notices_.load()) n->PostStreamLost(paneId_);
}

bool CIPCamClientEx::ConnectWithTimeout(Socket& socket, int port) {
    socket.Close();
    uint32_t addr = 0;
    if (port <= 0 || port > 65535 || !ResolveIpv4(address_, addr)) return false;
    socket = TcpConnect(addr, static_cast<uint16_t>(port), kConnectWaitMs, &connectInterrupt_);
    return socket.valid();
}

bool CIPCamClientEx::Publish(Socket& member, Socket fresh) {
    std::lock_guard g(socketMu_);
    member = std::move(fresh);
    if (aborted_.load()) member.Close();
    return member.valid();
}

void CIPCamClientEx::Abort() {
    {
        std::lock_guard g(socketMu_);
        aborted_.store(true);
        running_.store(false);  // a stream that started meanwhile ends without a stream-lost notice
        controlSock_.Shutdown();
        dataSock_.Shutdown();
    }
    // A camera that never answers the connect (its SYNs go nowhere) would hold it for kConnectWaitMs.
    connectInterrupt_.Interrupt();
}

bool CIPCamClientEx::Login() {
    // Each socket is made here and published under the lock Abort takes, so Abort either finds it
    // (and shuts it, which ends a wait for the camera) or the socket is closed before it is used.
    Socket control;
    if (!ConnectWithTimeout(control, controlPort_) || !Publish(controlSock_, std::move(control))) return false;
    const auto frame = EncodeStreamLogin(user_, password_);
    if (SendAll(controlSock_, frame) != IoStatus::kOk) return false;

    // The reply may come in pieces; only byte 8 matters. A reply too short to carry it, or a camera
    // that closes the connection without one, has not accepted the login.
    // Without its time-outs a receive could wait for ever on a silent camera: a socket that refuses
    // them is not used.
    if (!controlSock_.SetSendTimeout(kDataTimeoutMs) || !controlSock_.SetRecvTimeout(kLoginReplyWaitMs)) return false;
    uint8_t reply[kLoginReplyMaxBytes] = {};
    size_t got = 0;
    while (got <= kLoginReplyAcceptByte) {
        size_t n = 0;
        const IoStatus st = RecvSome(controlSock_, std::span(reply).subspan(got), n);
        if (st == IoStatus::kClosed) break;
        if (st != IoStatus::kOk) return false;
        got += n;
    }
    if (got <= kLoginReplyAcceptByte || reply[kLoginReplyAcceptByte] == 0) {
        ShowMessage(kLoginRejectedText);
        return false;
    }

    Socket data;
    if (!ConnectWithTimeout(data, dataPort_) || !ConfigureDataSocket(data)) return false;
    return Publish(dataSock_, std::move(data));
}

bool CIPCamClientEx::ConfigureDataSocket(Socket& s) {
    // The receive time-out is what ends a stream whose camera went silent (no data for 4 s), and
    // the buffer sizes are the stream's flow control: a socket that refuses any of them is closed.
    const int buf = kDataBufferBytes;
    const bool ok = s.SetSendTimeout(kDataTimeoutMs) && s.SetRecvTimeout(kDataTimeoutMs) &&
                    ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf) == 0 &&
                    ::setsockopt(s.fd(), SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf) == 0;
    if (!ok) s.Close();
    return ok;
}

bool CIPCamClientEx::GetStreamInfo() {
    if (!dataSock_) return false;
    const auto request = EncodeStreamInfoRequest(static_cast<uint8_t>(streamIndex_));
    if (SendAll(dataSock_, request) != IoStatus::kOk) return false;
    std::array<uint8_t, kStreamInfoReplyBytes> reply{};
    if (RecvAll(dataSock_, reply) != IoStatus::kOk) return false;
    info_ = DecodeStreamInfo(reply);
    return true;
}

bool CIPCamClientEx::InitDecoder() {
    decoder_.reset();
    decoder_ = CreateDecoder(info_.videoCodec, decoderLock_ ? *decoderLock_ : SharedDecoderLock());
    if (!decoder_ || !decoder_->Init(info_.width, info_.height)) {
        decoder_.reset();
        ShowMessage(kDecoderInitText);
        return false;
    }
    if (!SetupPane()) return false;
    caption_ = FormatStreamCaption(address_, streamIndex_, info_).substr(0, kCaptionChars);
    return true;
}

bool CIPCamClientEx::SetupPane() {
    if (!renderer_) return false;
    renderer_->SetPaneSize(info_.width, info_.height, paneId_);
    renderer_->RecreatePane(paneId_);
    return true;
}

bool CIPCamClientEx::OpenStream() {
    if (!renderer_) return false;
    if (!Login()) {
        ShowAddressMessage(kConnectFailedFormat);
        return false;
    }
    if (!GetStreamInfo()) {
        ShowAddressMessage(kStreamInfoFailedFormat);
        return false;
    }
    if (!InitDecoder()) {
        ShowAddressMessage(kDecoderFailedFormat);
        return false;
    }
    return true;
}

bool CIPCamClientEx::StartWorkers() {
    if (WorkersRunning()) return true;
    endReason_.store(EndReason::kNone);
    lastTimestamp_ = 0;
    lastShown_ = 0;
    pacing_ = false;
    lagClock_.Reset();
    skipping_ = false;
    playWaiting_.store(false);
    receivePaused_.store(false);
    firstPictureMs_.store(0);
    {
        std::lock_guard g(socketMu_);
        if (aborted_.load()) return false;
        state_.store(kStateRunning);
        running_.store(true);
    }
    ring_.SetOnPublished([this] { WakePlay(); });
    ring_.SetOnReleased([this] { ResumeReceive(); });
    if (!pool_) pool_ = &PlayPool::Shared();
    if (!receiver_) receiver_ = &StreamReceiver::Shared();
    const StreamReceiver::Id entry = receiver_->Add(
        dataSock_.fd(), std::chrono::milliseconds(kDataTimeoutMs), [this] { return ReceiveStep(); },
        [this] { EndStream(EndReason::kTimeout); });
    recvEntry_.store(entry);
    if (entry == 0) {
        running_.store(false);
        state_.store(kStateStopped);
        return false;
    }
    playJob_.store(pool_->Add([this] { return PlayStep(); }));
    return true;
}

void CIPCamClientEx::WakePlay() {
    if (playWaiting_.exchange(false)) pool_->Wake(playJob_.load());
}

void CIPCamClientEx::ResumeReceive() {
    if (!receivePaused_.exchange(false)) return;
    // 0 once the owner closed: nothing to resume.
    if (const StreamReceiver::Id entry = recvEntry_.load()) receiver_->Resume(entry);
}

bool CIPCamClientEx::CloseStream() {
    running_.store(false);
    state_.store(kStateStopped);
    // No step of either job runs after these.
    if (const StreamReceiver::Id entry = recvEntry_.exchange(0)) receiver_->Remove(entry);
    if (const PlayPool::JobId job = playJob_.exchange(0)) pool_->Remove(job);

    {
        std::lock_guard g(socketMu_);
        dataSock_.Close();
        controlSock_.Close();
    }
    decoder_.reset();
    ring_.Reset();
    return true;
}

bool CIPCamClientEx::Reopen() {
    CloseStream();
    quiet_ = true;
    const bool ok = Login() && GetStreamInfo() && InitDecoder();
    quiet_ = false;
    if (!ok) return false;
    return StartWorkers();
}

bool CIPCamClientEx::SwitchStream(int streamIndex) {
    CloseStream();
    streamIndex_ = streamIndex;
    if (!OpenStream()) return false;
    return StartWorkers();
}

bool CIPCamClientEx::RebootCamera() {
    {
        std::lock_guard g(socketMu_);
        controlSock_.Close();
    }
    Socket s;
    if (!ConnectWithTimeout(s, controlPort_)) return false;
    return SendAll(s, RebootFrame()) == IoStatus::kOk;
}

void CIPCamClientEx::EndStream(EndReason why) {
    // A close by the owner also ends the receive; that is no lost stream.
    if (!running_.load()) return;
    endReason_.store(why);
    NotifyStreamLost();
}

bool CIPCamClientEx::SlotFreedMeanwhile() {
    // Announced before the ring is looked at, so a slot freed in between resumes this job.
    receivePaused_.store(true);
    if (ring_.Filled() >= FrameRing::kSlots) return false;
    // A slot is free: go on, unless the play side has already taken the flag (its resume is on the
    // way and will run this step again).
    return receivePaused_.exchange(false);
}

StreamReceiver::Verdict CIPCamClientEx::ReceiveStep() {
    using V = StreamReceiver::Verdict;
    for (;;) {
        if (!running_.load()) return V::kDone;
        FrameRing::Outcome o = FrameRing::Outcome::kOk;
        if (ring_.Pending() || ring_.Filled() >= FrameRing::kSlots) {
            if (!SlotFreedMeanwhile()) return V::kPaused;
            o = ring_.ResumePending();
        } else {
            size_t n = 0;
            const IoStatus st = RecvNow(dataSock_, ring_.FreeSpace(), n);
            if (st == IoStatus::kTimeout) return V::kMore;  // nothing there after all
            if (st != IoStatus::kOk || n == 0) {
                EndStream(st == IoStatus::kClosed ? EndReason::kClosedByCamera : EndReason::kReceiveError);
                return V::kDone;
            }
            stats_.bytes.fetch_add(n, std::memory_order_relaxed);
            o = ring_.OnDataReceivedNoWait(n);
        }
        if (o == FrameRing::Outcome::kOversize) {
            EndStream(EndReason::kOversize);
            return V::kDone;
        }
        // kFull: the loop waits for a slot; kOk after a read: the receiver calls again when more
        // bytes are there.
        if (o == FrameRing::Outcome::kOk && !ring_.Pending()) return V::kMore;
    }
}

int CIPCamClientEx::ComputeFrameDelay(uint32_t timestamp) {
    int filled;
    {
        std::lock_guard lock(ring_.Lock());
        filled = ring_.Filled();
    }
    return lp::ComputeFrameDelay(timestamp, lastTimestamp_, filled);
}

PlayPool::Next CIPCamClientEx::PlayStep() {
    const int state = state_.load();
    if (!running_.load() || state == kStateStopped || state == kStateCreated) return PlayPool::Next::Done();
    const auto now = PlayPool::Clock::now();
    if (pacing_) {
        // The interval of the last picture is over: the next one is measured from here.
        lastShown_ = TickMs();
        pacing_ = false;
    }
    // Announced before the ring is looked at, so a packet published in between wakes this job.
    playWaiting_.store(true);
    if (ring_.Filled() == 0) return PlayPool::Next::WhenWoken(now + kNoFrameFallback);
    playWaiting_.store(false);

    const std::span<const uint8_t> frame = ring_.PeekFrame();
    const MediaPacketHeader h = DecodeMediaHeader(frame.first<kMediaHeaderBytes>());
    const std::span<const uint8_t> payload = frame.subspan(kMediaHeaderBytes);
    uint32_t wait = 0;
    if (h.IsVideo()) {
        stats_.videoPackets.fetch_add(1, std::memory_order_relaxed);
        // Behind the camera with pictures waiting: play on without pacing, and when far behind skip
        // to the next key frame (see stream_lag.h).
        const bool queued = ring_.Filled() > 1;
        const int64_t lag = lagClock_.Taken(h.timestamp, TickMs(), queued);
        const bool hevc = IsH265CodecByte(info_.videoCodec);
        if (skipping_ || (queued && lag > kSkipLagMs)) skipping_ = !IsKeyFrame(payload, hevc);
        if (skipping_) {
            stats_.skipped.fetch_add(1, std::memory_order_relaxed);
            lastTimestamp_ = h.timestamp;  // the next picture's interval counts from here
        } else {
            wait = PlayVideo(h, payload);
            if (queued && lag > kLateMs) wait = 0;
            pacing_ = true;
        }
    } else {
        stats_.audioPackets.fetch_add(1, std::memory_order_relaxed);
        if (listen_.load() && !skipping_) PlayAudio(payload);
    }
    ring_.ReleaseFrame();
    return PlayPool::Next::At(PlayPool::Clock::now() + std::chrono::milliseconds(wait));
}

uint32_t CIPCamClientEx::PlayVideo(const MediaPacketHeader& h, std::span<const uint8_t> payload) {
    const int delay = ComputeFrameDelay(h.timestamp);
    const uint8_t* packed = nullptr;
    const PlanarPicture* planar = nullptr;
    const bool pack = packedPictures_.load();
    const uint64_t t0 = ThreadCpuNs();
    if (decoder_) {
        try {
            if (pack)
                decoder_->Decode(payload.data(), payload.size(), packed);
            else
                decoder_->DecodePlanar(payload.data(), payload.size(), planar);
        } catch (...) {
            packed = nullptr;  // this frame is lost, the next one decodes as usual
            planar = nullptr;
        }
    }
    const uint64_t t1 = ThreadCpuNs();
    stats_.decodeCpuNs.fetch_add(t1 - t0, std::memory_order_relaxed);
    if (packed || planar) {
        stats_.decoded.fetch_add(1, std::memory_order_relaxed);
        if (firstPictureMs_.load(std::memory_order_relaxed) == 0) firstPictureMs_.store(TickMs());
        const char* label = listen_.load() ? kListenLabel : nullptr;
        YuvPlanes planes;
        if (planar)
            planes = {planar->y, planar->u, planar->v, planar->yStride, planar->cStride, planar->width, planar->height};
        auto draw = [&](CVideoRenderer& r, int pane, const char* l) {
            if (planar)
                r.DrawPlanar(planes, pane, false, caption_.c_str(), l, false);
            else if (&r == renderer_)
                r.DrawPicture(packed, pane, false, caption_.c_str(), l, false);
            else
                r.DrawPicture(packed, info_.width, info_.height, pane, false, caption_.c_str(), l, false);
        };
        if (renderer_) {
            draw(*renderer_, paneId_, label);
            stats_.drawn.fetch_add(1, std::memory_order_relaxed);
            const int64_t lag = lagClock_.LagAt(TickMs());
            lag_.Add(lag);
            lastLagMs_.store(lag, std::memory_order_relaxed);
        }
        CVideoRenderer* mirror = mirror_.load();
        if (mirrorEnabled_.load() && mirror) draw(*mirror, 0, nullptr);
        stats_.drawCpuNs.fetch_add(ThreadCpuNs() - t1, std::memory_order_relaxed);
    }
    const uint64_t elapsed = TickMs() - lastShown_;
    return PacingSleepMs(delay, elapsed, ring_.Filled());
}

void CIPCamClientEx::PlayAudio(std::span<const uint8_t> payload) {
    AudioObjects* audio = audio_.load();
    if (!audio) return;
    if (info_.audioFormat == kAudioFormatPlainG711)
        audio->PlayG711Payload(payload, info_.audioCodec);
    else
        audio->PlayVoicePayload(payload);
    stats_.audioPlayed.fetch_add(1, std::memory_order_relaxed);
}

CIPCamClientEx::Counters CIPCamClientEx::Stats() const {
    Counters c;
    c.bytes = stats_.bytes.load();
    c.packets = ring_.Published();
    c.videoPackets = stats_.videoPackets.load();
    c.audioPackets = stats_.audioPackets.load();
    c.audioPlayed = stats_.audioPlayed.load();
    c.decoded = stats_.decoded.load();
    c.drawn = stats_.drawn.load();
    c.decodeCpuNs = stats_.decodeCpuNs.load();
    c.drawCpuNs = stats_.drawCpuNs.load();
    c.skipped = stats_.skipped.load();
    return c;
}

}  // namespace lp
