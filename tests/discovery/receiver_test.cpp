// What a receiver does with each datagram: filter byte, type range, reassign mode and the replies
// that feed the shared discovery state.
#include "discovery/discovery_receiver.h"
#include "discovery/messages.h"

#include <gtest/gtest.h>

namespace lp {
namespace {

// The resolver gives every address the same MAC. The context's PC-conflict callback only counts
// how often it fires.
class ReceiverTest : public ::testing::Test {
protected:
    DeviceRegistry registry{[](const std::string&) { return std::string("00:00:00:00:00:01"); }};
    DiscoveryState state;
    int pc_conflicts = 0;
    DiscoveryContext ctx{registry, state, [this] { ++pc_conflicts; }};

    void Receive(const std::vector<uint8_t>& bytes, const std::string& from, const std::string& local = "192.168.1.10") {
        HandleDatagram(ctx, nullptr, local, bytes, from);
    }
};

TEST_F(ReceiverTest, FilterByteMustBeZeroOrAnOctetOfTheInterface) {
    struct Case { uint8_t filter; bool accepted; } cases[] = {{0, true}, {1, true}, {10, true}, {2, false}, {192, false}, {168, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(FilterAccepts(c.filter, "192.168.1.10"), c.accepted) << int(c.filter);
        // Cleared per case, so the row count reflects only the datagram just received.
        registry.ClearDevices();
        Receive(EncodeSearchReply(81, "cam", c.filter), "192.168.1.57");
        EXPECT_EQ(registry.RowCount(), c.accepted ? 1 : 0) << int(c.filter);
    }
}

TEST_F(ReceiverTest, TypeRangeIsInclusive80To159) {
    // Of six replies only types 80 and 159 are listed, and in arrival order. 79 and 160 fall just
    // outside the range, and 0 and 65535 sit at the extremes.
    for (int type : {79, 80, 159, 160, 0, 65535}) Receive(EncodeSearchReply(type, "t"), "192.168.1.57");
    auto rows = registry.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells[kColType], "80");
    EXPECT_EQ(rows[1].cells[kColType], "159");
}

TEST_F(ReceiverTest, ReassignModeSwapsSearchAndIdentifyReplies) {
    // Outside reassign mode an identify reply is dropped.
    Receive(EncodeIdentifyReply(42), "192.168.1.57");
    EXPECT_TRUE(registry.IdentifyList().empty());
    // In reassign mode search replies add no row. Identify replies are recorded with their token
    // and the sender's address.
    state.reassign_mode = true;
    Receive(EncodeSearchReply(81, "cam"), "192.168.1.57");
    EXPECT_EQ(registry.RowCount(), 0);
    Receive(EncodeIdentifyReply(42), "192.168.1.57");
    ASSERT_EQ(registry.IdentifyList().size(), 1u);
    EXPECT_EQ(registry.IdentifyList()[0].token, 42u);
    EXPECT_EQ(registry.IdentifyList()[0].ip, "192.168.1.57");
}

TEST_F(ReceiverTest, SearchReplyNameIsConvertedAndCut) {
    // GBK "摄像机" and then a name with no terminator that runs to the end of the datagram.
    Receive(EncodeSearchReply(81, "\xC9\xE3\xCF\xF1\xBB\xFA"), "192.168.1.57");
    // The reply is cut to its first 6 bytes and then padded to 1024 with 'x'. That gives 1018 name
    // bytes with no terminator, which are stored as 63.
    std::vector<uint8_t> long_name = EncodeSearchReply(81, "");
    long_name.resize(6);
    long_name.resize(1024, 'x');
    Receive(long_name, "192.168.1.58");
    EXPECT_EQ(registry.Cell(0, kColName), "摄像机");
    EXPECT_EQ(registry.Cell(1, kColName), std::string(63, 'x'));
}

TEST_F(ReceiverTest, PcAddressRaisesOneNoticePerSearch) {
    PcAddressTable pc;
    pc.Fill({{"eth0", kAdapterEthernet, "192.168.1.10"}});
    registry.SetPcAddresses(pc);
    for (int i = 0; i < 3; ++i) Receive(EncodeSearchReply(81, "cam"), "192.168.1.10");
    Receive(EncodeSearchReply(81, "cam"), "192.168.1.11");
    EXPECT_EQ(pc_conflicts, 1);
    EXPECT_EQ(registry.RowCount(), 4);  // every reply is still a row
    // Clearing starts a new search, so the PC address raises a second notice.
    registry.ClearDevices();
    Receive(EncodeSearchReply(81, "cam"), "192.168.1.10");
    EXPECT_EQ(pc_conflicts, 2);
}

TEST_F(ReceiverTest, StateReplies) {
    NetParams p;
    p.ip = {192, 168, 1, 57};
    p.mask = {255, 255, 255, 0};
    p.command_port = 5505;
    // Each awaited reply is taken from the camera asked only.
    state.net_params_reply.Arm("192.168.1.57");
    Receive(EncodeNetParamsReply(NetParams{}, false), "192.168.1.58");
    Receive(EncodeNetParamsReply(p, false), "192.168.1.57");
    EXPECT_EQ(state.net_params_reply.Wait(0), p);
    NetParams q = p;
    q.ip = {192, 168, 1, 58};
    state.net_params_reply.Arm("192.168.1.58");
    // A reply built with true and 99 still yields the same parameters q.
    Receive(EncodeNetParamsReply(q, true, 99), "192.168.1.58");
    EXPECT_EQ(state.net_params_reply.Wait(0), q);

    state.credential_reply.Arm("192.168.1.57");
    Receive(EncodeCredentialReply(true), "192.168.1.57");
    EXPECT_EQ(state.credential_reply.Wait(0), true);
    // Re-armed before each reply. Wait(0) returns the boolean carried by the reply received after
    // arming.
    state.credential_reply.Arm("192.168.1.57");
    Receive(EncodeCredentialReply(false), "192.168.1.57");
    EXPECT_EQ(state.credential_reply.Wait(0), false);

    Receive(EncodeSearchReply(89, "cam"), "192.168.1.57");
    // The variant reply renames the type 89 row just added from the same address.
    Receive(EncodeModelVariantReply(1), "192.168.1.57");
    EXPECT_EQ(registry.Cell(0, kColName), "3系列摄像机100万");
}

TEST_F(ReceiverTest, RequestsAndJunkAreIgnored) {
    Receive(EncodeSearchRequest(), "192.168.1.20");  // another station searching
    Receive(EncodeSetNetParams(TargetOf("192.168.1.57"), 5, NetParams{}), "192.168.1.20");
    Receive({}, "192.168.1.20");
    Receive({100}, "192.168.1.20");             // a search reply cut after its code: type 0, dropped
    Receive({100, 0, 81}, "192.168.1.21");      // type 81 in a 3-byte datagram: listed, empty name
    Receive({0xEE, 0, 0, 0, 0xFF, 0xFF}, "192.168.1.20");
    ASSERT_EQ(registry.RowCount(), 1);
    EXPECT_EQ(registry.Cell(0, kColIp), "192.168.1.21");
    EXPECT_EQ(registry.Cell(0, kColName), "");
}

}  // namespace
}  // namespace lp
