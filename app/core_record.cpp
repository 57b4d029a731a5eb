/*
 * Sets up a StationRecord for the core: the folder it writes to, how an IP becomes a MAC, and
 * where failures are reported. One constructor takes MACs from the device list and reports through
 * the operator port. The other resolves MACs from the neighbour table and reports through a
 * callback. The helpers build an IP-to-MAC map from the list and write one change record per IP
 * reassignment.
 */
#include "app/core_record.h"

#include "command/param_structs.h"
#include "platform/arp.h"
#include "provisioning/record_server.h"

namespace lp {

namespace {

StationRecord::Options RecordOptions(const AppSettings& settings, std::function<std::string(const std::string&)> mac_of,
                                     std::function<void(const std::string&)> tell) {
    StationRecord::Options o;
    o.folder = settings.program_dir;
    o.mac_of = std::move(mac_of);
    // A record server sender is created only when server logging is enabled. Failures reach tell
    // with kRecordFailedPrefix in front of the text.
    if (settings.log_server)
        o.server = MakeRecordServerSender(LoadRecordServerAccount(settings.server_address, settings.config_path));
    o.on_error = [tell = std::move(tell)](const std::string& what) { tell(kRecordFailedPrefix + what); };
    return o;
}

}  // namespace

// The lambdas keep references to registry and port, so both must outlive this object.
CoreRecord::CoreRecord(const AppSettings& settings, const DeviceRegistry& registry, OperatorPort& port)
    : record_(RecordOptions(
          settings, [&registry](const std::string& ip) { return ListedMac(registry, ip); },
          [&port](const std::string& text) { port.ShowMessage(text); })) {}

CoreRecord::CoreRecord(const AppSettings& settings, std::function<void(const std::string&)> tell)
    : record_(RecordOptions(
          settings,
          [](const std::string& ip) {
              // An address with no neighbour-table entry gives an empty MAC.
              const auto mac = ResolveMac(ip);
              return mac ? FormatMac(*mac) : std::string();
          },
          std::move(tell))) {}

// Rebuilds the whole map on each call, so each lookup is a full pass over the rows.
std::string ListedMac(const DeviceRegistry& registry, const std::string& ip) {
    const MacsByAddress macs = ListedMacs(registry);
    const auto it = macs.find(ip);
    return it == macs.end() ? std::string() : it->second;
}

MacsByAddress ListedMacs(const DeviceRegistry& registry) {
    MacsByAddress out;
    for (const DeviceRow& r : registry.Rows()) {
        // A cell that does not parse as a MAC is stored as empty. Each repeat of an address clears
        // its entry, so an address listed twice or more maps to an empty MAC.
        const std::string& mac = ParseMac(r.cells[kColMac]) ? r.cells[kColMac] : std::string();
        // Rows sharing an address may all show the one MAC the neighbour table knows for it.
        if (auto [it, fresh] = out.emplace(r.cells[kColIp], mac); !fresh) it->second.clear();
    }
    return out;
}

void RecordReassignments(const std::vector<Reassignment>& done, const MacsByAddress& macs) {
    for (const Reassignment& a : done) {
        const auto it = macs.find(a.old_ip);
        const std::string mac = it == macs.end() ? std::string() : it->second;
        // Writes one record per reassignment, with the MAC listed for the old address, or empty
        // when that address was not listed or was duplicated. The status reflects whether the send
        // succeeded.
        RecordChange({"ip", a.old_ip, mac, a.old_ip, a.new_ip, a.send_ok ? kChangeOk : kChangeFailed, ""});
    }
}

}  // namespace lp
