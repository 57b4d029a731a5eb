// The network settings window "网络设置修改" on Qt's offscreen platform: made hidden, filled from the
// camera's block, the OK messages in order (the window stays), hidden after a sent block.
#include "discovery/qt/set_net_dlg.h"
#include "sim_segment.h"
#include "widgets/ip_address_edit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lp {
namespace {

class SetNetDlgTest : public ::testing::Test {
protected:
    // QApplication keeps references to argc and argv for its whole life, so they are static. The
    // offscreen platform is chosen only when the environment names none, which lets the suite run
    // without a display. One application serves every test in the suite.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "discovery_qt_tests";
        static char* argv[] = {name, nullptr};
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        lan.Add({{"id", "c01"}, {"ip", "192.168.1.57"}, {"password", "pw"}});
        dlg = std::make_unique<CSetNet>(logic, SetNetCaptions{});
        // run_box replaces showing the box with recording its text and answering Ok. As a result,
        // boxes holds every message in the order it was raised and nothing blocks the test.
        dlg->run_box = [this](QMessageBox& box) {
            boxes.push_back(box.text().toStdString());
            return int(QMessageBox::Ok);
        };
        dlg->on_applied = [this](const std::string& ip) { applied.push_back(ip); };
        // on_idle fires when a worker run ends. PressOk and Open wait on this count rather than on
        // a fixed delay.
        dlg->on_idle = [this] { ++idle; };
    }
    void TearDown() override { dlg.reset(); }

    QLineEdit* Edit(int id) { return qobject_cast<QLineEdit*>(dlg->control(id)); }
    // Presses OK and waits for the worker's outcome.
    void PressOk() {
        // The count is taken before the click, so only a run started by this click ends the wait.
        // ASSERT inside a void helper ends only the helper, not the calling test.
        const int before = idle;
        QTest::mouseClick(dlg->control(CSetNet::kIdOk), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return idle > before; }, 5000));
    }
    void Open(const std::string& ip) {
        const int before = idle;
        // The socket is null and the ip names the camera whose block the worker reads. Whether the
        // window then shows depends on that read, as the silent-camera test checks.
        dlg->OpenFor(NetSetTarget{nullptr, ip, 0});
        ASSERT_TRUE(QTest::qWaitFor([&] { return idle > before; }, 5000));
    }

    // Members are built in declaration order. lan needs ctx, and logic needs state and
    // lan.Sender(), so moving these lines breaks construction.
    DeviceRegistry registry{[](const std::string&) { return std::string(); }};
    DiscoveryState state;
    DiscoveryContext ctx{registry, state, nullptr};
    SimSegment lan{ctx};
    NetSettings logic{state, [](const std::string& ip) { return ip == "192.168.1.10"; }, lan.Sender()};
    std::unique_ptr<CSetNet> dlg;
    std::vector<std::string> boxes, applied;
    int idle = 0;
};

TEST_F(SetNetDlgTest, MadeHiddenWithItsCaptions) {
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dlg->isModal());
    EXPECT_EQ(dlg->windowTitle().toStdString(), "网络设置修改");
    struct Label { int id; const char* text; } labels[] = {
        {CSetNet::kIdIpLabel, "IP 地址:"}, {CSetNet::kIdMaskLabel, "子网掩码:"}, {CSetNet::kIdGatewayLabel, "网关:"},
        {CSetNet::kIdDnsLabel, "DNS 服务器:"}, {CSetNet::kIdUserLabel, "用户名:"}, {CSetNet::kIdPasswordLabel, "密码:"}};
    for (const auto& l : labels)
        EXPECT_EQ(qobject_cast<QLabel*>(dlg->control(l.id))->text().toStdString(), l.text) << l.id;
    EXPECT_EQ(qobject_cast<QPushButton*>(dlg->control(CSetNet::kIdOk))->text().toStdString(), "确定");
    EXPECT_EQ(qobject_cast<QPushButton*>(dlg->control(CSetNet::kIdExit))->text().toStdString(), "退出");
    EXPECT_EQ(dlg->findChild<QLabel*>("note")->text().toStdString(), "*  不能用于修改存在IP冲突的2016年之前老款摄像机");
    // The HTTP port is shown from the camera's block but cannot be edited.
    EXPECT_TRUE(Edit(CSetNet::kIdHttpPort)->isReadOnly());
}

TEST_F(SetNetDlgTest, FillMessagesAndHideOnSuccess) {
    Open("192.168.1.57");
    ASSERT_TRUE(dlg->isVisible());
    // These values come from the simulated camera's defaults, because the fleet entry gives only
    // id, ip and password.
    EXPECT_EQ(Edit(CSetNet::kIdIp)->text(), "192.168.1.57");
    EXPECT_EQ(Edit(CSetNet::kIdMask)->text(), "255.255.255.0");
    EXPECT_EQ(Edit(CSetNet::kIdGateway)->text(), "192.168.1.1");
    EXPECT_EQ(Edit(CSetNet::kIdDns)->text(), "192.168.1.1");
    EXPECT_EQ(Edit(CSetNet::kIdHttpPort)->text(), "80");
    EXPECT_EQ(Edit(CSetNet::kIdUser)->text(), "admin");

    struct Step { const char* ip; const char* gateway; const char* password; const char* message; } steps[] = {
        {"192.168.1.50", "192.168.2.1", "pw", "ip地址与网关不在一个网段! 请检查!"},
        {"192.168.1.10", "192.168.1.1", "pw", "设置的IP地址与电脑相同，请重新设置！"},
        {"192.168.1.77", "192.168.1.1", "nope", "用户名密码错误"},
        {"192.168.1.57", "192.168.1.1", "pw", "网络设置未改变"},
    };
    for (const auto& s : steps) {
        Edit(CSetNet::kIdIp)->setText(s.ip);
        Edit(CSetNet::kIdGateway)->setText(s.gateway);
        Edit(CSetNet::kIdPassword)->setText(s.password);
        PressOk();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), s.message);
        EXPECT_TRUE(dlg->isVisible()) << s.message;  // the window stays for another try
    }
    EXPECT_TRUE(applied.empty());

    Edit(CSetNet::kIdIp)->setText("192.168.1.77");
    const size_t shown = boxes.size();
    PressOk();
    EXPECT_EQ(boxes.size(), shown);  // no message on success
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(applied, std::vector<std::string>{"192.168.1.57"});
    EXPECT_EQ(lan.cam(0).ip, "192.168.1.77");

    // Re-used for the camera's new address; the password field keeps what it held.
    Open("192.168.1.77");
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(Edit(CSetNet::kIdPassword)->text(), "pw");
    // Exit hides the window without starting a worker run, so no wait is needed.
    QTest::mouseClick(dlg->control(CSetNet::kIdExit), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
}

