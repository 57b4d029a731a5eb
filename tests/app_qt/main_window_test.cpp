// The main window on Qt's offscreen platform: controls, keys, sorting and selection by mouse.
#include "app/control_ids.h"
#include "app/qt/device_list_model.h"
#include "app/qt/lanprobe_app.h"
#include "app/qt/lanprobe_dlg.h"
#include "app/qt/sleep_inhibitor.h"
#include "config_ui/qt/motion_config.h"
#include "discovery/qt/set_net_dlg.h"
#include "app/qt/video_wall_view.h"
#include "record/csv_text.h"
#include "tests/app/scripted_client.h"
#include "upgrade/qt/upgrade_dialog.h"
#include "widgets/sortable_list_view.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <thread>
#include <fstream>

namespace lp {
namespace {

namespace fs = std::filesystem;

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "app_qt_tests";
        static char* argv[] = {name, nullptr};
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance()) new QApplication(argc, argv);
    }

    void SetUp() override {
        home = fs::temp_directory_path() / ("lp-qt-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override {
        dlg.reset();
        fs::remove_all(home);
    }

    void Open(const std::string& config = "[system]\nfirstuse=0\n") {
        std::ofstream(home / "config.ini") << config;
        CoreOptions o;
        o.home = home.string() + "/";
        o.local_addresses = [] { return std::vector<LocalAddress>{}; };
        o.mac_resolver = [](const std::string& ip) { return ip == "10.0.0.3" ? std::string("AA") : ip; };
        o.audio_device = "null";
        o.pane_factory = ScriptedFactory(journal);
        dlg = std::make_unique<CLanProbeDlg>(o);
        dlg->run_menu = [this](QMenu& menu, QPoint) -> QAction* {
            menus.emplace_back();
            QAction* pick = nullptr;
            for (QAction* a : menu.actions()) {
                menus.back().push_back((a->isEnabled() ? "+" : "-") + a->text().toStdString() + (a->isChecked() ? "*" : ""));
                if (a->data().toInt() == choose) pick = a;
            }
            return pick;
        };
        dlg->run_box = [this](QMessageBox& box) {
            boxes.push_back(box.text().toStdString());
            return int(QMessageBox::Yes);
        };
        dlg->Initialise();
        dlg->show();
        QApplication::processEvents();
    }

    // The registry's rows as the view shows them: "ip:colour" per row.
    std::vector<std::string> Shown() {
        QApplication::processEvents();
        std::vector<std::string> out;
        auto* m = dlg->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            auto bg = m->data(m->index(r, kColIp), Qt::BackgroundRole);
            std::string colour = bg.isValid() ? bg.value<QBrush>().color().name().toStdString() : "-";
            out.push_back(m->data(m->index(r, kColIp), Qt::DisplayRole).toString().toStdString() + ":" + colour);
        }
        return out;
    }

    void AddRows(int n) {
        for (int i = 1; i <= n; ++i) dlg->core().registry().RegisterDevice(nullptr, "10.0.1." + std::to_string(i), 81, "c");
        QApplication::processEvents();
    }
    QPoint PaneCentre(int pane) {
        const int n = dlg->core().wall()->grid();
        auto* v = dlg->wall_view();
        return QPoint((pane % n) * (v->width() / n) + v->width() / n / 2, (pane / n) * (v->height() / n) + v->height() / n / 2);
    }

    // Waits, processing events, until the wall's stream work is done (opens, switches, closes).
    bool Settle() {
        return QTest::qWaitFor([&] { return dlg->core().wall()->outstanding() == 0; }, 20000);
    }
    static bool WaitCursorShown() {
        return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }

    fs::path home;
    std::unique_ptr<CLanProbeDlg> dlg;
    std::vector<std::string> boxes;
    Journal journal;
    std::vector<std::vector<std::string>> menus;  // every menu shown: "+text" enabled, "-text" disabled, "*" checked
    int choose = 0;                               // command the scripted operator picks from the next menu
};

