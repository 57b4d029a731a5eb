// The simulated camera's answers to each multicast request, its addressing rules, faults and address
// moves, checked on the bytes without any network.
#include "discovery/messages.h"
#include "sim/discovery_responder.h"
#include "sim/fleet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

namespace lp::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Fixture that gives each test a fresh log file and a factory for responders. The fleets, camera
// pointer and move record it keeps are shared by every responder made within one test.
class SimDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkstemp replaces the X's and creates the file, so each test gets its own log path. The
        // SimLog built on it is what Log() reads back.
        char tmpl[] = "/tmp/simdisc-XXXXXX";
        ASSERT_NE(::mkstemp(tmpl), -1);
        log_path_ = tmpl;
        log_ = std::make_unique<SimLog>(log_path_);
    }
    void TearDown() override { std::remove(log_path_.c_str()); }

    // A camera from a fleet entry, with a mover that records instead of touching interfaces.
    std::unique_ptr<DiscoveryResponder> Make(nlohmann::json entry, std::vector<std::string> pc = {"192.168.1.10/24"}) {
        // Wraps the single entry in a one-camera fleet document, so ParseFleet applies the same
        // checks it applies to a file.
        nlohmann::json doc{{"cameras", nlohmann::json::array({entry})}};
        std::string err;
        // fleets_ may reallocate and move its Fleets. The cameras are held through unique_ptr, so
        // cam_ and the cameras of earlier responders keep their addresses.
        Fleet& fleet = fleets_.emplace_back();  // earlier cameras stay alive for earlier responders
        EXPECT_TRUE(ParseFleet(doc, fleet, err)) << err;
        cam_ = fleet.cameras.at(0).get();
        cam_->log = log_.get();
        auto mover = [this](SimCamera&, const std::string& ip, int prefix) {
            moves_.push_back(ip + "/" + std::to_string(prefix));
            return mover_ok_;
        };
        // The settings are read with the given PC addresses. The wrong_filter test depends on
        // these.
        return std::make_unique<DiscoveryResponder>(*cam_, ReadDiscoverySettings(*cam_, pc), mover);
    }

    std::vector<nlohmann::json> Log() {
        std::vector<nlohmann::json> out;
        std::ifstream in(log_path_);
        // nlohmann::json::parse throws on a malformed line, so a corrupt log fails the test
        // instead of being skipped.
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    // A complete /24 block with gateway and DNS at .1 and ports 80 and 5505, so a decoded reply
    // can be compared with it as a whole.
    static NetParams Params(std::array<uint8_t, 4> ip) {
        NetParams p;
        p.ip = ip;
        p.mask = {255, 255, 255, 0};
        p.gateway = {192, 168, 1, 1};
        p.dns = {192, 168, 1, 1};
        p.http_port = 80;
        p.command_port = 5505;
        return p;
    }

    std::string log_path_;
    std::unique_ptr<SimLog> log_;
    std::vector<Fleet> fleets_;
    SimCamera* cam_ = nullptr;
    std::vector<std::string> moves_;
    bool mover_ok_ = true;
};

// Requests built with k58 stand for another camera's address, and the camera at .57 must stay
// silent on them.
const uint16_t k57 = TargetOf("192.168.1.57");
const uint16_t k58 = TargetOf("192.168.1.58");

TEST_F(SimDiscoveryTest, SearchAnswersWithTypeNameAndModelVariantForType89) {
    // Type 81 gets exactly one search reply carrying the configured name.
    auto r81 = Make({{"id", "a"}, {"ip", "192.168.1.57"}, {"type", 81}, {"name", "CAM1"}});
    auto replies = r81->Handle(EncodeSearchRequest());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], EncodeSearchReply(81, "CAM1"));

    // Type 89 with a model variant gets a second reply carrying that variant.
    auto r89 = Make({{"id", "b"}, {"ip", "192.168.1.57"}, {"type", 89}, {"model_variant", 1}});
    replies = r89->Handle(EncodeSearchRequest());
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], EncodeSearchReply(89, "IPCAM"));
    EXPECT_EQ(replies[1], EncodeModelVariantReply(1));

    // Another camera's reply on the segment is neither answered nor logged.
    size_t lines = Log().size();
    EXPECT_TRUE(r89->Handle(EncodeSearchReply(81, "x")).empty());
    EXPECT_EQ(Log().size(), lines);
}

