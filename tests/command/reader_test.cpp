// The command connection against a scripted peer over real loopback TCP: connect rules, whole-frame
// reading, and what happens with short, oversized, split, cut and missing replies.
#include "command/command_socket.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lp {
namespace {

using test::Bytes;
using test::Hex;
using test::PeerAction;
using test::ScriptedPeer;

std::vector<uint8_t> Frame(uint8_t code, const std::string& payload_hex) { return EncodeFrame(code, 0, Bytes(payload_hex)); }

Socket Connect(const ScriptedPeer& peer, const char* ip = "127.0.0.1") {
    Socket s = ConnectCommandSocket(ip, peer.port());
    EXPECT_TRUE(s);
    return s;
}

TEST(command_Socket, ConnectRules) {
    ScriptedPeer peer([](int, const auto&) { return PeerAction{}; });
    // Too short a host text never reaches the network: "127.1" names this host, yet with a
    // six-character minimum nothing connects.
    EXPECT_FALSE(ConnectCommandSocket("127.1", peer.port(), ConnectOptions{.min_host_chars = 6}));
    EXPECT_FALSE(ConnectCommandSocket("1234", peer.port()));
    EXPECT_EQ(peer.accepted(), 0);
    // Host names resolve.
    EXPECT_TRUE(ConnectCommandSocket("localhost", peer.port()));
    EXPECT_FALSE(ConnectCommandSocket("no-such-host.invalid", peer.port()));
    // A closed port fails at once rather than after the connect wait.
    Socket probe = TcpListen(0x0100007F, 0);
    uint16_t closed_port = LocalPort(probe);
    probe.Close();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(ConnectCommandSocket("127.0.0.1", closed_port));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST(command_Socket, SetsAreOneFrameAndQueriesCopyTheLayout) {
    ScriptedPeer peer([](int n, const std::vector<uint8_t>& req) {
        if (req[0] == 0x62) return PeerAction{{Frame(0x62, "0102030405 ffff")}};  // longer than the layout
        return PeerAction{};
    });
    Socket s = Connect(peer);
    uint32_t v = 1;
    uint8_t val[4] = {static_cast<uint8_t>(v), 0, 0, 0};
    ASSERT_TRUE(SendCommand(s, 0x77, 0, val));
    uint8_t colour[5] = {};
    ASSERT_TRUE(QueryCommand(s, 0x62, 0, {}, colour));
    EXPECT_EQ(Hex(colour), "0102030405");
    auto reqs = peer.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(Hex(reqs[0]), "770000000a0001000000");
    EXPECT_EQ(Hex(reqs[1]), "620000000600");
    CloseCommandSocket(s);
    EXPECT_FALSE(s);
    EXPECT_FALSE(SendCommand(s, 0xFA, 0, {}));
    EXPECT_FALSE(QueryCommand(s, 0x62, 0, {}, colour));
}

TEST(command_Socket, BadRepliesFailCleanlyAndTheSocketStaysUsable) {
    // Request n gets reply n; each bad reply must leave the stream in step for the next good one.
    ScriptedPeer peer([](int n, const std::vector<uint8_t>&) {
        switch (n) {
            case 0: return PeerAction{{Bytes("69000000 0300")}};                      // length below 6
            case 1: return PeerAction{{Frame(0x69, "07000000")}};
            case 2: {                                                                  // far larger than the buffer
                std::vector<uint8_t> big = EncodeFrame(0x70, 0, std::vector<uint8_t>(2000, 0x5A));
                return PeerAction{{big}};
            }
            case 3: return PeerAction{{Frame(0x69, "08000000")}};
            case 4: {                                                                  // one byte per receive
                std::vector<uint8_t> f = Frame(0x69, "09000000");
                PeerAction a;
                for (uint8_t b : f) a.pieces.push_back({b});
                return a;
            }
            case 5: return PeerAction{{Frame(0x69, "0a00")}};                          // shorter than a u32
            default: return PeerAction{{Frame(0x69, "0b000000")}};
        }
    });
    Socket s = Connect(peer);
    uint8_t word[4] = {};
    QueryStatus st;
    EXPECT_FALSE(QueryCommand(s, 0x69, 0, {}, word, &st));
    EXPECT_EQ(st, QueryStatus::kBadLength);
    ASSERT_TRUE(QueryCommand(s, 0x69, 0, {}, word));
    EXPECT_EQ(word[0], 7);

    Reply big = QueryReply(s, 0x70, 0, {}, 1024);
    EXPECT_EQ(big.status, QueryStatus::kBadLength);
    EXPECT_TRUE(big.payload.empty());
    ASSERT_TRUE(QueryCommand(s, 0x69, 0, {}, word));
    EXPECT_EQ(word[0], 8);

    ASSERT_TRUE(QueryCommand(s, 0x69, 0, {}, word));
    EXPECT_EQ(word[0], 9);

    EXPECT_FALSE(QueryCommand(s, 0x69, 0, {}, word, &st));
    EXPECT_EQ(st, QueryStatus::kShortLayout);
    ASSERT_TRUE(QueryCommand(s, 0x69, 0, {}, word));
    EXPECT_EQ(word[0], 11);
}

TEST(command_Socket, SingleReceiveMaximumBoundsTheFrame) {
    ScriptedPeer peer([](int n, const std::vector<uint8_t>&) {
        std::vector<uint8_t> text(n == 0 ? 254 : 255, 'v');  // frames of 260 and 261 bytes
        return PeerAction{{EncodeFrame(0x67, 0, text)}};
    });
    Socket s = Connect(peer);
    Reply fits = QueryReply(s, 0x67, 0, {}, 260);
    ASSERT_TRUE(fits.ok());
    EXPECT_EQ(fits.payload.size(), 254u);
    Reply over = QueryReply(s, 0x67, 0, {}, 260);
    EXPECT_EQ(over.status, QueryStatus::kBadLength);
}

TEST(command_Socket, CutAndMissingReplies) {
    ScriptedPeer peer([](int n, const std::vector<uint8_t>&) {
        if (n == 0) return PeerAction{{Bytes("690000")}, true};  // half a header, then gone
        return PeerAction{};
    });
    Socket s = Connect(peer);
    Reply r = QueryReply(s, 0x69, 0, {}, 1024);
    EXPECT_EQ(r.status, QueryStatus::kNoReply);

    ScriptedPeer cut([](int, const std::vector<uint8_t>&) { return PeerAction{{Bytes("69000000 0e00 0102")}, true}; });
    Socket s2 = Connect(cut);
    EXPECT_EQ(QueryReply(s2, 0x69, 0, {}, 1024).status, QueryStatus::kShortPayload);
}

TEST(command_Socket, ThrowingAwayAnOverlongReplyThatTricklesIsBounded) {
    // A header announcing 100000 bytes, then one byte every few milliseconds: reading it away would
    // take as long as the peer cares to go on.
    ScriptedPeer peer([](int, const std::vector<uint8_t>&) {
        PeerAction a{{Bytes("69000000 a0860100")}};
        for (int i = 0; i < 300; ++i) a.pieces.push_back({0x5A});
        return a;
    });
    Socket s = Connect(peer);
    ASSERT_TRUE(SendCommand(s, 0x69, 0, {}));
    const auto t0 = std::chrono::steady_clock::now();
    Reply r = ReadReply(s, kMaxReplyFrame, 200);
    EXPECT_EQ(r.status, QueryStatus::kBadLength);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1200));  // the peer trickles for 1.5 s
}

