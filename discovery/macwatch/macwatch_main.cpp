// lanprobe-macwatch: reads the Ethernet frames of discovery replies on the interfaces named on its
// command line and writes one report per frame (interface, source IP, MAC, payload key) to stdout.
// It is the only part of the tool that needs CAP_NET_RAW; it gives up every capability once its
// sockets are open, and ends when stdin reaches end of file (its parent closed the pipe or ended).
//   lanprobe-macwatch IFNAME...
#include "discovery/macwatch/reply_frame.h"

#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kPort = 5250;

// "udp dst port 5250", unfragmented, untagged IPv4 (the parser checks every frame again).
std::vector<sock_filter> PortFilter() {
    return {
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 12),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP, 0, 8),
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 23),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_UDP, 0, 6),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 20),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, 0x1FFF, 4, 0),
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 14),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 16),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kPort, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0x40000),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
}

int OpenInterface(const char* name, unsigned index, std::string& error) {
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_IP));
    if (fd < 0) {
        error = std::string("packet socket: ") + std::strerror(errno) + " (needs CAP_NET_RAW)";
        return -1;
    }
    auto filter = PortFilter();
    sock_fprog prog{static_cast<unsigned short>(filter.size()), filter.data()};
    const int buffer = 4 << 20;
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_IP);
    at.sll_ifindex = static_cast<int>(index);
    if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &prog, sizeof prog) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        error = std::string(name) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

void DropCapabilities() {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ::syscall(SYS_capset, &head, data);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
}

bool WriteAll(const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(STDOUT_FILENO, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lanprobe-macwatch IFNAME...\n");
        return 2;
    }
    struct Watched {
        int fd;
        unsigned index;
    };
    std::vector<Watched> watched;
    for (int i = 1; i < argc; ++i) {
        const unsigned index = std::strlen(argv[i]) < IFNAMSIZ ? if_nametoindex(argv[i]) : 0;
        if (index == 0) {
            std::fprintf(stderr, "lanprobe-macwatch: no interface %s\n", argv[i]);
            return 1;
        }
        std::string error;
        const int fd = OpenInterface(argv[i], index, error);
        if (fd < 0) {
            std::fprintf(stderr, "lanprobe-macwatch: %s\n", error.c_str());
            return 1;
        }
        watched.push_back({fd, index});
    }
    DropCapabilities();

    lp::FrameReport ready;
    ready.frame.key.length = static_cast<uint16_t>(watched.size());
    if (!WriteAll(lp::EncodeFrameReport(ready).data(), lp::kFrameReportSize)) return 0;

    std::vector<pollfd> fds;
    fds.push_back({STDIN_FILENO, POLLIN, 0});
    for (const auto& w : watched) fds.push_back({w.fd, POLLIN, 0});
    std::vector<uint8_t> out;
    uint8_t frame[2048];
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds[0].revents) {  // the parent closed our stdin: done
            uint8_t b[64];
            if (::read(STDIN_FILENO, b, sizeof b) <= 0) return 0;
        }
        out.clear();
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            for (int n = 0; n < 256; ++n) {  // drain a burst, then look at the other interfaces
                sockaddr_ll from{};
                socklen_t len = sizeof from;
                const ssize_t got = ::recvfrom(fds[i].fd, frame, sizeof frame, MSG_TRUNC,
                                               reinterpret_cast<sockaddr*>(&from), &len);
                if (got < 0) break;
                // Our own sends, and interfaces without Ethernet headers (tunnels, PPP), are not replies' frames.
                if (from.sll_pkttype == PACKET_OUTGOING || from.sll_hatype != ARPHRD_ETHER ||
                    static_cast<size_t>(got) > sizeof frame)
                    continue;
                auto parsed = lp::ParseReplyFrame(std::span<const uint8_t>(frame, static_cast<size_t>(got)), kPort);
                if (!parsed) continue;
                const auto report = lp::EncodeFrameReport({watched[i - 1].index, *parsed});
                out.insert(out.end(), report.begin(), report.end());
            }
        }
        if (!out.empty() && !WriteAll(out.data(), out.size())) return 0;
    }
}
