// End to end on the namespace network: camsim's fleet answers multicast requests sent from the PC
// namespace with a plain group socket, and SetNetParams really moves a camera's address.
#include "discovery/messages.h"
#include "platform/multicast.h"
#include "platform/socket.h"
#include "tests/net/testnet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <map>

namespace lp::testnet {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

#define REQUIRE_NETLAB()                                 \
    do {                                                 \
        std::string why_;                                \
        if (!NetLab::Available(&why_)) GTEST_SKIP() << why_; \
    } while (0)

struct Reply {
    std::string src;
    Bytes bytes;
    Clock::time_point at;
};

// A plain socket on the PC side: member of the group on the PC's eth0, sending to the group from it.
class PcGroupSocket {
public:
    explicit PcGroupSocket(const NetLab& lab) {
        RunInNamespace(lab.pc_netns(), [&] {
            Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            s.SetReuseAddr(true);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(kDiscoveryPort);
            if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
            ip_mreqn m{};
            inet_pton(AF_INET, kDiscoveryGroup, &m.imr_multiaddr);
            m.imr_ifindex = static_cast<int>(if_nametoindex("eth0"));
            unsigned char loop = 0;
            if (::setsockopt(s.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0 ||
                ::setsockopt(s.fd(), IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m) != 0 ||
                ::setsockopt(s.fd(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0)
                return;
            sock_ = std::move(s);
        });
    }
    bool ok() const { return sock_.valid(); }

    Clock::time_point Send(const Bytes& m) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kDiscoveryPort);
        inet_pton(AF_INET, kDiscoveryGroup, &to.sin_addr);
        EXPECT_EQ(::sendto(sock_.fd(), m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(m.size()));
        return Clock::now();
    }

    // Receives until done(replies) holds or the time is up.
    std::vector<Reply> Collect(const std::function<bool(const std::vector<Reply>&)>& done,
                               std::chrono::milliseconds timeout = 5s) {
        std::vector<Reply> got;
        auto deadline = Clock::now() + timeout;
        while (!done(got)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{sock_.fd(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            uint8_t buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = ::recvfrom(sock_.fd(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) continue;
            if (n > 0 && buf[0] == static_cast<uint8_t>(MsgCode::SearchRequest)) continue;  // our own
            char ip[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
            got.push_back({ip, Bytes(buf, buf + n), Clock::now()});
        }
        return got;
    }

    std::vector<Reply> CollectN(size_t n, std::chrono::milliseconds timeout = 5s) {
        return Collect([n](const auto& r) { return r.size() >= n; }, timeout);
    }

private:
    Socket sock_;
};

// "src code type name" for search and model-variant replies, sorted.
std::vector<std::string> Summary(const std::vector<Reply>& replies) {
    std::vector<std::string> out;
    for (const auto& r : replies) {
        Datagram d(r.bytes);
        std::string s = r.src + " " + std::to_string(d.header().code);
        if (d.header().code == static_cast<uint8_t>(MsgCode::SearchReply)) {
            SearchReplyInfo info = DecodeSearchReply(d);
            s += " " + std::to_string(info.type) + " " + info.name;
        } else if (d.header().code == static_cast<uint8_t>(MsgCode::ModelVariantReply)) {
            s += " " + std::to_string(DecodeModelVariantReply(d));
        }
        out.push_back(s);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(NetLabTest, RunInPcRunsInsideThePcNamespaceAndIsBounded) {
    REQUIRE_NETLAB();
    NetLab lab({{"pc", {{"addresses", {"192.168.1.10/24", "192.168.1.11/24"}}}},
                {"cameras", {{{"id", "c1"}, {"ip", "192.168.1.10"}, {"mac", "02:00:00:00:00:01"}},
                             {{"id", "c2"}, {"ip", "192.168.1.10"}, {"mac", "02:00:00:00:00:01"}}}}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    RunResult r = lab.RunInPc({"ip", "-4", "-o", "addr", "show"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("eth0    inet 192.168.1.10/24"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("eth1    inet 192.168.1.11/24"), std::string::npos) << r.out;
    // Duplicate IP and MAC are allowed, as on a real line.
    r = lab.RunInCamera("c2", {"ip", "-o", "link", "show", "eth0"});
    EXPECT_NE(r.out.find("02:00:00:00:00:01"), std::string::npos) << r.out;
    r = lab.RunInCamera("c2", {"cat", "/proc/sys/net/ipv4/conf/eth0/accept_local", "/proc/sys/net/ipv4/conf/all/rp_filter"});
    EXPECT_EQ(r.out, "1\n0\n");

    auto start = Clock::now();
    r = lab.RunInPc({"sleep", "30"}, 300ms);
    EXPECT_TRUE(r.timed_out);
    EXPECT_LT(Clock::now() - start, 10s);
}

// The PC's group socket on a real interface: a receive buffer for a large fleet (or a warning that
// names the fix), and a datagram longer than any message is dropped whole instead of read cut short.
TEST(DiscoveryE2ETest, GroupSocketBufferAndOversizedDatagrams) {
    REQUIRE_NETLAB();
    NetLab lab({{"pc", {{"addresses", {"192.168.1.10/24"}}}},
                {"cameras", {{{"id", "c1"}, {"ip", "192.168.1.57"}, {"mac", "02:00:00:00:00:01"}}}}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    std::vector<std::string> got;
    int granted = 0;
    std::string error;
    ASSERT_TRUE(RunInNamespace(lab.pc_netns(), [&] {
        auto locals = LocalIpv4Addresses();
        ASSERT_EQ(locals.size(), 1u);
        auto group = MulticastSocket::Open(locals[0], kDiscoveryGroup, kDiscoveryPort, &error, 2000);
        ASSERT_TRUE(group) << error;
        granted = group->receive_buffer();
        // A second member on the same interface that hears its own sends.
        Socket tx(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        ip_mreqn m{};
        m.imr_ifindex = locals[0].ifindex;
        unsigned char loop = 1;
        ASSERT_EQ(::setsockopt(tx.fd(), IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m), 0);
        ASSERT_EQ(::setsockopt(tx.fd(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kDiscoveryPort);
        inet_pton(AF_INET, kDiscoveryGroup, &to.sin_addr);
        // A valid search reply followed by 2000 bytes of rubbish: cut to the buffer it would look whole.
        Bytes oversized = EncodeSearchReply(81, "cut");
        oversized.resize(kMaxDatagram + 2000, 0xEE);
        const Bytes whole = EncodeSearchReply(81, "whole");
        for (const Bytes* b : std::initializer_list<const Bytes*>{&oversized, &whole})
            ASSERT_EQ(::sendto(tx.fd(), b->data(), b->size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                      static_cast<ssize_t>(b->size()));
        std::array<uint8_t, kMaxDatagram> buf;
        size_t n = 0;
        std::string from;
        while (group->Receive(buf, n, from) == MulticastSocket::RecvStatus::Ok)
            got.push_back(DecodeSearchReply(Datagram(std::span<const uint8_t>(buf.data(), n))).name);
    }));
    EXPECT_EQ(got, std::vector<std::string>{"whole"});

    const int rmem_max = std::stoi(lab.RunInPc({"cat", "/proc/sys/net/core/rmem_max"}).out);
    if (rmem_max >= kGroupReceiveBuffer) {
        EXPECT_GE(granted, kGroupReceiveBuffer);
    }
    // More than any kernel grants by default: the warning says how much was granted and how to fix it.
    const int huge = 1 << 30;
    const std::string w = ReceiveBufferWarning(huge, GrantedReceiveBuffer(huge));
    EXPECT_NE(w.find("sysctl -w net.core.rmem_max=1073741824"), std::string::npos) << w;
    EXPECT_EQ(ReceiveBufferWarning(kGroupReceiveBuffer, kGroupReceiveBuffer), "");
}

TEST(DiscoveryE2ETest, SearchFindsTheFleetAndSetNetParamsMovesACamera) {
    REQUIRE_NETLAB();
    NetLab lab({{"pc", {{"addresses", {"192.168.1.10/24"}}}},
                {"cameras",
                 {{{"id", "c01"}, {"ip", "192.168.1.57"}, {"mac", "02:00:00:00:01:01"}, {"type", 81},
                   {"name", "CAM1"}, {"token", 111}},
                  // At the PC's own address: only heard because of accept_local.
                  {{"id", "c02"}, {"ip", "192.168.1.10"}, {"mac", "02:00:00:00:01:02"}, {"type", 89},
                   {"model_variant", 1}, {"password", "pw"}},
                  {{"id", "c03"}, {"ip", "192.168.1.57"}, {"mac", "02:00:00:00:01:03"}, {"type", 100},
                   {"name", "PTZ"}, {"token", 333}}}}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();
    PcGroupSocket pc(lab);
    ASSERT_TRUE(pc.ok());

    pc.Send(EncodeSearchRequest());
    EXPECT_EQ(Summary(pc.CollectN(4)), (std::vector<std::string>{
                                           "192.168.1.10 100 89 IPCAM", "192.168.1.10 187 1",
                                           "192.168.1.57 100 100 PTZ", "192.168.1.57 100 81 CAM1"}));

    // Two cameras share .57: the token picks one.
    const uint16_t t57 = TargetOf("192.168.1.57");
    pc.Send(EncodeGetNetParams(t57, 333u));
    auto replies = pc.CollectN(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes.size(), 40u);
    NetParams p = DecodeNetParamsReply(Datagram(replies[0].bytes));
    EXPECT_EQ(p.ip, (std::array<uint8_t, 4>{192, 168, 1, 57}));
    EXPECT_EQ(p.command_port, 5505u);

    pc.Send(EncodeCredentialCheck(TargetOf("192.168.1.10"), "admin", "pw"));
    replies = pc.CollectN(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(DecodeCredentialReply(Datagram(replies[0].bytes)));

    p.ip = {192, 168, 1, 80};
    pc.Send(EncodeSetNetParams(t57, 111u, p));
    auto moved = sim.WaitForLog([](const nlohmann::json& j) {
        return j.value("event", "") == "set_netparams" && j.value("cam", "") == "c01";
    });
    ASSERT_FALSE(moved.is_null());
    EXPECT_TRUE(moved["moved"].get<bool>()) << moved.dump();
    RunResult addr = lab.RunInCamera("c01", {"ip", "-4", "-o", "addr", "show", "dev", "eth0"});
    EXPECT_NE(addr.out.find("192.168.1.80/24"), std::string::npos) << addr.out;
    EXPECT_EQ(addr.out.find("192.168.1.57"), std::string::npos) << addr.out;

    // The moved camera still hears the group and answers from its new address.
    pc.Send(EncodeSearchRequest());
    EXPECT_EQ(Summary(pc.CollectN(4)), (std::vector<std::string>{
                                           "192.168.1.10 100 89 IPCAM", "192.168.1.10 187 1",
                                           "192.168.1.57 100 100 PTZ", "192.168.1.80 100 81 CAM1"}));

    // Every frame a camera received or sent is in the log. A reply can reach the PC before the
    // camera has written its log line, so wait for the count rather than read it once.
    auto count = [&](const char* dir) {
        size_t n = 0;
        for (const auto& j : sim.LogLines())
            if (j.value("cam", "") == "c01" && j.value("svc", "") == "discovery" && j["dir"] == dir) ++n;
        return n;
    };
    sim.WaitForLog([&](const nlohmann::json&) { return count("rx") >= 5 && count("tx") >= 2; });
    EXPECT_EQ(count("rx"), 5u);  // two searches, GetNetParams, CredentialCheck, SetNetParams
    EXPECT_EQ(count("tx"), 2u);
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(DiscoveryE2ETest, FaultyCamerasMisbehaveAsConfigured) {
    REQUIRE_NETLAB();
    auto cam = [](const char* id, const char* ip, const char* fault) {
        return nlohmann::json{{"id", id}, {"ip", ip}, {"faults", {fault}}, {"reply_delay_ms", 300}};
    };
    NetLab lab({{"pc", {{"addresses", {"192.168.1.10/24"}}}},
                {"cameras",
                 {cam("f1", "192.168.1.21", "wrong_filter"), cam("f2", "192.168.1.22", "answers_twice"),
                  cam("f3", "192.168.1.23", "never_answers"), cam("f4", "192.168.1.24", "malformed_reply"),
                  cam("f5", "192.168.1.25", "slow_reply")}}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();
    PcGroupSocket pc(lab);
    ASSERT_TRUE(pc.ok());

    auto sent = pc.Send(EncodeSearchRequest());
    auto replies = pc.CollectN(5);
    std::map<std::string, std::vector<Reply>> by_src;
    for (auto& r : replies) by_src[r.src].push_back(r);
    ASSERT_EQ(by_src["192.168.1.21"].size(), 1u);
    uint8_t filter = by_src["192.168.1.21"][0].bytes[1];
    EXPECT_NE(filter, 0);
    EXPECT_NE(filter, 1);
    EXPECT_NE(filter, 10);
    EXPECT_EQ(by_src["192.168.1.22"].size(), 2u);
    ASSERT_EQ(by_src["192.168.1.24"].size(), 1u);
    EXPECT_EQ(Datagram(by_src["192.168.1.24"][0].bytes).header().length, 1000);
    EXPECT_EQ(by_src["192.168.1.24"][0].bytes.size(), 70u);
    ASSERT_EQ(by_src["192.168.1.25"].size(), 1u);
    // Held back by the camera (delay 300 ms, counted from its receive, which may precede our clock
    // reading after the send); an undelayed reply comes within a few milliseconds.
    EXPECT_GE(by_src["192.168.1.25"][0].at - sent, 250ms);
    EXPECT_EQ(by_src.count("192.168.1.23"), 0u);
    EXPECT_FALSE(sim.WaitForLog([](const nlohmann::json& j) {
                        return j.value("cam", "") == "f3" && j.value("dir", "") == "rx";
                    }).is_null());
}

}  // namespace
}  // namespace lp::testnet