// A host name whose name server never answers: the lookup gives up at its bound. Runs in a child with
// its own network and mount namespaces, whose resolv.conf names a silent server on its loopback.
TEST(command_Socket, HostLookupGivesUpOnASilentNameServer) {
    uint32_t addr = 0;
    ASSERT_TRUE(ResolveIpv4("127.0.0.1", addr));
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for namespaces";
    char conf[] = "/tmp/lp_resolv_XXXXXX";
    const int fd = ::mkstemp(conf);
    ASSERT_GE(fd, 0);
    const std::string text = "nameserver 127.0.0.1\noptions timeout:5 attempts:3\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 10: setup failed, 0: gave up in time, 1: answered or waited too long.
        if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0 || std::system("ip link set lo up") != 0)
            ::_exit(10);
        Socket silent(::socket(AF_INET, SOCK_DGRAM, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(53);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(silent.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(10);
        const auto t0 = std::chrono::steady_clock::now();
        uint32_t got = 0;
        const bool found = ResolveIpv4("camera.lanprobe.test", got, 300);
        const bool prompt = std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(2000);
        ::_exit(!found && prompt ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::unlink(conf);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "cannot make the namespaces";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(command_Socket, SilentCameraTimesOutAfterThreeSecondsAndTheNextQueryIsTried) {
    ScriptedPeer peer([](int n, const std::vector<uint8_t>&) {
        if (n == 0) return PeerAction{};  // never answers the first query
        return PeerAction{{Frame(0x78, "01000000")}};
    });
    Socket s = Connect(peer);
    uint8_t word[4] = {};
    auto t0 = std::chrono::steady_clock::now();
    QueryStatus st;
    EXPECT_FALSE(QueryCommand(s, 0x6E, 0, {}, word, &st));
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(st, QueryStatus::kNoReply);
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_LT(waited, std::chrono::milliseconds(4500));
    ASSERT_TRUE(QueryCommand(s, 0x78, 0, {}, word));
    EXPECT_EQ(word[0], 1);
    EXPECT_EQ(peer.requests().size(), 2u);
}

}  // namespace
}  // namespace lp