TEST_F(MainWindowTest, ControlsTitleAndStartUpStates) {
    Open();
    EXPECT_EQ(dlg->windowTitle().toStdString(), "zarezazed - (普通版) - V3.2 - 2018080211");
    for (const auto& b : kMainButtons) {
        auto* button = qobject_cast<QPushButton*>(dlg->control(b.id));
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->text().toStdString(), b.caption);
        EXPECT_TRUE(button->isVisible());
        // Buttons whose operation exists; the others wait for their features, disabled.
        const bool works = b.id == kIdSearch || b.id == kIdPlayAll || b.id == kIdStopAll || b.id == kIdFullScreen ||
                           b.id == kIdCheckSd || b.id == kIdFormatAllSd || b.id == kIdAlarmVoiceOff ||
                           b.id == kIdAlarmVoiceOn || b.id == kIdCheckVersion;
        EXPECT_EQ(button->isEnabled(), works) << b.caption;
    }
    auto* m = dlg->model();
    std::vector<std::string> headers;
    for (int c = 0; c < m->columnCount(); ++c) headers.push_back(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    EXPECT_EQ(headers, (std::vector<std::string>{"序号", "IP 地址", "MAC 地址", "SD卡信息", "当前版本", "最新版本", "类型", "名称", "备注"}));
    EXPECT_EQ(dlg->list()->columnWidth(kColIp), 105);
}

TEST_F(MainWindowTest, FirstUseQuestionIsAskedWithItsText) {
    Open("");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], "为保证更好的使用检测软件，使用之前，请仔细阅读软件运行目录下的使用说明！不再提示？");
}

TEST_F(MainWindowTest, EnterAndEscapeDoNotClose) {
    Open();
    for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(dlg.get(), key);
        QTest::keyClick(dlg->control(kIdSearch), key);
        QTest::keyClick(dlg->list(), key);
        QApplication::processEvents();
        EXPECT_TRUE(dlg->isVisible()) << key;
    }
}

TEST_F(MainWindowTest, HeaderClickReordersRowsAndColoursFollow) {
    Open();
    auto& reg = dlg->core().registry();
    reg.RegisterDevice(nullptr, "10.0.0.20", 81, "a");
    reg.RegisterDevice(nullptr, "10.0.0.3", 81, "b");
    reg.RegisterDevice(nullptr, "10.0.0.20", 81, "c");  // duplicate IP: both red
    EXPECT_EQ(Shown(), (std::vector<std::string>{"10.0.0.20:#ff0a0a", "10.0.0.3:-", "10.0.0.20:#ff0a0a"}));

    // Select "b", then sort: the selection follows its camera to the new position.
    QTest::mouseClick(dlg->list()->viewport(), Qt::LeftButton, {}, dlg->list()->visualRect(dlg->model()->index(1, 1)).center());
    ASSERT_EQ(dlg->core().selection().row, 1);

    auto* header = dlg->list()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(kColIp) + 5, 5));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"10.0.0.3:-", "10.0.0.20:#ff0a0a", "10.0.0.20:#ff0a0a"}));
    EXPECT_EQ(reg.Cell(0, kColIp), "10.0.0.3");  // the rows themselves moved
    EXPECT_EQ(reg.Cell(0, kColName), "b");
    EXPECT_EQ(dlg->core().selection().row, 0);
    EXPECT_EQ(dlg->core().selection().ip, "10.0.0.3");
    EXPECT_TRUE(dlg->list()->selectionModel()->isRowSelected(0, {}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(kColIp) + 5, 5));
    EXPECT_EQ(reg.Cell(2, kColIp), "10.0.0.3");
}

