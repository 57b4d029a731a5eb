#include "provisioning/mac_assign.h"

#include "command/fleet_runner.h"
#include "command/param_structs.h"
#include "provisioning/record_dao.h"
#include "record/change_log.h"

#include <ctime>
#include <deque>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace lp {

namespace {

constexpr char kSelectFree[] = "select mac from device where useflag=0 limit ?";
constexpr char kClaim[] = "update device set useflag=1 where mac=? and useflag=0";
constexpr char kHandBack[] = "update device set useflag=0 where mac=? and useflag=1";
// Marks every other spelling of an address just given (00-1A-... beside 00:1a:...) as used too, so
// neither this run nor another station hands the same six bytes out again.
constexpr char kRetireSpellings[] =
    "update device set useflag=1 where useflag=0 and upper(replace(replace(mac,'-',''),':',''))=?";
constexpr int kBatchCloseWaitMs = 2000;

class CommandPortChannel : public MacChannel {
public:
    explicit CommandPortChannel(Socket s) : s_(std::move(s)) {}
    ~CommandPortChannel() override { CloseCommandSocket(s_); }
    bool Send(std::span<const uint8_t> mac) override { return SendCommand(s_, kAssignMacCode, 0, mac); }

private:
    Socket s_;
};

std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Values name the same address when their six bytes are equal, whatever the separator and case;
// a value that is not an address is only equal to itself.
std::string AddressKey(const std::string& value) {
    auto bytes = ParseMac(value);
    if (!bytes) return "?" + value;
    static const char* hex = "0123456789ABCDEF";
    std::string key;
    for (uint8_t b : *bytes) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

// The batch's free addresses, and more of them on demand, never handing out one address twice.
class FreeAddresses {
public:
    FreeAddresses(CRecordDao& dao) : dao_(dao) {}

    // Reads up to limit free addresses not offered before, each once whatever its spelling (more
    // rows are read when spellings of one address took places); false when the statement failed.
    bool Read(size_t limit) {
        for (size_t ask = limit + seen_.size();;) {
            if (dao_.Execute(kSelectFree, {SqlParam(ask)}) != 0) return false;
            queue_.clear();
            std::set<std::string> queued;
            const std::vector<DbRow> rows = dao_.FetchRows();
            for (const DbRow& r : rows) {
                auto it = r.find("mac");
                const std::string v = it == r.end() ? std::string() : it->second;
                const std::string key = AddressKey(v);
                if (!seen_.count(key) && queued.insert(key).second) queue_.push_back(v);
            }
            if (queue_.size() >= limit || rows.size() < ask) return true;
            ask += limit - queue_.size();
        }
    }
    size_t available() const { return queue_.size(); }
    // The next value not offered before; when the read ones ran out, reads again for `wanted`
    // cameras. nullopt when the server has none left or failed.
    std::optional<std::string> Next(size_t wanted, bool* error) {
        if (queue_.empty() && !Read(wanted)) {
            *error = true;
            return std::nullopt;
        }
        if (queue_.empty()) return std::nullopt;
        std::string v = queue_.front();
        queue_.pop_front();
        seen_.insert(AddressKey(v));
        return v;
    }

private:
    CRecordDao& dao_;
    std::deque<std::string> queue_;
    std::set<std::string> seen_;  // AddressKey of every value offered
};

}  // namespace

std::vector<size_t> MacBatchSizes(size_t n) {
    if (n == 0) return {};
    if (n <= kMacBatchSize) return {n};
    std::vector<size_t> sizes(n / kMacBatchSize, kMacBatchSize);
    if (n % kMacBatchSize) sizes.push_back(n % kMacBatchSize);
    return sizes;
}

std::optional<std::array<uint8_t, 6>> ParseServerMac(std::string_view text) { return ParseMac(text); }

std::unique_ptr<MacChannel> OpenCommandPortChannel(const std::string& ip) {
    Socket s = ConnectCommandSocket(ip, kCommandPort);
    if (!s.valid()) return nullptr;
    return std::make_unique<CommandPortChannel>(std::move(s));
}

bool AppendMacRecord(const std::string& path, const std::string& station, const std::string& ip,
                     const std::string& old_mac, const std::string& new_mac) {
    struct stat st {};
    const bool fresh = ::stat(path.c_str(), &st) != 0 || st.st_size == 0;
    std::ofstream f(path, std::ios::app | std::ios::binary);
    if (!f) return false;
    if (fresh) f << "time,station,camera_ip,old_mac,new_mac\n";
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    f << when << ',' << CsvField(station) << ',' << CsvField(ip) << ',' << CsvField(old_mac) << ','
      << CsvField(new_mac) << '\n';
    f.flush();
    return static_cast<bool>(f);
}

MacAssignResult AssignMacsFromServer(const std::vector<MacTarget>& targets, const MacAssignOptions& opt) {
    MacAssignResult res;
    const size_t n = targets.size();
    res.outcome.assign(n, MacOutcome::kNotServed);
    res.new_mac.assign(n, {});
    if (n == 0) return res;
    auto say = [&](const std::string& text) {
        if (opt.message) opt.message(text);
    };
    const MacChannelOpener open = opt.open ? opt.open : MacChannelOpener(OpenCommandPortChannel);

    CRecordDao dao;
    if (dao.Connect(opt.account) != 1) {
        say(kMacConnectFailedText);
        res.failed = true;
        return res;
    }

    bool record_warned = false;
    std::vector<std::string> malformed;
    size_t first = 0;  // first row of the batch
    for (size_t c : MacBatchSizes(n)) {
        if (opt.stop.stop_requested()) break;
        res.batch_limits.push_back(c);
        FreeAddresses free(dao);
        if (!free.Read(c)) {
            say(kMacSelectFailedText);
            res.failed = true;
            break;
        }
        if (free.available() < c) {
            say(kMacShortDataText);
            res.failed = true;
            break;
        }

        std::vector<std::unique_ptr<MacChannel>> chan(c);
        RunForEach(c, opt.connect_concurrency, [&](size_t k) { chan[k] = open(targets[first + k].ip); }, opt.stop);

        for (size_t k = 0; k < c; ++k) {
            const size_t row = first + k;
            if (!chan[k]) {
                res.outcome[row] = MacOutcome::kUnreachable;
                RecordChange({"mac", targets[row].ip, targets[row].old_mac, targets[row].old_mac, "", kChangeUnreachable, ""});
                continue;
            }
            // Claim the next free address that parses; a claim lost to another station moves on.
            std::optional<std::string> mac;
            std::array<uint8_t, 6> bytes{};
            bool end_batch = false;
            while (!mac) {
                bool error = false;
                std::optional<std::string> v = free.Next(c - k, &error);
                if (!v) {
                    say(error ? kMacSelectFailedText : kMacShortDataText);
                    end_batch = true;
                    break;
                }
                auto parsed = ParseServerMac(*v);
                if (!parsed) {
                    malformed.push_back(*v);
                    continue;
                }
                if (dao.Execute(kClaim, {SqlParam(*v)}) != 0) {
                    say(kMacUpdateFailedText);
                    end_batch = true;
                    break;
                }
                if (dao.AffectedRows() != 1) continue;  // another station took it first
                mac = v;
                bytes = *parsed;
            }
            if (end_batch) {
                res.failed = true;
                break;
            }
            if (!chan[k]->Send(bytes)) {
                res.outcome[row] = MacOutcome::kSendFailed;
                RecordChange({"mac", targets[row].ip, targets[row].old_mac, targets[row].old_mac, *mac, kChangeFailed, ""});
                dao.Execute(kHandBack, {SqlParam(*mac)});  // if even this fails the address stays unused, never doubled
                continue;
            }
            res.outcome[row] = MacOutcome::kAssigned;
            res.new_mac[row] = *mac;
            dao.Execute(kRetireSpellings, {SqlParam(AddressKey(*mac))});
            RecordChange({"mac", targets[row].ip, targets[row].old_mac, targets[row].old_mac, *mac, kChangeOk, ""});
            if (!opt.record_path.empty() &&
                !AppendMacRecord(opt.record_path, opt.station, targets[row].ip, targets[row].old_mac, *mac) &&
                !record_warned) {
                say(std::string(kMacRecordFailedPrefix) + opt.record_path);
                record_warned = true;
            }
        }
        if (opt.pause) opt.pause(kBatchCloseWaitMs);
        chan.clear();  // closes every connection of the batch
        first += c;
    }

    if (!malformed.empty()) {
        constexpr size_t kShown = 20;
        std::string list;
        for (size_t i = 0; i < malformed.size() && i < kShown; ++i) list += (i ? ", " : "") + malformed[i];
        if (malformed.size() > kShown) list += ", ... (" + std::to_string(malformed.size()) + ")";
        say(kMacMalformedPrefix + list);
    }
    std::string missed;
    for (size_t i = 0; i < n; ++i) {
        if (res.outcome[i] != MacOutcome::kUnreachable && res.outcome[i] != MacOutcome::kSendFailed) continue;
        missed += (missed.empty() ? "" : ", ") + targets[i].ip;
    }
    if (!missed.empty()) say(std::string(kMacNotReachedPrefix) + missed);
    say(res.failed ? kMacAllFailedText : kMacAllDoneText);
    return res;
}

}  // namespace lp