// What the operator types into an address field stays as typed; an address that is not one, or
// that no camera may hold in its subnet, is refused with a message and nothing goes to the camera.
TEST_F(SetNetDlgTest, TypedAddressesAreKeptOrRefusedWithAMessage) {
    Open("192.168.1.57");
    ASSERT_TRUE(dlg->isVisible());
    Edit(CSetNet::kIdPassword)->setText("pw");
    struct Case { int field; const char* typed; const char* message; } cases[] = {
        {CSetNet::kIdIp, "192.168.1.300", "IP 地址“192.168.1.300”有误，每段数字不能大于 255！"},
        {CSetNet::kIdIp, "192.168.1.1000", "IP 地址“192.168.1.1000”有误，每段数字不能大于 255！"},
        {CSetNet::kIdIp, "192.168.1.", "IP 地址“192.168.1.”不完整，请输入四段 0～255 的数字，如 192.168.1.100！"},
        {CSetNet::kIdIp, "192.168..5", "IP 地址“192.168..5”不完整，请输入四段 0～255 的数字，如 192.168.1.100！"},
        {CSetNet::kIdIp, "192.168.1", "IP 地址“192.168.1”不完整，请输入四段 0～255 的数字，如 192.168.1.100！"},
        {CSetNet::kIdIp, "192.168.1.7.7", "IP 地址“192.168.1.7.7”不完整，请输入四段 0～255 的数字，如 192.168.1.100！"},
        {CSetNet::kIdIp, "", "IP 地址“”不完整，请输入四段 0～255 的数字，如 192.168.1.100！"},
        {CSetNet::kIdMask, "255.255.255.", "子网掩码“255.255.255.”不完整，请输入四段 0～255 的数字，如 192.168.1.100！"},
        {CSetNet::kIdGateway, "192.168.1.256", "网关“192.168.1.256”有误，每段数字不能大于 255！"},
        {CSetNet::kIdDns, "8.8.8", "DNS 服务器“8.8.8”不完整，请输入四段 0～255 的数字，如 192.168.1.100！"},
        {CSetNet::kIdIp, "192.168.1.0", kNetNetworkAddressText},
        {CSetNet::kIdIp, "192.168.1.255", kNetBroadcastAddressText},
        {CSetNet::kIdIp, "192.168.001.0", kNetNetworkAddressText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Fill resets every field from the block the window holds. Each case therefore starts from
        // valid values, and only the typed field can cause the refusal.
        dlg->Fill(*dlg->current_block());  // the camera's own values, then one field typed over
        Edit(c.field)->clear();
        // keyClicks sends key events through the edit's input rules, unlike setText. The check
        // after it shows which characters those rules let in.
        QTest::keyClicks(Edit(c.field), c.typed);
        EXPECT_EQ(Edit(c.field)->text().toStdString(), c.typed) << "every typed character stays";
        lan.sent.clear();
        const size_t shown = boxes.size();
        QTest::mouseClick(dlg->control(CSetNet::kIdOk), Qt::LeftButton);
        // The wait needs both a new box and busy() being false, so the next case never clicks
        // while a run is still going. It waits on boxes rather than idle.
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() > shown && !dlg->busy(); }, 5000));
        EXPECT_EQ(boxes.back(), c.message);
        // sent was cleared just before the click. An empty list shows the refusal came before any
        // datagram, including the credential check.
        EXPECT_EQ(lan.SentCodes(), std::vector<std::string>{}) << "nothing goes to the camera";
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(Edit(c.field)->text().toStdString(), c.typed) << "the field keeps what was typed";
    }
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(lan.cam(0).ip, "192.168.1.57");

    // Letters never enter the field; leading zeros are the same address.
    dlg->Fill(*dlg->current_block());
    Edit(CSetNet::kIdIp)->clear();
    // The letter is dropped as it is typed. 077 is then read as decimal 77, so the camera moves to
    // 192.168.1.77.
    QTest::keyClicks(Edit(CSetNet::kIdIp), "192.168.a1.077");
    EXPECT_EQ(Edit(CSetNet::kIdIp)->text(), "192.168.1.077");
    PressOk();
    EXPECT_EQ(lan.cam(0).ip, "192.168.1.77");
    EXPECT_EQ(applied, std::vector<std::string>{"192.168.1.57"});
}

TEST_F(SetNetDlgTest, SilentCameraGetsAMessageNotAWindowOfZeros) {
    Open("192.168.1.99");
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(boxes, std::vector<std::string>{kNetNotReadText});
}

}  // namespace
}  // namespace lp