TEST_F(SimDiscoveryTest, RequestsAreAnsweredOnlyWhenAddressedToThisCamera) {
    auto r = Make({{"id", "a"}, {"ip", "192.168.1.57"}, {"token", 777}, {"user", "admin"}, {"password", "pw"}});
    // Read without PC addresses. Only netparams is used, as the block expected in the replies
    // below.
    NetParams mine = ReadDiscoverySettings(*cam_, {}).netparams;
    struct Case {
        const char* what;
        Bytes request;
        std::vector<Bytes> expect;
    } cases[] = {
        {"identify", EncodeIdentifyRequest(k57), {EncodeIdentifyReply(777)}},
        {"identify other", EncodeIdentifyRequest(k58), {}},
        {"credentials ok", EncodeCredentialCheck(k57, "admin", "pw"), {EncodeCredentialReply(true)}},
        {"credentials bad", EncodeCredentialCheck(k57, "admin", "px"), {EncodeCredentialReply(false)}},
        {"credentials other", EncodeCredentialCheck(k58, "admin", "pw"), {}},
        {"netparams short", EncodeGetNetParams(k57, std::nullopt), {EncodeNetParamsReply(mine, false, 777)}},
        {"netparams token", EncodeGetNetParams(k57, 777u), {EncodeNetParamsReply(mine, true, 777)}},
        {"netparams other token", EncodeGetNetParams(k57, 778u), {}},
        {"netparams other ip", EncodeGetNetParams(k58, 777u), {}},
        {"mac notice", EncodeMacConflictNotice(MsgCode::MacConflictNotice1, k57), {}},
        {"unknown code", Bytes{0x55, 0, 0x01, 0x39, 6, 0}, {}},
        {"empty", Bytes{}, {}},
    };
    // Each request must produce exactly the listed replies. An empty list means silence, as for
    // the other target, a wrong token, an unknown code or an empty datagram.
    for (const auto& c : cases) EXPECT_EQ(r->Handle(c.request), c.expect) << c.what;

    EXPECT_EQ(mine.ip, (std::array<uint8_t, 4>{192, 168, 1, 57}));
    EXPECT_EQ(mine.gateway, (std::array<uint8_t, 4>{192, 168, 1, 1}));
    EXPECT_EQ(mine.command_port, 5505u);
    bool notice_logged = false;
    // The MAC conflict notice gets no reply, but it must leave a log line with notice 1 for
    // MacConflictNotice1.
    for (const auto& l : Log()) notice_logged |= l.value("event", "") == "mac_conflict_notice" && l["notice"] == 1;
    EXPECT_TRUE(notice_logged);
}

TEST_F(SimDiscoveryTest, ForcedLayoutAndCutCredentials) {
    auto r = Make({{"id", "a"}, {"ip", "192.168.1.57"}, {"netparams_layout", "short"},
                   {"user", "administrator_x"}, {"password", "0123456789ABCDEF"}});
    // Even with the correct token, the forced short layout gives the 34-byte block.
    auto replies = r->Handle(EncodeGetNetParams(k57, ReadDiscoverySettings(*cam_, {}).token));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].size(), 34u);
    // The PC can only send 12 bytes of each, so that is what the camera compares.
    EXPECT_EQ(r->Handle(EncodeCredentialCheck(k57, "administrator_x", "0123456789ABCDEF")),
              std::vector<Bytes>{EncodeCredentialReply(true)});

    // The forced long layout gives the 40-byte block even without a token.
    auto l = Make({{"id", "b"}, {"ip", "192.168.1.57"}, {"netparams_layout", "long"}});
    replies = l->Handle(EncodeGetNetParams(k57, std::nullopt));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].size(), 40u);
}

TEST_F(SimDiscoveryTest, SetNetParamsMovesTheCameraAndItsAddressing) {
    auto r = Make({{"id", "a"}, {"ip", "192.168.1.57"}, {"token", 5}});
    // A token of 6 against the camera's 5 gets no reply and calls no mover.
    EXPECT_TRUE(r->Handle(EncodeSetNetParams(k57, 6u, Params({192, 168, 1, 80}))).empty());
    EXPECT_TRUE(moves_.empty()) << "wrong token must not move";

    r->Handle(EncodeSetNetParams(k57, 5u, Params({192, 168, 1, 80})));
    ASSERT_EQ(moves_, std::vector<std::string>{"192.168.1.80/24"});
    EXPECT_EQ(cam_->ip, "192.168.1.80");
    // Now it answers at its new address only, with the new block.
    EXPECT_TRUE(r->Handle(EncodeGetNetParams(k57, std::nullopt)).empty());
    auto replies = r->Handle(EncodeGetNetParams(TargetOf("192.168.1.80"), std::nullopt));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(DecodeNetParamsReply(Datagram(replies[0])), Params({192, 168, 1, 80}));

    // Unusable addresses and failed moves leave the camera where it is.
    uint16_t t80 = TargetOf("192.168.1.80");
    // Three refusals: an all-zero address, a non-contiguous mask, and a mover that reports
    // failure.
    r->Handle(EncodeSetNetParams(t80, std::nullopt, Params({0, 0, 0, 0})));
    NetParams holes = Params({192, 168, 1, 81});
    holes.mask = {255, 0, 255, 0};
    r->Handle(EncodeSetNetParams(t80, std::nullopt, holes));
    mover_ok_ = false;
    r->Handle(EncodeSetNetParams(t80, std::nullopt, Params({192, 168, 1, 82})));
    EXPECT_EQ(cam_->ip, "192.168.1.80");
    // The count is two because the failing mover still pushes its entry before returning false.
    // The refused addresses never reach the mover.
    EXPECT_EQ(moves_.size(), 2u);

    std::vector<bool> moved;
    for (const auto& l : Log())
        if (l.value("event", "") == "set_netparams") moved.push_back(l["moved"]);
    // The wrong-token request leaves no set_netparams line. The four lines are therefore the
    // accepted move followed by the three refusals, in order.
    EXPECT_EQ(moved, (std::vector<bool>{true, false, false, false}));
}

