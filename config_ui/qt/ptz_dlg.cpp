/*
 * A camera's pan-tilt dialog: a press-and-hold pad, a preset list, cruise and function-preset
 * controls beside a live picture, with every camera command run on one worker queue so the
 * window's thread never waits on the camera. The constructor posts the connect, the preset fetch
 * and the cruise-time query. Each button then posts its operation through Queue, which runs it
 * against ptz_ on the worker and queues the outcome back to the window's thread. There ShowResult
 * shows the returned text in the status line and, when asked, rebuilds the preset list. A QPointer
 * check drops any outcome that arrives after the dialog is gone.
 */
#include "config_ui/qt/ptz_dlg.h"

#include "widgets/pane_preview.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lp {

namespace {

// The explicit length keeps every byte, embedded zeros included, and needs no terminator.
QString U(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

CPTZDlg::CPTZDlg(const TextTable& text, std::string ip, uint16_t port, DecoderOpenLock* decoder_lock, QWidget* parent)
    : QDialog(parent), ip_(std::move(ip).substr(0, 63)), port_(port), worker_(std::make_unique<TaskQueue>()) {
    setWindowTitle(U(ip_ + " - 云台设置"));
    BuildControls(text);
    // "5" shows until the worker's query returns a cruise time, and stays if the query gives none.
    static_cast<QLineEdit*>(control(kPtzIdCruiseTimeEdit))->setText("5");

    // Connection, preset list and cruise time on the worker; without a connection every control
    // stays inert (and says so).
    // Live picture only once the command connection is up, as the list and the cruise time.
    if (decoder_lock)
        connect(this, &CPTZDlg::ready, this, [this, decoder_lock](bool up) {
            // The picture starts only on ready(true) and only when a decoder lock was given; with
            // no lock there is never a live picture.
            if (up) preview_->StartOwn(ip_, port_, 0, decoder_lock);
        });
    // self becomes null once the dialog is destroyed, so the queued lambda checks it before
    // touching any member.
    QPointer<CPTZDlg> self(this);
    worker_->Post([this, self] {
        // Connect, preset refresh and cruise query all block on the camera, which is why they run
        // here and not on the window's thread.
        bool up = ptz_.Connect(ip_, port_);
        std::vector<std::string> rows;
        std::optional<std::string> cruise;
        if (up) {
            ptz_.RefreshPresets();
            rows = ptz_.presets();
            cruise = ptz_.QueryCruiseTime();
        }
        // up, rows and cruise are captured by value, so the window's thread gets its own copies.
        QMetaObject::invokeMethod(
            this,
            [this, self, up, rows, cruise] {
                if (!self) return;
                // An empty text clears the status line. The rows are always passed here, so a
                // failed connect still leaves an empty list.
                ShowResult(up ? "" : "no connection to the camera", &rows);
                if (cruise) static_cast<QLineEdit*>(control(kPtzIdCruiseTimeEdit))->setText(U(*cruise));
                emit ready(up);
            },
            Qt::QueuedConnection);
    });
}

CPTZDlg::~CPTZDlg() {
    // Returns at once: a connect, send or query under way fails, the queued actions are dropped,
    // and a stream still opening is left to end on its own.
    ptz_.Interrupt();
    worker_->Stop();
    ptz_.Close();
    preview_->Stop();
}

void CPTZDlg::BuildControls(const TextTable& text) {
    // Each widget is stored under its id and named with the id's number, so control(id) and
    // object-name lookups both find it.
    auto add = [this](int id, QWidget* w) {
        controls_[id] = w;
        w->setObjectName(QString::number(id));
        return w;
    };
    auto label = [&](int id, TextId t) { return add(id, new QLabel(U(text.Utf8(t)), this)); };
    auto button = [&](int id, const QString& caption) { return static_cast<QPushButton*>(add(id, new QPushButton(caption, this))); };
    auto edit = [&](int id, int max_chars) {
        auto* e = new QLineEdit(this);
        // Caps how many characters the operator can type into the edit.
        e->setMaxLength(max_chars);
        return static_cast<QLineEdit*>(add(id, e));
    };

    preview_ = new PanePreview(352, 288, this);
    preview_->setMinimumSize(352, 288);
    QWidget* picture = add(kPtzIdPicture, preview_);

    // The press-and-hold pad: direction, zoom, focus, S.
    auto* pad = new QGridLayout;
    std::map<int, QPushButton*> hold;
    for (const PtzButton& b : kPtzHoldButtons) {
        QPushButton* w = button(b.id, b.caption);
        // With no auto-repeat, a held button sends Press once on press and Release once on
        // release.
        w->setAutoRepeat(false);
        const int action = b.action;
        // Press and Release both pass through the worker, so a quick click still sends the release
        // after its press.
        connect(w, &QPushButton::pressed, this, [this, action] { Queue([action](PtzControl& p) { return p.Press(action); }); });
        connect(w, &QPushButton::released, this, [this] { Queue([](PtzControl& p) { return p.Release(); }); });
        hold[b.id] = w;
    }
    pad->addWidget(hold[kPtzIdUp], 0, 1);
    pad->addWidget(hold[kPtzIdLeft], 1, 0);
    pad->addWidget(hold[kPtzIdS], 1, 1);
    pad->addWidget(hold[kPtzIdRight], 1, 2);
    pad->addWidget(hold[kPtzIdDown], 2, 1);
    pad->addWidget(label(kPtzIdZoomStatic, TextId::S_PTZ_ZOOM_STATIC), 3, 0);
    pad->addWidget(hold[kPtzIdZoomOut], 3, 1);
    pad->addWidget(hold[kPtzIdZoomIn], 3, 2);
    pad->addWidget(label(kPtzIdFocusStatic, TextId::S_PTZ_FOCUSE_STATIC), 4, 0);
    pad->addWidget(hold[kPtzIdFocusNear], 4, 1);
    pad->addWidget(hold[kPtzIdFocusFar], 4, 2);

    // Presets.
    list_ = new QTableWidget(0, 1, this);
    add(kPtzIdPresetList, list_);
    list_->setHorizontalHeaderLabels({U(text.Utf8(TextId::S_PTZ_ListTitle))});
    list_->setColumnWidth(0, 200);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->verticalHeader()->hide();
    QLineEdit* preset = edit(kPtzIdPresetEdit, kPresetEditChars);
    connect(button(kPtzIdAddPreset, U(text.Utf8(TextId::S_PTZ_ADDPRESET_BUT))), &QPushButton::clicked, this, [this, preset] {
        QPointer<QLineEdit> e(preset);
        // The name is read when the button is clicked. The edit is cleared only if the add
        // returned an empty text and the edit still exists, and the list is refreshed afterwards.
        Queue([t = preset->text().toStdString()](PtzControl& p) { return p.AddPreset(t); }, true, [e] {
            if (e) e->clear();
        });
    });
    connect(button(kPtzIdDeletePreset, U(text.Utf8(TextId::S_PTZ_DELPRESET_BUT))), &QPushButton::clicked, this,
            [this] { Queue([name = SelectedName()](PtzControl& p) { return p.DeletePreset(name); }, true); });
    connect(button(kPtzIdGetPresets, U(text.Utf8(TextId::S_PTZ_GETPRESET_BUT))), &QPushButton::clicked, this,
            [this] { Queue([](PtzControl& p) { return p.RefreshPresets(); }, true); });
    connect(button(kPtzIdGotoPreset, U(text.Utf8(TextId::S_PTZ_GOPRESET_BUT))), &QPushButton::clicked, this,
            [this] { Queue([name = SelectedName()](PtzControl& p) { return p.GotoPreset(name); }); });
    auto* presets = new QGridLayout;
    presets->addWidget(label(kPtzIdAddPresetStatic, TextId::S_PTZ_ADDPRESET_STATIC), 0, 0);
    presets->addWidget(preset, 0, 1);
    presets->addWidget(control(kPtzIdAddPreset), 0, 2);
    presets->addWidget(label(kPtzIdNote, TextId::S_PTZ_NOTE), 1, 0, 1, 3);
    // The list spans rows 2 to 5 and two columns, so the three buttons in column 2 sit beside it.
    presets->addWidget(list_, 2, 0, 4, 2);
    presets->addWidget(control(kPtzIdGetPresets), 2, 2);
    presets->addWidget(control(kPtzIdGotoPreset), 3, 2);
    presets->addWidget(control(kPtzIdDeletePreset), 4, 2);

    // Cruise.
    QLineEdit* cruise = edit(kPtzIdCruiseTimeEdit, kCruiseEditChars);
    connect(button(kPtzIdCruiseTimeSet, U(text.Utf8(TextId::S_PTZ_CRUISETIME_BUT))), &QPushButton::clicked, this,
            [this, cruise] { Queue([t = cruise->text().toStdString()](PtzControl& p) { return p.SetCruiseTime(t); }); });
    connect(button(kPtzIdCruiseOn, U(text.Utf8(TextId::S_PTZ_CRUISESTART_BUT))), &QPushButton::clicked, this,
            [this] { Queue([](PtzControl& p) { return p.CruiseOn(); }); });
    connect(button(kPtzIdCruiseOff, U(text.Utf8(TextId::S_PTZ_CRUISESTOP_BUT))), &QPushButton::clicked, this,
            [this] { Queue([](PtzControl& p) { return p.CruiseOff(); }); });
    auto* cruising = new QGridLayout;
    cruising->addWidget(label(kPtzIdCruiseTimeStatic, TextId::S_PTZ_CRUISETIME_STATIC), 0, 0);
    cruising->addWidget(cruise, 0, 1);
    cruising->addWidget(control(kPtzIdCruiseTimeSet), 0, 2);
    cruising->addWidget(label(kPtzIdNote2, TextId::S_PTZ_NOTE2), 1, 0, 1, 3);
    cruising->addWidget(control(kPtzIdCruiseOn), 2, 0);
    cruising->addWidget(control(kPtzIdCruiseOff), 2, 1);

    // Function preset.
    QLineEdit* function = edit(kPtzIdFunctionEdit, kFunctionEditChars);
    connect(button(kPtzIdFunctionGo, U(text.Utf8(TextId::S_PTZ_GOFUNPRESET_BUT))), &QPushButton::clicked, this,
            [this, function] {
                Queue([t = function->text().toStdString()](PtzControl& p) { return p.CallFunctionPreset(t); });
            });
    auto* functions = new QGridLayout;
    functions->addWidget(label(kPtzIdFunctionStatic, TextId::S_PTZ_GOFUNPRESET_STATIC), 0, 0);
    functions->addWidget(function, 0, 1);
    functions->addWidget(control(kPtzIdFunctionGo), 0, 2);
    functions->addWidget(label(kPtzIdNote3, TextId::S_PTZ_NOTE3), 1, 0, 1, 3);
    functions->addWidget(label(kPtzIdNote4, TextId::S_PTZ_NOTE4), 2, 0, 1, 3);
    functions->addWidget(label(kPtzIdNote5, TextId::S_PTZ_NOTE5), 3, 0, 1, 3);

    status_ = new QLabel(this);
    status_->setObjectName("status");
    // Shows the last operation's text in red; it is empty after a success.
    status_->setStyleSheet("color: #B00000;");

    auto* side = new QVBoxLayout;
    side->addLayout(pad);
    side->addLayout(presets);
    side->addLayout(cruising);
    side->addLayout(functions);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 1);
    top->addLayout(side);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(status_);
}

QWidget* CPTZDlg::control(int id) const {
    auto it = controls_.find(id);
    // Unknown ids give nullptr; the constructor's casts rely on the edit ids being registered.
    return it == controls_.end() ? nullptr : it->second;
}

QString CPTZDlg::status() const { return status_->text(); }

std::string CPTZDlg::SelectedName() const {
    // Takes the first selected row, although single selection allows at most one. It gives an
    // empty name when nothing is selected or the row has no item.
    const auto rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    const QTableWidgetItem* item = list_->item(rows.first().row(), 0);
    return item ? item->text().toStdString() : std::string();
}

// Posts fn on the same worker that runs the camera operations.
void CPTZDlg::AfterQueued(std::function<void()> fn) { worker_->Post(std::move(fn)); }

void CPTZDlg::Queue(std::function<std::string(PtzControl&)> op, bool refresh_list, std::function<void()> on_sent) {
    QPointer<CPTZDlg> self(this);
    worker_->Post([this, self, op = std::move(op), refresh_list, on_sent = std::move(on_sent)] {
        // op returns a text that is empty on success, or the message to show.
        std::string why = op(ptz_);
        std::optional<std::vector<std::string>> rows;
        // The list is read on the worker after op, so it reflects the add, delete or refresh just
        // done.
        if (refresh_list) rows = ptz_.presets();
        QMetaObject::invokeMethod(
            this,
            [this, self, why, rows, on_sent] {
                if (!self) return;
                // A null rows pointer leaves the list as it is.
                ShowResult(why, rows ? &*rows : nullptr);
                if (why.empty() && on_sent) on_sent();
            },
            Qt::QueuedConnection);
    });
}

void CPTZDlg::ShowResult(const std::string& why, const std::vector<std::string>* rows) {
    status_->setText(U(why));
    if (!rows) return;
    // A rebuilt list has no selection: a row index would now name another preset.
    list_->clearSelection();
    list_->setCurrentItem(nullptr);
    // Setting the row count drops extra rows or adds missing ones; three names fill rows 0 to 2
    // with fresh items.
    list_->setRowCount(static_cast<int>(rows->size()));
    for (size_t i = 0; i < rows->size(); ++i) list_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(U((*rows)[i])));
}

void CPTZDlg::keyPressEvent(QKeyEvent* e) {
    // The dialog has no OK or Cancel: Enter and Escape close it.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        e->accept();
        // The dialog ends with result code 0.
        done(0);
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace lp
