#include "app/qt/device_list_model.h"

#include <QBrush>
#include <QColor>
#include <QMetaObject>

namespace lp {

DeviceListModel::DeviceListModel(DeviceRegistry& registry, QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), registry_(registry), headers_(std::move(headers)) {
    registry_.SetObserver(this);
    rows_ = registry_.Rows();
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

void DeviceListModel::Schedule(bool reset) {
    if (reset) reset_ = true;
    if (pending_.exchange(true)) return;
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
}

void DeviceListModel::Refresh() {
    pending_ = false;
    const bool reset = reset_.exchange(false);
    std::vector<DeviceRow> fresh = registry_.Rows();
    const int old_count = static_cast<int>(rows_.size());
    const int new_count = static_cast<int>(fresh.size());
    if (reset || new_count < old_count) {
        beginResetModel();
        rows_ = std::move(fresh);
        endResetModel();
        return;
    }
    if (new_count > old_count) {
        beginInsertRows({}, old_count, new_count - 1);
        rows_ = std::move(fresh);
        endInsertRows();
    } else {
        rows_ = std::move(fresh);
    }
    if (old_count > 0) emit dataChanged(index(0, 0), index(old_count - 1, kColumnCount - 1));
}

}  // namespace lp