TEST_F(SimDiscoveryTest, Faults) {
    auto wf = Make({{"id", "a"}, {"ip", "192.168.1.57"}, {"faults", {"wrong_filter"}}},
                   {"192.168.1.10/24", "10.1.2.3/8"});
    auto replies = wf->Handle(EncodeSearchRequest());
    ASSERT_EQ(replies.size(), 1u);
    // wrong_filter: the filter byte is the first value not taken by "any" or by an octet of either
    // PC address.
    EXPECT_EQ(replies[0][1], 4);  // 0 is "any"; 1, 2, 3 and 10 are octets of the PC's addresses

    auto bad = Make({{"id", "b"}, {"ip", "192.168.1.57"}, {"faults", {"malformed_reply"}}});
    replies = bad->Handle(EncodeSearchRequest());
    ASSERT_EQ(replies.size(), 1u);
    Datagram d(replies[0]);
    // malformed_reply: the header claims 1000 bytes while the datagram holds 70.
    EXPECT_EQ(d.header().length, 1000);
    EXPECT_EQ(d.size(), 70u);
    EXPECT_EQ(std::count(replies[0].begin() + 6, replies[0].end(), 0), 0) << "name must lack its terminator";
    replies = bad->Handle(EncodeIdentifyRequest(k57));
    ASSERT_EQ(replies.size(), 1u);
    // The identify reply is cut down to 4 bytes.
    EXPECT_EQ(replies[0].size(), 4u);

    auto mute = Make({{"id", "c"}, {"ip", "192.168.1.57"}, {"faults", {"never_answers"}}});
    EXPECT_TRUE(mute->Handle(EncodeSearchRequest()).empty());
    EXPECT_TRUE(mute->Handle(EncodeSetNetParams(k57, std::nullopt, Params({192, 168, 1, 80}))).empty());
    EXPECT_TRUE(moves_.empty());
    // never_answers sends nothing and moves nothing. The request is still logged as received, so
    // the last line has dir "rx".
    EXPECT_EQ(Log().back().value("dir", ""), "rx");
}

TEST(FleetTest, RejectsBadFilesWithAReason) {
    const char* bad[] = {
        R"([])",
        R"({"cameras": 3})",
        R"({"cameras": [{"ip": "192.168.1.2"}]})",
        R"({"cameras": [{"id": "a", "ip": "192.168.1.300"}]})",
        R"({"cameras": [{"id": "a", "ip": "1.2.3.4"}, {"id": "a", "ip": "1.2.3.5"}]})",
        R"({"cameras": [{"id": "a b", "ip": "1.2.3.4"}]})",
        R"({"cameras": [{"id": "a", "ip": 5}]})",
        R"({"cameras": [{"id": "a", "ip": "1.2.3.4", "mac": "02:00"}]})",
        R"({"pc": {"addresses": ["x"]}, "cameras": []})",
        R"({"netns_prefix": "a;rm", "cameras": []})",
    };
    for (const char* text : bad) {
        Fleet f;
        std::string err;
        // Every text must fail with a non-empty reason. The reasons range from a non-object
        // document to a duplicate id, a bad MAC and an unsafe namespace prefix.
        EXPECT_FALSE(ParseFleet(nlohmann::json::parse(text), f, err)) << text;
        EXPECT_FALSE(err.empty()) << text;
    }
    Fleet f;
    std::string err;
    ASSERT_TRUE(ParseFleet(nlohmann::json::parse(R"({"netns_prefix": "lpx", "pc": {"addresses": ["192.168.1.10/24"]},
        "cameras": [{"id": "c1", "ip": "192.168.1.57/16", "mac": "02:00:00:00:00:01"}]})"), f, err)) << err;
    // The namespace name is the prefix, then a dash, then the id.
    EXPECT_EQ(f.cameras[0]->netns, "lpx-c1");
    EXPECT_EQ(f.cameras[0]->ip, "192.168.1.57");
    // The /16 suffix is stripped from ip and becomes the mask 255.255.0.0.
    EXPECT_EQ(ReadDiscoverySettings(*f.cameras[0], f.pc_addresses).netparams.mask,
              (std::array<uint8_t, 4>{255, 255, 0, 0}));
}

}  // namespace
}  // namespace lp::sim
