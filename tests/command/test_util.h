// Helpers shared by the command tests: hex text, and a scripted TCP peer on loopback that answers
// each request frame with whatever bytes a test wants, in as many pieces as it wants.
#pragma once

#include "command/command_frame.h"
#include "platform/tcp.h"

#include <arpa/inet.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lp::test {

// Spaces are removed first, then each pair of hex digits becomes one byte, so "00 0a" gives {0x00,
// 0x0a}. A lone digit left at the end is ignored.
inline std::vector<uint8_t> Bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    std::string h;
    for (char c : hex)
        if (c != ' ') h += c;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes two lowercase digits per byte with no separators, which is why the tests write expected
// hex in lowercase.
inline std::string Hex(std::span<const uint8_t> b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t x : b) {
        s += d[x >> 4];
        s += d[x & 15];
    }
    return s;
}

// What the peer does with one request: send these pieces (a short pause between them so they arrive
// in separate receives), then optionally close.
struct PeerAction {
    // Sent in order, with a 5 ms pause only between pieces, so a reader has to put a reply
    // together from several receives.
    std::vector<std::vector<uint8_t>> pieces;
    bool close_after = false;
};

// Serves one connection at a time on its own thread. Each request frame is read whole (the header,
// then the rest up to the header's length), recorded, and passed to the script with n counting
// frames from zero on each connection.
class ScriptedPeer {
public:
    using Script = std::function<PeerAction(int n, const std::vector<uint8_t>& request)>;

    // Listening on port 0 lets the system choose a free port, which port() reports. The thread
    // starts last, after the listener and port are set.
    explicit ScriptedPeer(Script script, const char* ip = "127.0.0.1") : script_(std::move(script)) {
        uint32_t addr = 0;
        TextToIpv4(ip, addr);
        listener_ = TcpListen(addr, 0);
        port_ = LocalPort(listener_);
        thread_ = std::thread([this] { Run(); });
    }
    // Setting stop_ and shutting down the listener and the live connection wakes a blocked accept
    // or receive, so join can return.
    ~ScriptedPeer() {
        stop_ = true;
        listener_.Shutdown();
        {
            std::lock_guard lock(mu_);
            conn_.Shutdown();
        }
        thread_.join();
    }
    uint16_t port() const { return port_; }
    // Counts every connection accepted so far, so a test can see that a client reconnected.
    int accepted() const { return accepted_; }
    // Returns a copy under the lock, because the peer thread may be appending at the same moment.
    std::vector<std::vector<uint8_t>> requests() const {
        std::lock_guard lock(mu_);
        return requests_;
    }

private:
    // The accept is given a timeout, so the loop comes back regularly to check stop_.
    void Run() {
        while (!stop_) {
            Socket c = TcpAccept(listener_, 50);
            if (!c) continue;
            ++accepted_;
            {
                std::lock_guard lock(mu_);
                // Swapped in under the lock that the destructor also takes, so its Shutdown never
                // sees a half-replaced socket.
                conn_ = std::move(c);
            }
            Serve();
        }
    }
    // Any failed receive ends this connection and hands control back to Run to accept the next
    // one.
    void Serve() {
        for (int n = 0; !stop_; ++n) {
            uint8_t head[kFrameHeaderSize];
            if (RecvAll(conn_, head) != IoStatus::kOk) return;
            auto h = DecodeHeader(head);
            // The recorded request holds the header bytes as well as the body.
            std::vector<uint8_t> req(head, head + kFrameHeaderSize);
            // The header's length counts the header itself, so only the bytes after it are still
            // to be read.
            if (h->length > kFrameHeaderSize) {
                req.resize(h->length);
                if (RecvAll(conn_, std::span<uint8_t>(req).subspan(kFrameHeaderSize)) != IoStatus::kOk) return;
            }
            {
                std::lock_guard lock(mu_);
                requests_.push_back(req);
            }
            // The request is recorded before the script runs, so requests() already includes it
            // while the reply is being sent.
            PeerAction a = script_(n, req);
            for (size_t i = 0; i < a.pieces.size(); ++i) {
                if (i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                SendAll(conn_, a.pieces[i]);
            }
            if (a.close_after) {
                std::lock_guard lock(mu_);
                conn_.Close();
                return;
            }
        }
    }

    Script script_;
    Socket listener_;
    // Guards conn_ and requests_. It is mutable so that the const requests() can lock it.
    mutable std::mutex mu_;
    Socket conn_;
    std::vector<std::vector<uint8_t>> requests_;
    uint16_t port_ = 0;
    // Set by the destructor on the test's thread and read by the peer thread, so it must be
    // atomic.
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

}  // namespace lp::test