// Qt's own texts follow the station: Chinese where the locale is Chinese or names no language.
TEST_F(MainWindowTest, BoxButtonsReadChineseWithTheTranslation) {
    struct Env { const char* lc_all; const char* lang; bool chinese; } cases[] = {
        {nullptr, "zh_CN.UTF-8", true}, {nullptr, "C.UTF-8", true}, {nullptr, "POSIX", true},
        {nullptr, nullptr, true}, {nullptr, "en_US.UTF-8", false}, {"zh_CN.GBK", "en_US.UTF-8", true},
        {"de_DE.UTF-8", "zh_CN.UTF-8", false},
    };
    const QByteArray saved_all = qgetenv("LC_ALL"), saved_messages = qgetenv("LC_MESSAGES"), saved_lang = qgetenv("LANG");
    qunsetenv("LC_MESSAGES");
    for (const auto& c : cases) {
        c.lc_all ? qputenv("LC_ALL", c.lc_all) : qunsetenv("LC_ALL");
        c.lang ? qputenv("LANG", c.lang) : qunsetenv("LANG");
        EXPECT_EQ(StandardTextsInChinese(), c.chinese) << (c.lc_all ? c.lc_all : "-") << " " << (c.lang ? c.lang : "-");
    }
    auto restore = [](const char* name, const QByteArray& v) { v.isNull() ? qunsetenv(name) : qputenv(name, v); };
    restore("LC_ALL", saved_all);
    restore("LC_MESSAGES", saved_messages);
    restore("LANG", saved_lang);

    std::unique_ptr<QTranslator> chinese = InstallChineseStandardTexts();
    ASSERT_TRUE(chinese) << "Qt's Chinese translation (qt6-translations-l10n) is not installed";
    QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
    auto shown = [&](QMessageBox::StandardButton b) { return box.button(b)->text().remove('&').toStdString(); };
    EXPECT_TRUE(shown(QMessageBox::Yes).starts_with("是")) << shown(QMessageBox::Yes);
    EXPECT_TRUE(shown(QMessageBox::No).starts_with("否")) << shown(QMessageBox::No);
    QMessageBox notice(QMessageBox::NoIcon, "t", "n", QMessageBox::Ok);
    EXPECT_TRUE(notice.button(QMessageBox::Ok)->text().remove('&').startsWith(QString::fromUtf8("确定")))
        << notice.button(QMessageBox::Ok)->text().toStdString();
    chinese.reset();  // English again for the rest of the tests
    QMessageBox english(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(english.button(QMessageBox::Yes)->text().remove('&').toStdString(), "Yes");
}

// A status written into a narrow column is cut on screen; hovering shows it whole.
TEST_F(MainWindowTest, CellStatusReadsWholeOnHover) {
    Open();
    auto& reg = dlg->core().registry();
    reg.RegisterDevice(nullptr, "10.0.0.7", 86, "cam");
    const std::string status = "升级包已发送，摄像机正在升级";
    reg.SetCell(0, kColMac, status);
    QApplication::processEvents();
    auto* m = dlg->model();
    EXPECT_LT(dlg->list()->columnWidth(kColMac), dlg->list()->fontMetrics().horizontalAdvance(QString::fromStdString(status)))
        << "the column is narrower than the status";
    EXPECT_EQ(m->data(m->index(0, kColMac), Qt::ToolTipRole).toString().toStdString(), status);
    EXPECT_FALSE(m->data(m->index(0, kColLatestVersion), Qt::ToolTipRole).isValid()) << "an empty cell has no tip";
}

TEST_F(MainWindowTest, ClickSelectsARowAndClickBelowClears) {
    Open();
    dlg->core().registry().RegisterDevice(nullptr, "10.0.0.7", 86, "cam");
    QApplication::processEvents();
    auto* view = dlg->list();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(dlg->model()->index(0, 1)).center());
    EXPECT_EQ(dlg->core().selection().ip, "10.0.0.7");
    EXPECT_EQ(dlg->core().selection().type, 86);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, view->viewport()->height() - 5));
    EXPECT_EQ(dlg->core().selection().ip, "");
    EXPECT_EQ(dlg->core().selection().row, -1);
}

TEST_F(MainWindowTest, SearchButtonDisablesTheFleetButtons) {
    Open();
    QTest::mouseClick(dlg->control(kIdSearch), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(dlg->control(kIdSearch)->isEnabled());
    // The worker raises the 5-second bar as soon as it has sent the search.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->control(kIdProgress) != nullptr; }, 5000));
}

TEST_F(MainWindowTest, RightClickSelectsAndShowsTheListMenu) {
    Open();
    AddRows(2);
    auto* view = dlg->list();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->visualRect(dlg->model()->index(1, 1)).center());
    EXPECT_EQ(dlg->core().selection().ip, "10.0.1.2");
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], (std::vector<std::string>{"+网络设置", "+参数设置", "+SD卡格式化", "+关闭报警语音", "+开启报警语音",
                                                  "+云台设置", "+重启设备", "+升级版本", "+导出列表..."}));
    // Below the rows: the selection is cleared and no menu appears.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, QPoint(20, view->viewport()->height() - 5));
    EXPECT_EQ(dlg->core().selection().row, -1);
    EXPECT_EQ(menus.size(), 1u);
}

