// The network settings without a window: reading a camera's block and the OK checks, against
// camsim's responders on a socket-free segment.
#include "discovery/net_settings.h"
#include "sim_segment.h"

#include <gtest/gtest.h>

namespace lp {
namespace {

using nlohmann::json;

// Fixture members are built in declaration order, and each one needs the one before it. `ctx`
// takes `registry` and `state`, `lan` takes `ctx`, and `logic` takes `state` and `lan`'s sender.
// Reordering them hands a member a reference to something not yet constructed. The registry's
// address resolver returns an empty string for every address.
class NetSettingsTest : public ::testing::Test {
protected:
    DeviceRegistry registry{[](const std::string&) { return std::string(); }};
    DiscoveryState state;
    DiscoveryContext ctx{registry, state, nullptr};
    SimSegment lan{ctx};
    NetSettings logic{state, [](const std::string& ip) { return ip == "192.168.1.10"; }, lan.Sender()};

    void SetUp() override {
        // Two simulated cameras, each with its own token and password. Later tests rely on c02's
        // password being "other" and on c01 being row 0 and c02 row 1 of `lan.cam`.
        lan.Add({{"id", "c01"}, {"ip", "192.168.1.57"}, {"token", 7001}, {"password", "right"}});
        lan.Add({{"id", "c02"}, {"ip", "192.168.1.58"}, {"token", 7002}, {"password", "other"}});
    }

