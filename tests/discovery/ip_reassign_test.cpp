// Automatic IP reassignment without a window: address choice from the counter, the identify and
// reassign phases against camsim's responders, and the workers' quiet periods on a test clock.
#include "discovery/ip_reassign.h"
#include "platform/clock.h"
#include "platform/wire_le.h"
#include "sim_segment.h"

#include <gtest/gtest.h>

namespace lp {
namespace {

using nlohmann::json;

class ReassignTest : public ::testing::Test {
protected:
    DeviceRegistry registry{[](const std::string&) { return std::string(); }};
    DiscoveryState state;
    DiscoveryContext ctx{registry, state, nullptr};
    SimSegment lan{ctx};
    std::vector<DiscoveryInterface> interfaces;
    int64_t now = static_cast<int64_t>(TickMs());
    std::vector<int> saved;
    std::vector<int> pauses;
    bool release_late = false;

    std::unique_ptr<IpReassigner> Make(int ippos) {
        IpReassigner::Hooks h;
        h.send = lan.Sender();
        h.pause = [this](std::stop_token st, int ms) {
            pauses.push_back(ms);
            now += ms;
            if (release_late) lan.Release();  // late answers arrive while the worker waits
            return !st.stop_requested();
        };
        h.now_ms = [this] { return now; };
        h.save_ippos = [this](int p) { saved.push_back(p); };
        auto r = std::make_unique<IpReassigner>(registry, state, interfaces, h);
        r->set_ippos(ippos);
        return r;
    }
    // A search as the receivers see it: every camera's SearchReply registered.
    void Search() {
        DatagramSender send = lan.Sender();
        send(nullptr, EncodeSearchRequest());
        lan.sent.clear();
    }
    // The SetNetParams sent: "old target -> new ip #token".
    std::vector<std::string> Sets() const {
        std::vector<std::string> out;
        for (const auto& m : lan.sent) {
            if (m[0] != static_cast<uint8_t>(MsgCode::SetNetParams)) continue;
            EXPECT_EQ(m.size(), 40u);
            Datagram d(m);
            out.push_back(std::to_string(d.u8(3)) + "->" + DottedOctets(DecodeSetNetParams(d).ip) + "#" +
                          std::to_string(DecodeTokenSubHeader(d).token));
        }
        return out;
    }
};

TEST_F(ReassignTest, AddressesFromTheCounter) {
    struct Case {
        const char* what;
        int ippos;
        std::vector<json> cameras;
        std::vector<std::string> pc;
        std::vector<std::string> sets;
        int saved;
    } cases[] = {
        {"counter at its default",
         30,
         {{{"ip", "192.168.1.57"}, {"token", 1}}, {{"ip", "192.168.1.58"}, {"token", 2}}},
         {},
         {"57->192.168.1.30#1", "58->192.168.1.31#2"},
         32},
        {"counter at its last value wraps",
         251,
         {{{"ip", "192.168.1.57"}, {"token", 1}}, {{"ip", "192.168.1.58"}, {"token", 2}}},
         {},
         {"57->192.168.1.251#1", "58->192.168.1.30#2"},
         31},
        {"the PC's address is skipped",
         30,
         {{{"ip", "192.168.1.57"}, {"token", 1}}, {{"ip", "192.168.1.58"}, {"token", 2}}},
         {"192.168.1.31"},
         {"57->192.168.1.30#1", "58->192.168.1.32#2"},
         33},
        {"three cameras on one address, each named by its token",
         30,
         {{{"ip", "192.168.1.10"}, {"token", 11}}, {{"ip", "192.168.1.10"}, {"token", 12}},
          {{"ip", "192.168.1.10"}, {"token", 13}}},
         {},
         {"10->192.168.1.30#11", "10->192.168.1.31#12", "10->192.168.1.32#13"},
         33},
        {"a camera that does not identify itself keeps its address, so that address is not handed out",
         30,
         {{{"ip", "192.168.1.57"}, {"token", 1}}, {{"ip", "192.168.1.31"}, {"faults", {"no_identify_reply"}}},
          {{"ip", "192.168.1.58"}, {"token", 2}}},
         {},
         {"57->192.168.1.30#1", "58->192.168.1.32#2"},
         33},
        {"nobody answers", 40, {{{"ip", "192.168.1.57"}, {"faults", {"no_identify_reply"}}}}, {}, {}, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        registry.ClearDevices();
        state.reassign_mode = false;
        lan.Reset();
        saved.clear();
        std::vector<LocalAdapter> adapters;
        for (const auto& ip : c.pc) adapters.push_back({"eth9", kAdapterEthernet, ip});
        PcAddressTable pc;
        pc.Fill(adapters);
        registry.SetPcAddresses(pc);
        int n = 0;
        for (json cam : c.cameras) {
            cam["id"] = "c" + std::to_string(n++);
            lan.Add(cam);
        }
        Search();
        auto r = Make(c.ippos);
        r->Identify();
        EXPECT_EQ(registry.RowCount(), 0);  // phase 1 empties the list, not the search list
        EXPECT_FALSE(registry.SearchList().empty());
        EXPECT_TRUE(state.reassign_mode);
        const size_t identify_requests = std::count_if(lan.sent.begin(), lan.sent.end(), [](const auto& m) {
            return m[0] == static_cast<uint8_t>(MsgCode::IdentifyRequest);
        });
        EXPECT_EQ(identify_requests, registry.SearchList().size());  // one per address, however many cameras
        const auto done = r->Reassign();
        EXPECT_EQ(Sets(), c.sets);
        EXPECT_EQ(saved, std::vector<int>{c.saved});
        ASSERT_EQ(done.size(), c.sets.size());
        // camsim moved each camera: every identified camera now holds its own address.
        std::set<std::string> now_at;
        for (size_t i = 0; i < c.cameras.size(); ++i) now_at.insert(lan.cam(i).ip);
        for (const auto& a : done) EXPECT_TRUE(now_at.count(a.new_ip)) << a.new_ip;
    }
}

TEST_F(ReassignTest, InterfaceAddressesAreSkipped) {
    interfaces.push_back(DiscoveryInterface{nullptr, "192.168.1.30", {}, {}});
    lan.Add({{"id", "c1"}, {"ip", "192.168.1.57"}, {"token", 1}});
    Search();
    auto r = Make(30);
    r->Identify();
    r->Reassign();
    EXPECT_EQ(Sets(), (std::vector<std::string>{"57->192.168.1.31#1"}));
}

TEST(ReassignAddress, EveryHostTakenEndsTheSearch) {
    int ippos = 100;
    EXPECT_FALSE(NextReassignAddress(ippos, [](const std::string&) { return true; }));
    ippos = 5;  // outside the range: starts again at 30
    EXPECT_EQ(NextReassignAddress(ippos, nullptr), "192.168.1.30");
    EXPECT_EQ(ippos, 31);
}

// The workers: the search replies must have been quiet for 3 s, phase 1 holds 2 s, phase 2 waits
// for 3 quiet seconds counted from the identify requests, so a camera answering late is still
// reassigned even when the last identify reply of an earlier run is long past.
TEST_F(ReassignTest, WorkersWaitForQuietAndSearchAgain) {
    lan.Add({{"id", "c1"}, {"ip", "192.168.1.57"}, {"token", 1}});
    lan.Add({{"id", "c2"}, {"ip", "192.168.1.58"}, {"token", 2}});
    Search();
    lan.late = {"c2"};
    state.last_search_reply_ms = now;          // a search reply just now
    state.last_identify_reply_ms = now - 60000; // an earlier run, long ago
    auto r = Make(30);

    r->RequestIdentify();
    std::stop_source phase1;
    bool phase1_done = false;
    r->IdentifyWorker(phase1.get_token(), [&] {
        phase1_done = true;
        phase1.request_stop();
    });
    ASSERT_TRUE(phase1_done);
    EXPECT_FALSE(r->identify_requested());
    EXPECT_TRUE(r->reassign_requested());
    EXPECT_EQ(pauses, (std::vector<int>{3000, 2000}));

    pauses.clear();
    now -= 2000;  // phase 2 runs beside phase 1's hold: start it right after the requests
    release_late = true;
    std::stop_source phase2;
    std::vector<Reassignment> done;
    r->ReassignWorker(phase2.get_token(), [&](const std::vector<Reassignment>& d) {
        done = d;
        phase2.request_stop();
    });
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1].old_ip, "192.168.1.58");
    EXPECT_EQ(done[1].token, 2u);
    EXPECT_EQ(done[1].new_ip, "192.168.1.31");
    EXPECT_FALSE(state.reassign_mode);  // the final search ended reassign mode
    EXPECT_EQ(pauses.front(), 3000);
    EXPECT_EQ(pauses.back(), 3000);
}

TEST_F(ReassignTest, NobodyAnswersStillSavesTheCounterAndSearches) {
    lan.Add({{"id", "c1"}, {"ip", "192.168.1.57"}, {"faults", {"no_identify_reply"}}});
    Search();
    state.last_search_reply_ms = now - 60000;
    auto r = Make(77);
    r->RequestIdentify();
    std::stop_source s1, s2;
    r->IdentifyWorker(s1.get_token(), [&] { s1.request_stop(); });
    std::optional<std::vector<Reassignment>> done;
    r->ReassignWorker(s2.get_token(), [&](const std::vector<Reassignment>& d) {
        done = d;
        s2.request_stop();
    });
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->empty());
    EXPECT_EQ(saved, std::vector<int>{77});
    EXPECT_FALSE(state.reassign_mode);
}

}  // namespace
}  // namespace lp
