/*
 * Runs the MAC reassignment command. It snapshots the device list and stops with a message when
 * two rows share an IP. Otherwise it sends two rounds of conflict notices to each row whose MAC
 * text repeats later in the list. It then hands every row's IP and MAC to AssignMacsFromServer.
 * The assign options' message and pause callbacks drive both the notices and the server step. A
 * pause that returns false ends the command as kStopped before the server is contacted.
 */
#include "provisioning/mac_reassign.h"

#include "discovery/discovery_send.h"

#include <cstdio>

namespace lp {

// Quadratic scan: each row with a record looks for the first later row with the same MAC cell, and
// only the earlier row of a match is listed. For MAC texts A, B, A, A the result is {0, 2}.
std::vector<size_t> MacNoticeRows(const std::vector<DeviceRow>& rows) {
    std::vector<size_t> out;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].record.ip.empty()) continue;  // no DeviceRecord
        for (size_t j = i + 1; j < rows.size(); ++j) {
            if (rows[j].cells[kColMac] == rows[i].cells[kColMac]) {
                out.push_back(i);
                break;
            }
        }
    }
    return out;
}

// Without a socket no datagram is attempted and false is returned.
bool SendMacNotice(const DeviceRow& row, MsgCode code) {
    return row.record.socket && SendMacConflictNotice(*row.record.socket, code, row.cells[kColIp]);
}

MacReassignResult ReassignMacs(const DeviceRegistry& registry, const MacReassignOptions& opt) {
    MacReassignResult res;
    res.rows = registry.Rows();
    if (res.rows.empty()) return res;
    const MacAssignOptions& a = opt.assign;
    auto say = [&](const std::string& text) {
        if (a.message) a.message(text);
    };
    auto pause = [&](int ms) { return !a.pause || a.pause(ms); };
    if (registry.HasDuplicateIp()) {
        res.status = MacReassignStatus::kDuplicateIp;
        say(kMacDuplicateIpText);
        return res;
    }
    // From here on any early return reports a stop; only the finished server step turns it into
    // kRan.
    res.status = MacReassignStatus::kStopped;
    const MacNoticeSender send = opt.notice ? opt.notice : MacNoticeSender(SendMacNotice);
    const std::vector<size_t> notice_rows = MacNoticeRows(res.rows);
    auto pass = [&](MsgCode code) {
        for (size_t i : notice_rows) {
            if (!send(res.rows[i], code)) {
                char text[300];
                // The IP is cut to 255 bytes so that it and the format's other bytes fit the
                // 300-byte buffer.
                std::snprintf(text, sizeof text, kMacNoticeFailedFormat, res.rows[i].cells[kColIp].substr(0, 255).c_str());
                say(text);
            }
            // The gap follows every notice, sent or failed; a refused pause abandons the rest of
            // the pass.
            if (!pause(kMacNoticeGapMs)) return false;
        }
        return true;
    };
    // Order: first pass, 1200 ms, second pass, 2000 ms, then the server; a stop at any point skips
    // the server step.
    if (!pass(MsgCode::MacConflictNotice1) || !pause(kMacBetweenPassesMs)) return res;
    if (!pass(MsgCode::MacConflictNotice2) || !pause(kMacBeforeServerMs)) return res;

    std::vector<MacTarget> targets;
    // Every row becomes a target, not only the ones that got notices.
    for (const DeviceRow& r : res.rows) targets.push_back({r.cells[kColIp], r.cells[kColMac]});
    res.assign = AssignMacsFromServer(targets, a);
    res.status = MacReassignStatus::kRan;
    return res;
}

}  // namespace lp
