// Qt model over the device registry. Registry changes arrive on receiver and worker threads; the
// model notes which rows they touched and catches up on the UI thread once per event-loop turn:
// rows appended since are fetched and inserted as one run, rows changed in place are fetched again,
// and only a reset (cleared, sorted, a row removed) copies the whole list. While changes keep coming
// faster than anyone reads (a thousand cameras answering a search), the model catches up 20 times a
// second instead of every turn: each catching up repaints the list, which costs the window's thread
// milliseconds.
#pragma once

#include "discovery/device_registry.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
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

    // A burst: this many refreshes in a row, each less than 2 * kBurstIntervalMs after the one before.
    // In a burst a refresh waits until kBurstIntervalMs after the previous one; a pause of
    // 2 * kBurstIntervalMs ends the burst.
    static constexpr int kBurstRefreshes = 16;
    static constexpr qint64 kBurstIntervalMs = 50;

private:
    void ScheduleLocked();
    void RefreshWhenDue();

    DeviceRegistry& registry_;
    QStringList headers_;
    std::vector<DeviceRow> rows_;  // what the view shows; UI thread only
    QElapsedTimer clock_;          // UI thread only, like the two below
    qint64 last_refresh_ms_ = -2 * kBurstIntervalMs;
    int quick_refreshes_ = 0;      // queued refreshes in a row, each soon after the one before

    std::mutex mu_;  // the notes below
    bool reset_ = false;
    std::vector<int> changed_;  // rows changed in place since the last refresh
    bool scheduled_ = false;
};

}  // namespace lp
