#include "app/qt/device_list_model.h"

#include <QBrush>
#include <QColor>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>

namespace lp {

DeviceListModel::DeviceListModel(DeviceRegistry& registry, QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), registry_(registry), headers_(std::move(headers)) {
    registry_.SetObserver(this);
    rows_ = registry_.Rows();
    clock_.start();
}

DeviceListModel::~DeviceListModel() { registry_.SetObserver(nullptr); }

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const DeviceRow& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(row.cells[index.column()]);
    case Qt::ToolTipRole:
        // A status written into a narrow column ("升级包已发送，摄像机正在升级") reads whole on hover.
        if (row.cells[index.column()].empty()) return {};
        return QString::fromStdString(row.cells[index.column()]);
    case Qt::BackgroundRole:
        if (!row.colour) return {};
        return QBrush(QColor(*row.colour & 0xFF, (*row.colour >> 8) & 0xFF, (*row.colour >> 16) & 0xFF));
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size()) return {};
    return headers_[section];
}

void DeviceListModel::RowsReset() {
    std::lock_guard lock(mu_);
    reset_ = true;
    changed_.clear();
    ScheduleLocked();
}

void DeviceListModel::RowInserted(int) {
    // Appended rows are those past the count shown; nothing to note but the refresh.
    std::lock_guard lock(mu_);
    ScheduleLocked();
}

void DeviceListModel::RowChanged(int row) {
    std::lock_guard lock(mu_);
    if (!reset_) changed_.push_back(row);
    ScheduleLocked();
}

void DeviceListModel::ScheduleLocked() {
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(this, [this] { RefreshWhenDue(); }, Qt::QueuedConnection);
}

void DeviceListModel::RefreshWhenDue() {
    const qint64 since = clock_.elapsed() - last_refresh_ms_;
    if (since >= 2 * kBurstIntervalMs) quick_refreshes_ = 0;  // the list was quiet: no burst
    quick_refreshes_ = std::min(quick_refreshes_ + 1, kBurstRefreshes + 1);
    if (quick_refreshes_ <= kBurstRefreshes || since >= kBurstIntervalMs) return Refresh();
    // Notes keep piling up meanwhile without asking again (the refresh is still scheduled).
    QTimer::singleShot(kBurstIntervalMs - since, this, [this] { Refresh(); });
}

void DeviceListModel::Refresh() {
    last_refresh_ms_ = clock_.elapsed();
    bool reset;
    std::vector<int> changed;
    {
        std::lock_guard lock(mu_);
        scheduled_ = false;
        reset = std::exchange(reset_, false);
        changed.swap(changed_);
    }
    // The registry may change between the reads below; every such change has left a note of its own,
    // so the next refresh mends what this one read in between.
    if (reset) {
        std::vector<DeviceRow> fresh = registry_.Rows();
        beginResetModel();
        rows_ = std::move(fresh);
        endResetModel();
        return;
    }
    const int shown = static_cast<int>(rows_.size());
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // Rows changed in place, told to the view as runs of neighbouring rows.
    int run_first = -1, run_last = -1;
    auto end_run = [&] {
        if (run_first >= 0) emit dataChanged(index(run_first, 0), index(run_last, kColumnCount - 1));
        run_first = run_last = -1;
    };
    for (int row : changed) {
        if (row < 0 || row >= shown) continue;  // appended since, fetched below
        auto fresh = registry_.Row(row);
        if (!fresh) continue;  // the list shrank: its reset note follows
        rows_[row] = std::move(*fresh);
        if (row != run_last + 1) end_run();
        if (run_first < 0) run_first = row;
        run_last = row;
    }
    end_run();
    std::vector<DeviceRow> added = registry_.RowsFrom(shown);
    if (added.empty()) return;
    beginInsertRows({}, shown, shown + static_cast<int>(added.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    endInsertRows();
}

}  // namespace lp
