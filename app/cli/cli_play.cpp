/*
 * Plays camera streams from the terminal through CIPCamClientEx into a CVideoRenderer and reports
 * counters once a second. play opens one stream in a single-pane layout and prints its caption,
 * size and codecs. It can feed audio to the device named by LP_ALSA_DEVICE and stops early when
 * the stream is reported lost. wall opens up to grid × grid streams into one renderer, each
 * optionally with its own play worker and receiving thread, and starts the workers only after all
 * logins. It ends with frame rates, CPU per frame, lag percentiles, first-picture times and
 * resident memory, and either command can save the picture as PNG.
 */
#include "app/cli/cli_play.h"

#include "media/codec/audio_objects.h"
#include "media/stream/stream_client.h"
#include "media/render/video_renderer.h"
#include "platform/clock.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace lp {

namespace {

// Used by ParseTarget when the target has no :PORT.
constexpr int kDefaultPort = 5505;

// Messages go to stderr at once (nobody presses OK here); lost streams are only recorded.
class CliNotices final : public StreamNotices {
public:
    explicit CliNotices(std::ostream& err) : err_(err) {}
    // Each message is written under mu_ as one whole line.
    void ShowMessage(const std::string& text) override {
        std::lock_guard lock(mu_);
        err_ << "message: " << text << "\n";
    }
    void PostStreamLost(int pane) override {
        // Panes outside 0 ... 63 are ignored, and a flag once set stays set.
        if (pane >= 0 && pane < 64) lost_[pane].store(true);
    }
    // Precondition: pane is in 0 ... 63.
    bool Lost(int pane) const { return lost_[pane].load(); }

private:
    std::mutex mu_;
    std::ostream& err_;
    // One flag per pane, atomic so that Lost reads it without taking mu_.
    std::atomic<bool> lost_[64] = {};
};

// Accepts only a whole decimal string within lo ... hi. An empty string, trailing characters or an
// out-of-range value gives false, though v may already have been written.
bool ParseInt(const std::string& s, long lo, long hi, long& v) {
    char* end = nullptr;
    v = std::strtol(s.c_str(), &end, 10);
    return !s.empty() && *end == 0 && v >= lo && v <= hi;
}

// "IP" or "IP:PORT".
bool ParseTarget(const std::string& s, std::string& host, int& port) {
    const size_t colon = s.rfind(':');
    host = s.substr(0, colon);
    port = kDefaultPort;
    if (colon != std::string::npos) {
        long p = 0;
        if (!ParseInt(s.substr(colon + 1), 1, 65534, p)) return false;
        port = static_cast<int>(p);
    }
    return !host.empty() && host.size() <= 63;
}

// User plus system CPU time of the whole process, in seconds.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// The process's peak resident size; getrusage reports ru_maxrss in KiB on Linux.
long PeakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Current resident size from /proc/self/statm, whose second field counts pages. Example: 5000
// pages of 4096 bytes give 20000 KiB. A failed read gives 0.
long RssKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Any codec byte that IsH265CodecByte does not accept is reported as H.264.
const char* CodecName(int byte) { return IsH265CodecByte(byte) ? "H.265" : "H.264"; }

// Plain G.711 is named mu-law or A-law by audioCodec; every other format is described as voice
// frames.
std::string AudioText(const StreamInfo& i) {
    char buf[96];
    if (i.audioFormat == kAudioFormatPlainG711)
        std::snprintf(buf, sizeof buf, "plain %s (format 63, codec %d)", i.audioCodec == kAudioCodecMuLaw ? "G711U" : "G711A",
                      i.audioCodec);
    else
        std::snprintf(buf, sizeof buf, "voice frames, G711A (format %d)", i.audioFormat);
    return buf;
}

// One wall pane. It holds the target text, the client once its stream opened, and the previous
// second's counters for the per-second differences.
struct Pane {
    std::string target;
    // --thread-per-pane: a play worker and a receiving thread for this pane alone; outlive the client.
    std::unique_ptr<PlayPool> own_pool;
    std::unique_ptr<StreamReceiver> own_receiver;
    // Declared after own_pool and own_receiver, so it is destroyed before them.
    std::unique_ptr<CIPCamClientEx> client;
    CIPCamClientEx::Counters last;
};

// A pane without a client never opened. One whose lost flag is set shows the client's end reason,
// and any other was still playing when counted.
std::string EndText(const Pane& p, const CliNotices& n, int pane) {
    if (!p.client) return "not started";
    if (n.Lost(pane)) return CIPCamClientEx::EndReasonText(p.client->LastEndReason());
    return "still playing";
}

}  // namespace

int RunPlayCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* usage = "usage: lanprobe-cli play IP[:PORT] [--stream 0|1] [--seconds N] [--snapshot FILE.png] [--listen]\n";
    std::string target, snapshot;
    long stream = 0, seconds = 5;
    bool listen = false;
    // Options that need a value are recognised only when a value follows; otherwise they fall
    // through and, starting with '-', are rejected. The single bare argument is the target.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has = i + 1 < args.size();
        if (a == "--stream" && has) {
            // return err << ..., 2 writes the message and returns 2 through the comma operator.
            if (!ParseInt(args[++i], 0, 1, stream)) return err << "play: --stream is 0 or 1\n", 2;
        } else if (a == "--seconds" && has) {
            if (!ParseInt(args[++i], 0, 86400, seconds)) return err << "play: --seconds needs 0 ... 86400\n", 2;
        } else if (a == "--snapshot" && has) {
            snapshot = args[++i];
        } else if (a == "--listen") {
            listen = true;
        } else if (a.empty() || a[0] == '-' || !target.empty()) {
            return err << "play: unexpected argument " << a << "\n" << usage, 2;
        } else {
            target = a;
        }
    }
    std::string host;
    int port = 0;
    if (target.empty() || !ParseTarget(target, host, port)) return err << usage, 2;

    // A single-pane layout at a fixed 704 x 576 size.
    CVideoRenderer renderer(nullptr, 704, 576);
    renderer.SetLetterbox(false);
    renderer.SetLayout(1);
    // A nonzero CreateSurfaces result ends with 1 before any connection is made.
    if (renderer.CreateSurfaces() != 0) return err << "play: Display Card not support this mode!\n", 1;
    CliNotices notices(err);
    std::unique_ptr<AudioObjects> audio;
    if (listen) {
        // Audio objects exist only with --listen. The device name comes from LP_ALSA_DEVICE, or
        // else default.
        const char* dev = std::getenv("LP_ALSA_DEVICE");
        audio = AudioObjects::Create(dev ? dev : "default");
    }
    // Pane 0, the chosen stream, user admin with an empty password.
    CIPCamClientEx client(&renderer, nullptr, host, port, 0, static_cast<int>(stream), "admin", "");
    client.SetNotifyWindow(&notices);
    client.SetAudio(audio.get());
    client.SetListen(listen ? 1 : 0);
    // The stream is closed even when opening failed, before returning 1.
    if (!client.OpenStream()) {
        client.CloseStream();
        err << "play: " << host << ": the stream could not be opened\n";
        return 1;
    }
    const StreamInfo info = client.Info();
    out << "caption: " << client.Caption() << "\n"
        << "size: " << info.width << "x" << info.height << "\n"
        << "video: " << CodecName(info.videoCodec) << " (codec byte " << info.videoCodec << ")\n"
        << "audio: " << AudioText(info) << (listen ? ", listening" : "") << "\n";
    // Workers start only after the stream info has been printed.
    client.StartWorkers();

    CIPCamClientEx::Counters last{};
    std::string ended = "--seconds elapsed";
    // Each line shows how much the counters grew over the last second. Example: packets at 300 and
    // then 560 prints 260. With --seconds 0 the loop does not run, and ended stays "--seconds
    // elapsed".
    for (long s = 1; s <= seconds; ++s) {
        SleepMs(1000);
        const auto c = client.Stats();
        out << "t=" << s << "s packets " << (c.packets - last.packets) << " video " << (c.videoPackets - last.videoPackets)
            << " audio " << (c.audioPackets - last.audioPackets) << " decoded " << (c.decoded - last.decoded)
            << " drawn " << (c.drawn - last.drawn) << "\n";
        last = c;
        if (notices.Lost(0)) {
            // What is already in the ring still plays; give it a moment before stopping.
            SleepMs(500);
            ended = CIPCamClientEx::EndReasonText(client.LastEndReason());
            break;
        }
    }
    // The client is set to stopped before CloseStream, and the totals are read after it has
    // closed.
    client.SetState(CIPCamClientEx::kStateStopped);
    client.CloseStream();
    const auto c = client.Stats();
    out << "total: packets " << c.packets << " decoded " << c.decoded << " drawn " << c.drawn << " audio played "
        << c.audioPlayed << "\n"
        << "ended: " << ended << "\n";
    if (!snapshot.empty()) {
        // A failed write exits with 1 after the totals were already printed.
        if (!renderer.SavePng(snapshot, 0)) return err << "play: cannot write " << snapshot << "\n", 1;
        out << "snapshot: " << snapshot << "\n";
    }
    // Success means at least one picture was drawn.
    return c.drawn > 0 ? 0 : 1;
}

int RunWallCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* usage =
        "usage: lanprobe-cli wall --grid K [--seconds N] [--snapshot FILE.png] [--size WxH] [--stream 0|1] [--packed] "
        "[--thread-per-pane] IP[:PORT]...\n";
    long grid = 0, seconds = 10, stream = 1;
    bool packed = false, thread_per_pane = false;
    int width = 1920, height = 1080;
    std::string snapshot;
    std::vector<std::string> targets;
    // Every bare argument is a camera target. --grid is required and must be 1 ... 8.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has = i + 1 < args.size();
        if (a == "--grid" && has) {
            if (!ParseInt(args[++i], 1, 8, grid)) return err << "wall: --grid is 1 ... 8\n", 2;
        } else if (a == "--seconds" && has) {
            if (!ParseInt(args[++i], 0, 86400, seconds)) return err << "wall: --seconds needs 0 ... 86400\n", 2;
        } else if (a == "--stream" && has) {
            if (!ParseInt(args[++i], 0, 1, stream)) return err << "wall: --stream is 0 or 1\n", 2;
        } else if (a == "--snapshot" && has) {
            snapshot = args[++i];
        } else if (a == "--packed") {
            packed = true;  // decode to YUY2 and scale that, for comparison
        } else if (a == "--thread-per-pane") {
            thread_per_pane = true;  // two threads of its own for every pane, for comparison
        } else if (a == "--size" && has) {
            // --size needs both numbers, each within 16 ... 8192; for example, 1280x720.
            if (std::sscanf(args[++i].c_str(), "%dx%d", &width, &height) != 2 || width < 16 || height < 16 ||
                width > 8192 || height > 8192)
                return err << "wall: --size is WxH\n", 2;
        } else if (a.empty() || a[0] == '-') {
            return err << "wall: unexpected argument " << a << "\n" << usage, 2;
        } else {
            targets.push_back(a);
        }
    }
    if (grid == 0 || targets.empty()) return err << usage, 2;
    // grid × grid panes take the targets in order. Example: --grid 3 holds at most 9 cameras.
    if (static_cast<long>(targets.size()) > grid * grid)
        return err << "wall: " << targets.size() << " cameras do not fit a " << grid << " x " << grid << " wall\n", 2;

    CVideoRenderer renderer(nullptr, width, height);
    renderer.SetLetterbox(false);
    renderer.SetKeepPictures(false);  // as the window's wall: scale straight from the decoder
    // Pane i of this layout receives targets[i].
    renderer.SetLayout(static_cast<int>(grid * grid));
    if (renderer.CreateSurfaces() != 0) return err << "wall: Display Card not support this mode!\n", 1;
    CliNotices notices(err);
    // cpu0 and play_all_ms are taken before any login, so open_cpu and the first-picture times
    // include the logins.
    const double cpu0 = CpuSeconds();
    const uint64_t play_all_ms = TickMs();  // as "全部播放": the logins, then every pane plays
    std::vector<Pane> panes(targets.size());
    int playing = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        std::string host;
        int port = 0;
        panes[i].target = targets[i];
        // A malformed target stops the whole command with 2, even after earlier panes have opened.
        if (!ParseTarget(targets[i], host, port)) return err << "wall: bad camera " << targets[i] << "\n", 2;
        auto c = std::make_unique<CIPCamClientEx>(&renderer, nullptr, host, port, static_cast<int>(i),
                                                  static_cast<int>(stream), "admin", "");
        c->SetNotifyWindow(&notices);
        c->SetPackedPictures(packed);
        // With --thread-per-pane, each client gets its own one-worker PlayPool and its own
        // StreamReceiver; otherwise neither is set here.
        if (thread_per_pane) {
            panes[i].own_pool = std::make_unique<PlayPool>(1);
            panes[i].own_receiver = std::make_unique<StreamReceiver>();
            c->SetPlayPool(panes[i].own_pool.get());
            c->SetReceiver(panes[i].own_receiver.get());
        }
        // A pane that fails to open is reported and left without a client, and the others still
        // play.
        if (!c->OpenStream()) {
            c->CloseStream();
            err << "wall: pane " << i << " " << targets[i] << ": the stream could not be opened\n";
            continue;
        }
        panes[i].client = std::move(c);
        ++playing;
    }
    const double open_cpu = CpuSeconds() - cpu0;
    // Workers start only once every pane has been opened.
    for (auto& p : panes)
        if (p.client) p.client->StartWorkers();
    out << "wall: " << grid << "x" << grid << " on " << width << "x" << height << ", " << playing << " of "
        << targets.size() << " cameras playing\n";

    const uint64_t t0 = TickMs();
    const double cpu_start = CpuSeconds();
    const uint64_t recv_ns0 = StreamReceiver::Shared().CpuNs();
    // Resident memory is sampled at second 10 (or the last second when the run is shorter), at the
    // halfway second and at the end, plus the highest after second 10. Example: --seconds 30
    // samples at 10, 15 and 30, and the highest over 11 ... 30.
    long rss_after_warmup = 0, rss_max_late = 0, rss_half = 0, rss_end = 0;
    for (long s = 1; s <= seconds; ++s) {
        SleepMs(1000);
        const long rss = RssKiB();
        if (s == std::min<long>(10, seconds)) rss_after_warmup = rss;
        if (s > 10) rss_max_late = std::max(rss_max_late, rss);
        if (s == seconds / 2) rss_half = rss;
        if (s == seconds) rss_end = rss;
        // lo starts at the largest value so the first pane sets it; with no playing pane it is
        // reset to 0 for printing.
        uint64_t packets = 0, decoded = 0, drawn = 0, lo = ~0ull, hi = 0;
        for (auto& p : panes) {
            if (!p.client) continue;
            const auto c = p.client->Stats();
            // Pictures this pane drew during this second, which feeds the per-pane min and max.
            const uint64_t d = c.drawn - p.last.drawn;
            packets += c.packets - p.last.packets;
            decoded += c.decoded - p.last.decoded;
            drawn += d;
            lo = std::min(lo, d), hi = std::max(hi, d);
            p.last = c;
        }
        if (playing == 0) lo = 0;
        int queued = 0;  // packets waiting in the rings now
        for (auto& p : panes)
            if (p.client) queued += p.client->Ring().Filled();
        out << "t=" << s << "s packets " << packets << " decoded " << decoded << " drawn " << drawn
            << " per pane min " << lo << " max " << hi << " queued " << queued << "\n";
    }
    // Measured wall time, not --seconds, so frame rates and CPU percentages use the real duration.
    const double wall_s = (TickMs() - t0) / 1000.0;
    const double cpu_s = CpuSeconds() - cpu_start;

    uint64_t drawn = 0, decode_ns = 0, draw_ns = 0;
    // Receive CPU is the shared receiver's increase over the run plus each own receiver's total.
    uint64_t recv_ns = StreamReceiver::Shared().CpuNs() - recv_ns0;
    for (const auto& p : panes)
        if (p.own_receiver) recv_ns += p.own_receiver->CpuNs();
    double min_fps = 1e9;
    out << "pane  camera              drawn/s  decoded  ended                 caption\n";
    for (size_t i = 0; i < panes.size(); ++i) {
        const Pane& p = panes[i];
        char line[256];
        if (!p.client) {
            std::snprintf(line, sizeof line, "%-5zu %-19s %7s  %7s  %-21s\n", i, p.target.c_str(), "-", "-", "not started");
            out << line;
            continue;
        }
        const auto c = p.client->Stats();
        // Frames per second over the measured run; min_fps keeps the slowest playing pane.
        const double fps = wall_s > 0 ? c.drawn / wall_s : 0;
        min_fps = std::min(min_fps, fps);
        drawn += c.drawn, decode_ns += c.decodeCpuNs, draw_ns += c.drawCpuNs;
        std::snprintf(line, sizeof line, "%-5zu %-19s %7.2f  %7llu  %-21s %s\n", i, p.target.c_str(), fps,
                      static_cast<unsigned long long>(c.decoded), EndText(p, notices, static_cast<int>(i)).c_str(),
                      p.client->Caption().c_str());
        out << line;
    }
    // Every client is set to stopped before any is closed.
    for (auto& p : panes)
        if (p.client) p.client->SetState(CIPCamClientEx::kStateStopped);
    for (auto& p : panes)
        if (p.client) p.client->CloseStream();

    // The summary needs at least one playing pane and a nonzero duration, since both are divisors.
    if (playing > 0 && wall_s > 0) {
        // At least 1, so the per-frame figures stay finite when nothing was drawn.
        const double frames = static_cast<double>(std::max<uint64_t>(drawn, 1));
        char buf[1024];
        // "other" is the process CPU left after decode, draw and receive, per frame. Example: 2 s
        // of CPU with 0.8 s decode, 0.4 s draw and 0.2 s receive over 1000 frames gives 2 ms per
        // frame and 0.6 ms other.
        std::snprintf(buf, sizeof buf,
                      "summary: streams %d seconds %.1f\n"
                      "fps per pane: mean %.2f min %.2f\n"
                      "cpu: total %.2f s = %.1f %% of one core; per stream %.1f %% of one core\n"
                      "cpu per frame: %.3f ms (decode %.3f, draw %.3f, receive thread %.3f, other %.3f)\n"
                      "open: %.2f s CPU for %d logins and decoder starts\n"
                      "peak rss: %.1f MiB, %.2f MiB per stream\n",
                      playing, wall_s, drawn / wall_s / playing, min_fps, cpu_s, 100.0 * cpu_s / wall_s,
                      100.0 * cpu_s / wall_s / playing, 1e3 * cpu_s / frames, decode_ns / 1e6 / frames,
                      draw_ns / 1e6 / frames, recv_ns / 1e6 / frames,
                      (1e9 * cpu_s - decode_ns - draw_ns - recv_ns) / 1e6 / frames, open_cpu, playing,
                      PeakRssKiB() / 1024.0, PeakRssKiB() / 1024.0 / playing);
        out << buf;
        // Time from the start of play-all to each pane's first picture.
        std::vector<double> first;
        // Panes whose FirstPictureTickMs is 0 are left out.
        for (const auto& p : panes)
            if (p.client && p.client->FirstPictureTickMs())
                first.push_back(static_cast<double>(p.client->FirstPictureTickMs() - play_all_ms));
        // Lag of every picture drawn (the camera's capture stamp to drawn), all panes together,
        // and the video packets dropped to catch up.
        std::vector<uint64_t> lag(LagHistogram::kBuckets, 0);
        uint64_t skipped = 0, lag_pictures = 0;
        int64_t worst_p99 = 0;
        for (const auto& p : panes) {
            if (!p.client) continue;
            const auto counts = p.client->LagCounts();
            // Histograms are summed bucket by bucket over the length both share, and worst_p99
            // keeps the highest single-pane p99.
            for (size_t b = 0; b < lag.size() && b < counts.size(); ++b) lag[b] += counts[b], lag_pictures += counts[b];
            worst_p99 = std::max(worst_p99, LagHistogram::Percentile(counts, 0.99));
            skipped += p.client->Stats().skipped;
        }
        std::snprintf(buf, sizeof buf,
                      "lag: p50 %lld p99 %lld p99.9 %lld ms (10 ms buckets, %llu pictures); worst pane's p99 %lld ms; "
                      "%llu video packets skipped to catch up\n",
                      static_cast<long long>(LagHistogram::Percentile(lag, 0.5)),
                      static_cast<long long>(LagHistogram::Percentile(lag, 0.99)),
                      static_cast<long long>(LagHistogram::Percentile(lag, 0.999)),
                      static_cast<unsigned long long>(lag_pictures), static_cast<long long>(worst_p99),
                      static_cast<unsigned long long>(skipped));
        out << buf;
        std::sort(first.begin(), first.end());
        // Picks by truncated rank: with 5 times, the median is index 2 and p90 is index 3 (0.9 × 4
        // = 3.6). With no times it gives 0.
        auto at = [&](double q) { return first.empty() ? 0.0 : first[static_cast<size_t>(q * (first.size() - 1))]; };
        std::snprintf(buf, sizeof buf,
                      "first picture after play-all: min %.0f median %.0f p90 %.0f max %.0f ms; %zu of %d panes\n"
                      "rss: after 10 s %.1f MiB, half-way %.1f MiB, at the end %.1f MiB, highest after 10 s %.1f MiB "
                      "(%+.1f MiB)\n",
                      at(0), at(0.5), at(0.9), at(1), first.size(), playing, rss_after_warmup / 1024.0,
                      rss_half / 1024.0, rss_end / 1024.0, rss_max_late / 1024.0, rss_max_late ? (rss_max_late - rss_after_warmup) / 1024.0 : 0.0);
        out << buf;
    }
    if (!snapshot.empty()) {
        // The snapshot is written after every stream has been closed.
        if (!renderer.SavePng(snapshot)) return err << "wall: cannot write " << snapshot << "\n", 1;
        out << "snapshot: " << snapshot << "\n";
    }
    // Success needs a playing pane and at least one picture drawn across all panes.
    return playing > 0 && drawn > 0 ? 0 : 1;
}

}  // namespace lp
