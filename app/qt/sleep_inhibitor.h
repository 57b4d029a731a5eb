// Keeps the PC from suspending while the tool runs: a "sleep" block lock taken from logind over
// the system D-Bus. The lock is the file descriptor logind hands out; closing it (Release, or the
// process ending) gives it back. Without a system bus or without logind there is nothing to take
// and nothing happens. The request is asynchronous, so a slow bus never holds up the window.
#pragma once

#include <QObject>
#include <QString>

namespace lp {

class SleepInhibitor : public QObject {
    Q_OBJECT
public:
    SleepInhibitor(const QString& who, const QString& why, QObject* parent = nullptr);
    ~SleepInhibitor() override;

    // Sends the request; held() turns true when logind granted it.
    void Acquire();
    void Release();
    bool held() const { return fd_ >= 0; }
    // logind answered (granted or refused), or there is no bus to ask.
    bool answered() const { return answered_; }
    // False when the system bus cannot be reached (no lock will ever be held).
    bool bus_available() const { return bus_available_; }

signals:
    void acquired();

private:
    QString who_, why_;
    int fd_ = -1;
    bool bus_available_ = false;
    bool released_ = false;
    bool answered_ = false;
};

}  // namespace lp