// The SD check runs on a worker: the click returns at once with the fleet buttons held, the window
// keeps handling events, and the buttons come back when every camera has had its turn.
TEST_F(MainWindowTest, SdCheckLeavesTheWindowResponsive) {
    Open();
    AddRows(2);  // addresses nobody holds here
    QTest::mouseClick(dlg->control(kIdCheckSd), Qt::LeftButton);
    EXPECT_FALSE(dlg->control(kIdCheckSd)->isEnabled());
    EXPECT_FALSE(dlg->control(kIdSearch)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(dlg->control(kIdCheckSd)->isEnabled(), 20000);
    EXPECT_TRUE(dlg->control(kIdSearch)->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the wait cursor is gone
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, ParameterDialogOpensOnTheSelectedCamera) {
    Open();
    AddRows(2);
    std::string opened;
    dlg->on_param_dialog = [&](CMotionConfig& d) { opened = d.windowTitle().toStdString(); };
    choose = kCmdParams;
    auto* view = dlg->list();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->visualRect(dlg->model()->index(1, 1)).center());
    EXPECT_EQ(opened, "10.0.1.2 - 参数设置");
}

TEST_F(MainWindowTest, DoubleClickTogglesTheRowsCameraOnTheWall) {
    Open();
    AddRows(2);
    auto* view = dlg->list();
    const QPoint row1 = view->visualRect(dlg->model()->index(1, 1)).center();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(dlg->core().wall()->PaneAddress(0), "10.0.1.2");
    ASSERT_TRUE(Settle());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row1);
    EXPECT_FALSE(dlg->core().wall()->PaneBusy(0));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"open 10.0.1.2 @0", "close 10.0.1.2"}));
}

TEST_F(MainWindowTest, PlayAllAndStopAll) {
    Open();  // 3 x 3
    AddRows(12);
    QTest::mouseClick(dlg->control(kIdPlayAll), Qt::LeftButton);
    VideoWall* wall = dlg->core().wall();
    for (int p = 0; p < 9; ++p) EXPECT_EQ(wall->PaneAddress(p), "10.0.1." + std::to_string(p + 1));
    EXPECT_FALSE(wall->PaneBusy(9));
    QTest::mouseClick(dlg->control(kIdStopAll), Qt::LeftButton);
    for (int p = 0; p < 9; ++p) EXPECT_FALSE(wall->PaneBusy(p));
    EXPECT_TRUE(Settle());
}

// Cameras that do not answer: the streams open on the wall's worker, so the window keeps handling
// events and shows the wait cursor meanwhile; each pane is filled when its stream is up, and the
// failures are told in the order of the panes.
TEST_F(MainWindowTest, SilentCamerasLeaveTheWindowLive) {
    Open();  // 3 x 3
    AddRows(4);
    journal.on_refused = [this](const std::string& ip) {
        dlg->ShowMessage("Control failed", "");
        dlg->ShowMessage("摄像机 " + ip + " 连接失败!", "");
    };
    journal.refuse["10.0.1.2"] = journal.refuse["10.0.1.3"] = true;
    journal.Hold("10.0.1.1");
    QTest::mouseClick(dlg->control(kIdPlayAll), Qt::LeftButton);
    VideoWall* wall = dlg->core().wall();
    ASSERT_TRUE(journal.WaitHolding());  // the first camera's login is under way and not answered
    EXPECT_TRUE(wall->PaneOpening(0));
    EXPECT_TRUE(WaitCursorShown());
    // The window still answers: a queued event runs and a button works.
    bool ran = false;
    QTimer::singleShot(0, dlg.get(), [&] { ran = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
    auto* list = dlg->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(dlg->model()->index(2, 1)).center());
    EXPECT_EQ(dlg->core().selection().ip, "10.0.1.3");
    EXPECT_TRUE(journal.Holding());

    journal.Release();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(WaitCursorShown());
    EXPECT_TRUE(wall->PaneBusy(0) && !wall->PaneOpening(0));
    EXPECT_FALSE(wall->PaneBusy(1));  // refused: free again
    EXPECT_FALSE(wall->PaneBusy(2));
    EXPECT_EQ(wall->PaneAddress(3), "10.0.1.4");
    QApplication::processEvents();
    EXPECT_EQ(boxes, (std::vector<std::string>{"Control failed", "摄像机 10.0.1.2 连接失败!", "Control failed",
                                               "摄像机 10.0.1.3 连接失败!"}));

    // "全部停止" while a camera still does not answer frees the wall at once; the open under way is
    // abandoned and every client is closed.
    journal.Hold("10.0.1.1");
    QTest::mouseClick(dlg->control(kIdPlayAll), Qt::LeftButton);
    ASSERT_TRUE(journal.WaitHolding());
    QTest::mouseClick(dlg->control(kIdStopAll), Qt::LeftButton);
    for (int p = 0; p < 9; ++p) EXPECT_FALSE(wall->PaneBusy(p));
    journal.Release();
    ASSERT_TRUE(Settle());
    for (int p = 0; p < 9; ++p) EXPECT_FALSE(wall->PaneBusy(p));
    const auto lines = journal.Lines();
    for (const char* closed : {"close 10.0.1.1", "close 10.0.1.4"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), closed), lines.end()) << closed;
}

