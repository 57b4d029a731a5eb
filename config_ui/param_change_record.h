// The parameter dialog's own changes as the station record keeps them. Every set the dialog sends
// belongs to one group (named as the command line names it); when the dialog closes, each group the
// operator changed leaves one "params:<group>" line for the dialog's camera, with the outcome of its
// last change:
//   ok          the set went out on the dialog's connection;
//   failed      the send failed, or the dialog closed before the set had gone out;
//   unreachable the dialog had no connection to send it on;
//   refused     the operator's change was not sent (an out-of-range value) and no set of the group
//               was; the detail is the message the operator saw.
// Copies to every camera ("应用到所有摄像机") are recorded by their own run, never here.
#pragma once

#include "config_ui/param_groups.h"
#include "config_ui/param_session.h"
#include "config_ui/param_sets.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lp {

// The group a set command of the dialog belongs to; none for a command no group sends.
std::optional<ParamGroup> GroupOfSet(std::string_view command);

class ParamChangeRecord {
public:
    // Queues f on the session; its group's outcome is kept when the session has sent it.
    void Send(ParamSession& session, SetFrame f);
    // The operator's change of group g was not sent; message: what the operator was told.
    void Refused(ParamGroup g, std::string message);
    // Writes one line per group changed, in the order first changed, for the camera at ip; only the
    // first call writes. Close the session first, so that nothing of it is still on its way.
    void Close(const std::string& ip);

private:
    struct Change {
        ParamGroup group;
        int pending = 0;     // sets queued whose outcome is not known yet
        bool tried = false;  // a set of the group was sent or failed
        const char* result = nullptr;
        std::string detail;
    };
    Change& ChangeOf(ParamGroup g);  // under mu_
    void Done(ParamGroup g, ParamSession::SendOutcome o);

    std::mutex mu_;
    std::vector<Change> changes_;
    bool closed_ = false;
};

}  // namespace lp