    // A token of 0 builds a request without the token. The fetch test shows the sent entry
    // changing from 0x63/6 to 0x63/12 once a token is given.
    NetSetTarget Target(const std::string& ip, uint32_t token = 0) { return NetSetTarget{nullptr, ip, token}; }
    // Starts from the form that FormOf derives from the parameters and overrides only the
    // password. Each case therefore differs only in what it names.
    static NetSetForm Form(const NetParams& p, const std::string& password) {
        NetSetForm f = FormOf(p);
        f.password = password;
        return f;
    }
};

TEST_F(NetSettingsTest, FetchTakesTheBlockOfTheCameraAsked) {
    auto block = logic.Fetch(Target("192.168.1.57"));
    ASSERT_TRUE(block);
    EXPECT_EQ(DottedOctets(block->ip), "192.168.1.57");
    // Neither port was given in SetUp, so these values come from the simulator's own defaults for
    // the camera.
    EXPECT_EQ(block->command_port, 5505u);
    EXPECT_EQ(block->http_port, 80);
    EXPECT_EQ(lan.SentCodes(), (std::vector<std::string>{"0x63/6"}));

    // With a token the request carries the sub-header; a wrong token gets no answer at all.
    EXPECT_TRUE(logic.Fetch(Target("192.168.1.58", 7002)));
    EXPECT_EQ(lan.SentCodes().back(), "0x63/12");
    // The right address with the wrong token makes Fetch return empty, just as an address with no
    // camera does.
    EXPECT_FALSE(logic.Fetch(Target("192.168.1.58", 1234)));
    EXPECT_FALSE(logic.Fetch(Target("192.168.1.99")));  // nobody there
}

TEST_F(NetSettingsTest, OkChecksInOrder) {
    // Read once, then shared as the "current" block by every case, so each case is judged against
    // the same block.
    const NetParams current = *logic.Fetch(Target("192.168.1.57"));
    // Copies `current` and applies one change. Every field a case does not touch keeps the value
    // read from the camera.
    auto with = [&](auto change) {
        NetParams p = current;
        change(p);
        return p;
    };
    struct Case {
        const char* what;
        NetParams entered;
        std::string password;
        NetSetOutcome outcome;
        // A case's entry lists only codes sent by its own Apply, because the record is cleared
        // before each case.
        std::vector<std::string> sent;  // after the fetch
    } cases[] = {
        {"gateway in another subnet",
         with([](NetParams& p) { p.ip = {192, 168, 1, 50}; p.gateway = {192, 168, 2, 1}; }), "right",
         NetSetOutcome::kSubnetMismatch, {}},
        {"the subnet's network address", with([](NetParams& p) { p.ip = {192, 168, 1, 0}; }), "right",
         NetSetOutcome::kNetworkAddress, {}},
        {"the subnet's broadcast address", with([](NetParams& p) { p.ip = {192, 168, 1, 255}; }), "right",
         NetSetOutcome::kBroadcastAddress, {}},
        {"broadcast of a /25", with([](NetParams& p) { p.ip = {192, 168, 1, 127}; p.mask = {255, 255, 255, 128}; }),
         "right", NetSetOutcome::kBroadcastAddress, {}},
        {"the PC's own address, checked before the credentials",
         with([](NetParams& p) { p.ip = {192, 168, 1, 10}; }), "wrong", NetSetOutcome::kPcAddress, {}},
        {"nothing changed", current, "right", NetSetOutcome::kUnchanged, {"0x00/30"}},
        {"wrong password", with([](NetParams& p) { p.ip = {192, 168, 1, 77}; }), "wrong",
         NetSetOutcome::kBadCredentials, {"0x00/30"}},
        {"a new address", with([](NetParams& p) { p.ip = {192, 168, 1, 77}; }), "right", NetSetOutcome::kSent,
         {"0x00/30", "0x6a/34"}},
    };
    for (const auto& c : cases) {
        // Without clearing, each case's expected list would also contain the earlier cases' codes.
        lan.sent.clear();
        NetSetResult r = logic.Apply(Target("192.168.1.57"), current, Form(c.entered, c.password));
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        EXPECT_EQ(lan.SentCodes(), c.sent) << c.what;
    }
    // The camera really took the block: the port fields came back as read.
    EXPECT_EQ(lan.cam(0).ip, "192.168.1.77");
    // For kSubnetMismatch the passed text "x" is ignored and fixed text comes back. For
    // kBadCredentials the passed text is returned as is.
    EXPECT_EQ(NetSetMessage(NetSetOutcome::kSubnetMismatch, "x"), "ip地址与网关不在一个网段! 请检查!");
    EXPECT_EQ(NetSetMessage(NetSetOutcome::kBadCredentials, "用户名密码错误"), "用户名密码错误");
}

TEST_F(NetSettingsTest, SentBlockKeepsTheCameraPortsAndCarriesTheToken) {
    // c02 is read with its token 7002, so the token form of every request is used below.
    const NetParams current = *logic.Fetch(Target("192.168.1.58", 7002));
    NetParams entered = current;
    entered.ip = {192, 168, 1, 88};
    NetSetResult r = logic.Apply(Target("192.168.1.58", 7002), current, Form(entered, "other"));
    ASSERT_EQ(r.outcome, NetSetOutcome::kSent);
    // With a token the set message grows from 34 to 40, the same six-unit step the fetch shows
    // from 6 to 12.
    EXPECT_EQ(lan.SentCodes().back(), "0x6a/40");
    // `r.block` is the block that was sent. Its ports and DHCP flag match what the camera
    // reported, not anything taken from the form.
    EXPECT_EQ(r.block.command_port, 5505u);
    EXPECT_EQ(r.block.http_port, 80);
    EXPECT_EQ(r.block.dhcp, 0u);
    EXPECT_EQ(lan.cam(1).ip, "192.168.1.88");
}

// A credential answer counts only for the check it answers: a right password before, or another
// camera's acceptance, never lets a wrong password through.
TEST_F(NetSettingsTest, WrongPasswordRightAfterARightOne) {
    const NetParams current = *logic.Fetch(Target("192.168.1.57"));
    // A first Apply with the right password passes the credential check and stops at kUnchanged.
    EXPECT_EQ(logic.Apply(Target("192.168.1.57"), current, Form(current, "right")).outcome, NetSetOutcome::kUnchanged);
    // The very next Apply, with the wrong password, still fails, so the earlier true answer is not
    // reused.
    EXPECT_EQ(logic.Apply(Target("192.168.1.57"), current, Form(current, "wrong")).outcome,
              NetSetOutcome::kBadCredentials);

    // Another camera accepting at the moment of the check does not count for this one.
    DatagramSender real = lan.Sender();
    NetSettings crossed{state, nullptr, [&](const std::shared_ptr<MulticastSocket>& s, std::span<const uint8_t> b) {
                            HandleDatagram(ctx, nullptr, "192.168.1.10", EncodeCredentialReply(true), "192.168.1.58");
                            // The first byte of the buffer is compared with the message code to
                            // pick out the credential check.
                            if (b[0] == static_cast<uint8_t>(MsgCode::CredentialCheck)) return true;  // camera silent
                            return real(s, b);
                        }};
    EXPECT_EQ(crossed.Apply(Target("192.168.1.57"), current, Form(current, "right")).outcome,
              NetSetOutcome::kBadCredentials);
}

// Without a block read from the camera nothing is sent: no block is ever built on fields never read.
TEST_F(NetSettingsTest, NothingIsSentWithoutABlockRead) {
    // The form is filled by hand because there is no block read from the camera to derive it from.
    NetSetForm form;
    form.ip = {192, 168, 1, 90};
    form.mask = {255, 255, 255, 0};
    form.gateway = {192, 168, 1, 1};
    form.password = "right";
    // With std::nullopt as the current block, Apply returns kNotRead before any check sends
    // traffic. The segment's record stays empty and the camera keeps its address.
    NetSetResult r = logic.Apply(Target("192.168.1.57"), std::nullopt, form);
    EXPECT_EQ(r.outcome, NetSetOutcome::kNotRead);
    EXPECT_TRUE(lan.sent.empty());
    EXPECT_EQ(lan.cam(0).ip, "192.168.1.57");
}

TEST_F(NetSettingsTest, CamsimCredentialFaultRejectsEverything) {
    // c03 has no token or password and carries the simulator's rejects_credentials fault.
    lan.Add({{"id", "c03"}, {"ip", "192.168.1.59"}, {"faults", {"rejects_credentials"}}});
    const NetParams current = *logic.Fetch(Target("192.168.1.59"));
    NetParams entered = current;
    entered.ip = {192, 168, 1, 91};
    // The address is changed so the only thing standing between this call and kSent is the
    // credential check, which the fault fails even for an empty password.
    EXPECT_EQ(logic.Apply(Target("192.168.1.59"), current, Form(entered, "")).outcome, NetSetOutcome::kBadCredentials);
}

TEST(NetSettingsText, ParseOctets) {
    // Rejected inputs cover a part above 255, three or five parts, an empty part, a five-digit
    // part, letters, and the empty string.
    struct Case { const char* text; bool ok; } cases[] = {
        {"192.168.1.5", true}, {"0.0.0.0", true}, {"255.255.255.255", true}, {"256.1.1.1", false},
        {"1.2.3", false}, {"1.2.3.4.5", false}, {"1..2.3", false}, {"01234.1.1.1", false}, {"a.b.c.d", false}, {"", false}};
    for (const auto& c : cases) {
        // Zeroed for each case so a rejected parse cannot leave octets behind for the next case.
        std::array<uint8_t, 4> o{};
        EXPECT_EQ(ParseOctets(c.text, o), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(DottedOctets(o), c.text);
        }
    }
}

}  // namespace
}  // namespace lp