TEST_F(MainWindowTest, WindowMenuShowsTheAboutBoxAndTheWindowHasAnIcon) {
    Open();
    EXPECT_FALSE(dlg->windowIcon().isNull());
    choose = kCmdAbout;
    QWidget* background = dlg->control(kIdSideFrame);
    QContextMenuEvent e(QContextMenuEvent::Mouse, background->geometry().center(),
                        dlg->mapToGlobal(background->geometry().center()));
    QApplication::sendEvent(dlg.get(), &e);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], (std::vector<std::string>{"+关于 zarezazed(&A)..."}));
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("zarezazed - (普通版) - V3.2 - 2018080211"), std::string::npos);
}

TEST_F(MainWindowTest, PaneMenuListensToOnePane) {
    Open();
    AddRows(2);
    QTest::mouseClick(dlg->control(kIdPlayAll), Qt::LeftButton);
    auto* wall_view = dlg->wall_view();
    choose = kCmdListen;
    QTest::mouseClick(wall_view, Qt::RightButton, {}, PaneCentre(1));
    EXPECT_EQ(dlg->core().wall()->listened_pane(), 1);
    choose = 0;
    QTest::mouseClick(wall_view, Qt::RightButton, {}, PaneCentre(1));
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[1], (std::vector<std::string>{"+网络配置", "+参数配置", "+云台设置", "+监听声音*", "+重启设备", "+升级版本", "+全屏显示"}));
    QTest::mouseClick(wall_view, Qt::RightButton, {}, PaneCentre(5));  // a free pane: nothing to listen to or reboot
    EXPECT_EQ(menus[2][3], "-监听声音");
    EXPECT_EQ(menus[2][4], "-重启设备");
}

TEST_F(MainWindowTest, NetworkMenusOpenTheSettingsWindowForTheirCamera) {
    Open();
    AddRows(2);
    ASSERT_NE(dlg->set_net(), nullptr);
    EXPECT_FALSE(dlg->set_net()->isVisible());  // made at start-up, hidden
    QTest::mouseClick(dlg->control(kIdPlayAll), Qt::LeftButton);
    choose = kCmdNetworkConfig;
    QTest::mouseClick(dlg->wall_view(), Qt::RightButton, {}, PaneCentre(1));
    EXPECT_EQ(dlg->core().selection().ip, "10.0.1.2");  // the pane's camera's row
    // These rows have no interface, so no block comes back: a message, and no window of zeros. The
    // window keeps painting meanwhile (the wait runs on a worker).
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.empty() && boxes.back() == kNetNotReadText; }, 5000));
    EXPECT_FALSE(dlg->set_net()->isVisible());

    dlg->core().ClearSelection();
    dlg->RunCommand(kCmdNetworkSettings);
    EXPECT_EQ(boxes.back(), "请先选择要设置的摄像机！");
}

TEST_F(MainWindowTest, DoubleClickOnAPaneZoomsItOnTheMainStream) {
    Open();
    AddRows(2);
    QTest::mouseClick(dlg->control(kIdPlayAll), Qt::LeftButton);
    ASSERT_TRUE(Settle());
    journal.lines.clear();
    QTest::mouseDClick(dlg->wall_view(), Qt::LeftButton, {}, PaneCentre(1));
    EXPECT_TRUE(dlg->core().wall()->zoomed());
    EXPECT_EQ(dlg->core().wall()->zoomed_pane(), 1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"stream 10.0.1.2 0"}));
    EXPECT_TRUE(dlg->renderer()->zoomed());
}

