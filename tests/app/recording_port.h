// An operator who answers from a script and remembers everything the tool showed.
#pragma once

#include "app/operator_port.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lp {

// Every call the tool makes on the operator becomes one string in log_, written under mu_ and
// signalled on cv_, so a test can check the order of calls or wait for one from another thread.
class RecordingPort : public OperatorPort {
public:
    std::function<void(int, int)> on_notice;  // where posted notices are delivered

    void ShowMessage(const std::string& text, const std::string& = {}) override { Log("message:" + text); }
    bool AskYesNo(const std::string& caption, const std::string&) override {
        Log("ask:" + caption);
        std::lock_guard lock(mu_);
        // Once the scripted answers run out, every further question reads as "no"; the "ask:"
        // entry is logged either way.
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void EnableControl(int id, bool enabled) override {
        std::lock_guard lock(mu_);
        // enabled_ keeps only the latest state per id, while log_ keeps every change in order.
        enabled_[id] = enabled;
        log_.push_back((enabled ? "enable:" : "disable:") + std::to_string(id));
        cv_.notify_all();
    }
    void SetBusy(bool busy) override { Log(busy ? "busy:on" : "busy:off"); }
    void ShowProgress(int min, int max) override { Log("progress:" + std::to_string(min) + ".." + std::to_string(max)); }
    void SetProgress(int pos) override { Log("pos:" + std::to_string(pos)); }
    void HideProgress() override { Log("progress:hide"); }
    void PostNotice(int notice, int param) override {
        // Logged before the callback runs, so the entry is there even when on_notice is unset.
        Log("notice:" + std::to_string(notice));
        if (on_notice) on_notice(notice, param);
    }

    std::deque<bool> answers;

    std::vector<std::string> log() const {
        std::lock_guard lock(mu_);
        return log_;
    }
    bool enabled(int id) const {
        std::lock_guard lock(mu_);
        auto it = enabled_.find(id);
        // An id never enabled or disabled reads as disabled.
        return it != enabled_.end() && it->second;
    }
    // Waits (bounded) until an entry equal to `entry` has been logged `count` times.
    bool WaitFor(const std::string& entry, int count = 1) {
        std::unique_lock lock(mu_);
        // Woken by Log and EnableControl; returns false if the count is still short after 20
        // seconds.
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::count(log_.begin(), log_.end(), entry) >= count;
        });
    }
    void Clear() {
        std::lock_guard lock(mu_);
        // Only the log is emptied: control states and any unused answers carry over.
        log_.clear();
    }

private:
    void Log(std::string s) {
        std::lock_guard lock(mu_);
        log_.push_back(std::move(s));
        cv_.notify_all();
    }
    // Mutable so that the const readers log() and enabled() can lock it.
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> log_;
    std::map<int, bool> enabled_;
};

}  // namespace lp
