// Qt model over the device registry. Registry changes arrive on receiver and worker threads; the
// model takes a snapshot on the UI thread, coalescing bursts of changes into one refresh.
#pragma once

#include "discovery/device_registry.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <atomic>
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

    void RowsReset() override { Schedule(true); }
    void RowInserted(int) override { Schedule(false); }
    void RowChanged(int) override { Schedule(false); }
    void RowRemoved(int) override { Schedule(true); }

private:
    void Schedule(bool reset);

    DeviceRegistry& registry_;
    QStringList headers_;
    std::vector<DeviceRow> rows_;
    std::atomic<bool> pending_{false};
    std::atomic<bool> reset_{false};
};

}  // namespace lp
