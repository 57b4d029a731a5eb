// The neighbour-table resolver on the namespace network, against a peer whose first ARP answer is
// lost: the camera's own kernel answers no ARP, and a packet socket in its namespace answers every
// request for its address but the first. The resolver must still learn its MAC, through the one
// repeated request, while a well-behaved neighbour is answered at once.
#include "platform/arp.h"
#include "tests/net/testnet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

namespace lp::testnet {
namespace {

constexpr MacAddress kLossyMac{0x02, 0, 0, 0, 0x01, 0x02};

// Answers ARP requests for ip on eth0 of the namespace it was made in, except the first `ignore`.
class ArpResponder {
public:
    ArpResponder(const std::string& netns, const std::string& ip, MacAddress mac, int ignore)
        : mac_(mac), ignore_(ignore) {
        inet_pton(AF_INET, ip.c_str(), ip_.data());
        RunInNamespace(netns, [&] {
            fd_ = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ARP));
            sockaddr_ll at{};
            at.sll_family = AF_PACKET;
            at.sll_protocol = htons(ETH_P_ARP);
            at.sll_ifindex = static_cast<int>(if_nametoindex("eth0"));
            if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
                ::close(fd_);
                fd_ = -1;
            }
        });
        if (fd_ >= 0) thread_ = std::thread([this] { Run(); });
    }
    ~ArpResponder() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    int requests() const { return requests_; }

private:
    void Run() {
        std::array<uint8_t, 1514> f{};
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(fd_, f.data(), f.size(), 0);
            // Ethernet header, then an IPv4-over-Ethernet ARP request whose target is our address.
            if (n < 42 || f[20] != 0 || f[21] != 1 || std::memcmp(&f[38], ip_.data(), 4) != 0) continue;
            if (++requests_ <= ignore_) continue;
            std::array<uint8_t, 42> r{};
            std::memcpy(&r[0], &f[6], 6);          // to the asker
            std::memcpy(&r[6], mac_.data(), 6);
            r[12] = 0x08, r[13] = 0x06;            // ARP
            std::memcpy(&r[14], &f[14], 6);        // hardware and protocol types and sizes
            r[20] = 0, r[21] = 2;                  // reply
            std::memcpy(&r[22], mac_.data(), 6);   // sender: us
            std::memcpy(&r[28], ip_.data(), 4);
            std::memcpy(&r[32], &f[22], 10);       // target: the asker's MAC and address
            ::send(fd_, r.data(), r.size(), 0);
        }
    }

    MacAddress mac_;
    std::array<uint8_t, 4> ip_{};
    const int ignore_;
    int fd_ = -1;
    std::atomic<int> requests_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(NeighbourResolverTest, ALostArpAnswerIsAskedForAgainOnce) {
    std::string why;
    if (!NetLab::Available(&why)) GTEST_SKIP() << why;
    NetLab lab({{"pc", {{"addresses", {"192.168.1.10/24"}}}},
                {"cameras", {{{"id", "c01"}, {"ip", "192.168.1.57"}, {"mac", "02:00:00:00:01:01"}},
                             {{"id", "c02"}, {"ip", "192.168.1.58"}, {"mac", "02:00:00:00:01:02"}}}}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    ASSERT_EQ(lab.RunInCamera("c02", {"sysctl", "-qw", "net.ipv4.conf.all.arp_ignore=8"}).status, 0);
    ArpResponder lossy(lab.camera_netns("c02"), "192.168.1.58", kLossyMac, 1);
    ASSERT_TRUE(lossy.ok());

    NeighbourResolver resolver;
    std::promise<std::optional<MacAddress>> plain, lost;
    // The resolver's thread starts with the first request, inside the PC's namespace.
    ASSERT_TRUE(RunInNamespace(lab.pc_netns(), [&] {
        resolver.Resolve("192.168.1.58", [&](std::optional<MacAddress> m) { lost.set_value(m); });
        resolver.Resolve("192.168.1.57", [&](std::optional<MacAddress> m) { plain.set_value(m); });
    }));
    auto plain_mac = plain.get_future(), lost_mac = lost.get_future();
    ASSERT_EQ(plain_mac.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(lost_mac.wait_for(5s), std::future_status::ready);
    const auto a = plain_mac.get(), b = lost_mac.get();
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(FormatMac(*a), "02:00:00:00:01:01");
    ASSERT_TRUE(b.has_value()) << "the repeated request was not waited for (" << lossy.requests() << " requests seen)";
    EXPECT_EQ(FormatMac(*b), "02:00:00:00:01:02");
    EXPECT_EQ(lossy.requests(), 2);
}

}  // namespace
}  // namespace lp::testnet