TEST_F(MainWindowTest, FullScreenHidesTheFleetControlsAndComesBack) {
    Open();
    auto* wall_view = dlg->wall_view();
    const QRect normal = wall_view->geometry();
    QTest::mouseClick(dlg->control(kIdFullScreen), Qt::LeftButton);
    ASSERT_TRUE(dlg->full_screen());
    for (int id : kHiddenInFullScreen) EXPECT_FALSE(dlg->control(id)->isVisible()) << id;
    EXPECT_TRUE(dlg->control(kIdAlarmVoiceOff)->isVisible());
    EXPECT_TRUE(dlg->control(kIdAlarmVoiceOn)->isVisible());
    // The window covers the screen and the wall the window; the wall stays the window's child, so
    // nothing that blocks other windows can block it.
    EXPECT_TRUE(dlg->isFullScreen());
    EXPECT_EQ(wall_view->parentWidget(), dlg.get());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QRect(wall_view->mapToGlobal(QPoint(0, 0)), wall_view->size()) == QGuiApplication::primaryScreen()->geometry(); },
        5000));
    EXPECT_TRUE(wall_view->hasFocus());

    // The way back is the wall's own menu.
    choose = kCmdFullScreen;
    QTest::mouseClick(wall_view, Qt::RightButton, {}, QPoint(50, 50));
    ASSERT_FALSE(menus.empty());
    EXPECT_EQ(menus.back(), (std::vector<std::string>{"+退出全屏显示"}));
    EXPECT_FALSE(dlg->full_screen());
    EXPECT_FALSE(dlg->isFullScreen());
    EXPECT_EQ(wall_view->geometry(), normal);
    for (int id : kHiddenInFullScreen) EXPECT_TRUE(dlg->control(id)->isVisible()) << id;

    // Escape leaves too, from the wall or from the window; out of full screen it does nothing.
    for (QWidget* target : {static_cast<QWidget*>(wall_view), static_cast<QWidget*>(dlg.get())}) {
        QTest::mouseClick(dlg->control(kIdFullScreen), Qt::LeftButton);
        ASSERT_TRUE(dlg->full_screen());
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(dlg->full_screen());
        EXPECT_EQ(wall_view->geometry(), normal);
    }
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->full_screen());
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(MainWindowTest, ClosingInFullScreenTakesTheWallBackFirst) {
    Open();
    QTest::mouseClick(dlg->control(kIdFullScreen), Qt::LeftButton);
    ASSERT_TRUE(dlg->isFullScreen());
    dlg->close();
    EXPECT_FALSE(dlg->full_screen());
    EXPECT_EQ(dlg->wall_view()->parentWidget(), dlg.get());  // deleted with the window, not left behind
}

// Boxes raised by a worker come one at a time, in the order raised: none opens over another.
TEST_F(MainWindowTest, MessagesFromAWorkerAreShownInOrderNeverNested) {
    Open();
    int depth = 0, deepest = 0;
    dlg->run_box = [&](QMessageBox& box) {
        deepest = std::max(deepest, ++depth);
        boxes.push_back(box.text().toStdString());
        QTest::qWait(50);  // the person reads it; the window's events go on meanwhile
        --depth;
        return int(QMessageBox::Ok);
    };
    std::thread worker([&] {
        for (const char* text : {"第一", "第二", "第三"}) dlg->ShowMessage(text, {});
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 3; }, 10000));
    EXPECT_EQ(boxes, (std::vector<std::string>{"第一", "第二", "第三"}));
    EXPECT_EQ(deepest, 1);
}

// Closing the window while an operation runs that closing would cut asks first and names it.
TEST_F(MainWindowTest, ClosingDuringAFormatAsksFirst) {
    Open();
    const auto t = dlg->core().operations().Begin(Operation::kFormatAll);
    ASSERT_NE(t, 0u);
    dlg->run_box = [this](QMessageBox& box) {
        boxes.push_back(box.text().toStdString());
        return int(QMessageBox::No);
    };
    dlg->close();
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "“全部格式化SD卡”正在进行，现在关闭程序会中断它，摄像机可能因此无法使用。确定要关闭吗？");
    dlg->core().operations().End(t);
    dlg->close();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(boxes.size(), 1u);  // nothing running: no question
}

