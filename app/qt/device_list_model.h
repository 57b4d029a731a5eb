// Qt model over the device registry. Registry changes arrive on receiver and worker threads; the
// model notes which rows they touched and catches up on the UI thread once per event-loop turn:
// rows appended since are fetched and inserted as one run, rows changed in place are fetched again,
// and only a reset (cleared, sorted, a row removed) copies the whole list.
#pragma once

#include "discovery/device_registry.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <mutex>
#include <vector>

namespace lp {

class DeviceListModel : public QAbstractTableModel, public RegistryObserver {
    Q_OBJECT
public:
    DeviceListModel(DeviceRegistry& registry, QStringList headers, QObject* parent = nullptr);
    ~DeviceListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Brings the view up to date with the registry now (normally done on the next event-loop turn).
    void Refresh();

    // Called under the registry's lock, on any thread: they only take notes.
    void RowsReset() override;
    void RowInserted(int) override;
    void RowChanged(int row) override;
    void RowRemoved(int) override { RowsReset(); }

private:
    void ScheduleLocked();

    DeviceRegistry& registry_;
    QStringList headers_;
    std::vector<DeviceRow> rows_;  // what the view shows; UI thread only

    std::mutex mu_;  // the notes below
    bool reset_ = false;
    std::vector<int> changed_;  // rows changed in place since the last refresh
    bool scheduled_ = false;
};

}  // namespace lp
