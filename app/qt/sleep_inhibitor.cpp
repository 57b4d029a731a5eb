/*
 * Requests a logind "sleep" block lock over the system bus without waiting, and keeps it as a
 * duplicated file descriptor until Release or destruction. Acquire resets the flags and sends
 * Inhibit. A watcher's callback then stores the descriptor. If Release runs before the reply
 * arrives, it sets released_, and the late grant is dropped instead of held.
 */
#include "app/qt/sleep_inhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace lp {

SleepInhibitor::SleepInhibitor(const QString& who, const QString& why, QObject* parent)
    : QObject(parent), who_(who), why_(why) {}

SleepInhibitor::~SleepInhibitor() { Release(); }

void SleepInhibitor::Acquire() {
    QDBusConnection bus = QDBusConnection::systemBus();
    bus_available_ = bus.isConnected();
    // With no bus no reply will ever come, so the request counts as answered at once.
    answered_ = !bus_available_;
    if (!bus_available_) return;
    released_ = false;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "Inhibit");
    call << QString("sleep") << who_ << why_ << QString("block");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        answered_ = true;
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        // A reply that arrives after Release is ignored, so nothing is locked after the caller let
        // go.
        if (released_ || reply.isError() || !reply.value().isValid()) return;  // no logind: nothing to hold
        // The reply's descriptor is closed with the reply; keep our own copy as the lock.
        fd_ = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        // acquired fires only when the duplicate worked; if fcntl fails, fd_ stays -1 and held()
        // stays false.
        if (fd_ >= 0) emit acquired();
    });
}

void SleepInhibitor::Release() {
    released_ = true;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace lp
