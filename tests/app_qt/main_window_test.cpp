// The main window on Qt's offscreen platform: controls, keys, sorting and selection by mouse.
#include "app/control_ids.h"
#include "app/qt/device_list_model.h"
#include "app/qt/lanprobe_dlg.h"
#include "widgets/sortable_list_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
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
        dlg = std::make_unique<CLanProbeDlg>(o);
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

    fs::path home;
    std::unique_ptr<CLanProbeDlg> dlg;
    std::vector<std::string> boxes;
};

TEST_F(MainWindowTest, ControlsTitleAndStartUpStates) {
    Open();
    EXPECT_EQ(dlg->windowTitle().toStdString(), "zarezazed - (普通版) - V3.2 - 2018080211");
    for (const auto& b : kMainButtons) {
        auto* button = qobject_cast<QPushButton*>(dlg->control(b.id));
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->text().toStdString(), b.caption);
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->isEnabled(), b.id == kIdSearch) << b.caption;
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

    auto* header = dlg->list()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(kColIp) + 5, 5));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"10.0.0.3:-", "10.0.0.20:#ff0a0a", "10.0.0.20:#ff0a0a"}));
    EXPECT_EQ(reg.Cell(0, kColIp), "10.0.0.3");  // the rows themselves moved
    EXPECT_EQ(reg.Cell(0, kColName), "b");
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(kColIp) + 5, 5));
    EXPECT_EQ(reg.Cell(2, kColIp), "10.0.0.3");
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

}  // namespace
}  // namespace lp