// "升级版本" opens the upgrade dialog on the station's package folder.
TEST_F(MainWindowTest, UpgradeDialogBrowsesThePackageFolder) {
    Open();
    AddRows(1);
    dlg->core().SelectRow(0);
    std::string folder;
    dlg->on_dialog = [&](QDialog& d) {
        auto& up = static_cast<CUpGrade&>(d);
        up.choose_file = [&](QWidget*, const QString& f) {
            folder = f.toStdString();
            return QString();
        };
        up.Browse();
    };
    dlg->RunCommand(kCmdUpgrade);
    EXPECT_EQ(folder, home.string() + "/UpgradePackage/");
}

// "导出列表..." saves the list as the window shows it, in the view's order, to the file the operator
// picks; the file dialog does not hold the window meanwhile.
TEST_F(MainWindowTest, ExportListWritesTheRowsAsShown) {
    Open();
    auto& reg = dlg->core().registry();
    reg.RegisterDevice(nullptr, "10.0.0.20", 81, "门口摄像机");
    reg.RegisterDevice(nullptr, "10.0.0.3", 81, "仓库, 北门");
    reg.RegisterDevice(nullptr, "10.0.0.20", 81, "说\"你好\"");  // a second camera at .20: both in conflict
    auto* header = dlg->list()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(kColIp) + 5, 5));
    ASSERT_EQ(Shown().front(), "10.0.0.3:-");

    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    dlg->run_menu = [](QMenu& menu, QPoint) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == QString::fromUtf8("导出列表...")) return a;
        return nullptr;
    };
    auto* view = dlg->list();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->visualRect(dlg->model()->index(0, 1)).center());
    auto* files = dlg->findChild<QFileDialog*>("exportListDialog");
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(files->isVisible());  // open, not exec: the menu command has returned
    const std::string path = (home / "列表").string();
    files->selectFile(QString::fromStdString(path));
    static_cast<QDialog*>(files)->accept();  // the file dialog's own accept, as its Save button
    QApplication::processEvents();
    EXPECT_TRUE(boxes.empty());

    std::ifstream in(path + ".csv", std::ios::binary);
    ASSERT_TRUE(in) << "the default suffix is added";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    std::vector<std::vector<std::string>> got;
    std::vector<std::string> fields;
    for (size_t pos = 3; pos < text.size();) {
        ASSERT_TRUE(NextCsvRecord(text, pos, fields));
        got.push_back(fields);
    }
    auto* m = dlg->model();
    std::vector<std::vector<std::string>> want(1);
    for (int c = 0; c < m->columnCount(); ++c)
        want[0].push_back(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    want[0].push_back("冲突");
    for (int r = 0; r < m->rowCount(); ++r) {
        want.emplace_back();
        for (int c = 0; c < m->columnCount(); ++c)
            want.back().push_back(m->data(m->index(r, c), Qt::DisplayRole).toString().toStdString());
        want.back().push_back(r == 0 ? "none" : "ip");
    }
    EXPECT_EQ(got, want);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1][kColName], "仓库, 北门");
    EXPECT_EQ(got[3][kColName], "说\"你好\"");
}

// The names of the sleep locks logind holds now ("who" of each "sleep" entry).
std::vector<std::string> SleepLockHolders() {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "ListInhibitors");
    QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
    std::vector<std::string> out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
    // a(ssssuu): what, who, why, mode, uid, pid
    const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        arg.beginStructure();
        arg >> what >> who >> why >> mode >> uid >> pid;
        arg.endStructure();
        if (what.contains("sleep") && pid == uint(::getpid())) out.push_back(who.toStdString());
    }
    arg.endArray();
    return out;
}

// While the window runs the PC refuses to suspend: logind holds our "sleep" block lock, and gives
// it back when the window closes.
TEST_F(MainWindowTest, SuspendIsRefusedWhileTheWindowRuns) {
    Open();
    SleepInhibitor* inhibitor = dlg->sleep_inhibitor();
    ASSERT_NE(inhibitor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inhibitor->answered(); }, 10000));
    if (!inhibitor->bus_available()) GTEST_SKIP() << "no system D-Bus here";
    if (!inhibitor->held()) GTEST_SKIP() << "logind did not grant a sleep lock (absent here)";
    EXPECT_EQ(SleepLockHolders(), (std::vector<std::string>{"zarezazed"}));
    dlg->close();
    EXPECT_FALSE(inhibitor->held());
    EXPECT_TRUE(SleepLockHolders().empty());
}

}  // namespace
}  // namespace lp
