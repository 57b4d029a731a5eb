/*
 * Runs one catalogue command against one camera from the command line, or lists the whole
 * catalogue. RunCmdCli checks the target and looks the name up with FindCommand. It takes an
 * optional main/sub index and turns the remaining values into a request payload through the
 * command's request layout. It then connects and either sends a set command without reading a
 * reply, or queries a get command and decodes the reply through its reply layout. Results go to
 * out as text or as one JSON line; every problem goes to err and selects one of the Exit values.
 */
#include "app/cli/cli_cmd.h"

#include "app/cli/cli_target.h"

#include "command/command_catalogue.h"
#include "command/command_socket.h"
#include "command/json/layout_json.h"
#include "command/param_structs.h"
#include "command/value_maps.h"
#include "command/version_text.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <span>

namespace lp {

namespace {

using nlohmann::json;

// Exit statuses of RunCmdCli: 1 for bad arguments, an unknown name or a kOther command; 2 when no
// connection could be made; 3 when sending failed or the reply was missing, failed or too short.
enum Exit { kOk = 0, kUsage = 1, kUnreachable = 2, kNoAnswer = 3 };

// Any direction other than get and set prints as "other".
std::string_view DirText(Direction d) { return d == Direction::kGet ? "get" : d == Direction::kSet ? "set" : "other"; }

// Lowercase hex with two digits per byte and no separator, so {0x0A, 0xFF} gives "0aff"; the
// four-byte buffer holds the two digits and the terminator.
std::string Hex(std::span<const uint8_t> b) {
    std::string s;
    char two[4];
    for (uint8_t x : b) {
        std::snprintf(two, sizeof two, "%02x", x);
        s += two;
    }
    return s;
}

// Walks the catalogue once. With as_json each command becomes one object and the whole array is
// printed as a single line after the loop; otherwise each command is one text line. Always returns
// kOk.
int PrintList(bool as_json, std::ostream& out) {
    json all = json::array();
    for (const CommandInfo& c : Catalogue()) {
        if (as_json) {
            json e{{"name", c.name}, {"code", c.code}, {"dir", DirText(c.dir)}, {"indexed", c.indexed},
                   {"request", LayoutName(c.request)}, {"request_length", c.request_length},
                   {"reply", LayoutName(c.reply)}, {"reply_max", c.reply_max}, {"meaning", c.meaning}};
            // Set commands also carry their request layout's argument help.
            if (c.dir == Direction::kSet) e["args"] = LayoutArgsHelp(c.request);
            all.push_back(e);
            continue;
        }
        // Fixed-width row: the code as two uppercase hex digits, the name padded to 22 columns and
        // the direction to 4. snprintf cuts the row at 95 characters rather than overflow the
        // buffer.
        char line[96];
        std::snprintf(line, sizeof line, "0x%02X  %-22s %-4s", c.code, std::string(c.name).c_str(),
                      std::string(DirText(c.dir)).c_str());
        out << line;
        // Indexed commands take 0 (main) or 1 (sub) before any value.
        if (c.indexed) out << " [0 main|1 sub]";
        if (c.dir == Direction::kSet && !LayoutArgsHelp(c.request).empty()) out << " " << LayoutArgsHelp(c.request);
        if (c.dir == Direction::kGet) out << " -> " << LayoutName(c.reply);
        out << "  (" << c.meaning << ")\n";
    }
    if (as_json) out << all.dump() << "\n";
    return kOk;
}

void Usage(std::ostream& err) {
    err << "usage: lanprobe-cli [--json] cmd IP[:PORT] NAME [VALUE...] | cmd --list\n";
}

// An empty object prints as "name: ok", a single field goes on the name's line, and several fields
// go one per indented line. Strings print without quotes and other values as compact JSON, with
// invalid UTF-8 replaced instead of throwing.
void PrintFields(const std::string& name, const json& fields, std::ostream& out) {
    if (fields.empty()) {
        out << name << ": ok\n";
        return;
    }
    auto show = [](const json& v) {
        return v.is_string() ? v.get<std::string>() : v.dump(-1, ' ', false, json::error_handler_t::replace);
    };
    if (fields.size() == 1) {
        out << name << ": " << show(fields.begin().value()) << "\n";
        return;
    }
    out << name << ":\n";
    for (auto it = fields.begin(); it != fields.end(); ++it) out << "  " << it.key() << ": " << show(it.value()) << "\n";
}

}  // namespace

int RunCmdCli(const std::vector<std::string>& args, bool as_json, std::ostream& out, std::ostream& err) {
    // --list counts only as the sole argument; every other use needs at least a target and a
    // command name.
    if (args.size() == 1 && args[0] == "--list") return PrintList(as_json, out);
    if (args.size() < 2) {
        Usage(err);
        return kUsage;
    }
    std::string host;
    // kCommandPort is the default, and SplitTarget may replace it from an IP:PORT target.
    uint16_t port = kCommandPort;
    if (!SplitTarget(args[0], host, port)) {
        err << "cmd: bad target " << args[0] << "\n";
        return kUsage;
    }
    const CommandInfo* c = FindCommand(args[1]);
    if (!c) {
        err << "cmd: unknown command " << args[1] << " (see cmd --list)\n";
        return kUsage;
    }
    // kOther commands are not one request and one reply, so this verb refuses them.
    if (c->dir == Direction::kOther) {
        err << "cmd: " << c->name << " is not a single request; use the upgrade tools\n";
        return kUsage;
    }

    // The values are every argument after the target and the name.
    std::span<const std::string> values(args.begin() + 2, args.end());
    uint16_t index = 0;
    // A set on an indexed command always needs the index. A get takes one only when values were
    // given, and otherwise keeps index 0: "cmd IP Name" on an indexed get queries index 0, while
    // "cmd IP Name 1" queries the sub index.
    if (c->indexed && (c->dir == Direction::kSet || !values.empty())) {
        if (values.empty() || (values[0] != "0" && values[0] != "1")) {
            err << "cmd: " << c->name << " needs an index first: 0 main, 1 sub\n";
            return kUsage;
        }
        // The index is consumed here, so the request layout only sees the values that follow it.
        index = values[0] == "1" ? 1 : 0;
        values = values.subspan(1);
    }

    std::vector<uint8_t> payload;
    // A kZeros request takes no values; its payload is request_length minus the frame header, all
    // zero bytes.
    if (c->request == Layout::kZeros) {
        if (!values.empty()) {
            err << "cmd: " << c->name << " takes no value\n";
            return kUsage;
        }
        payload.assign(c->request_length - kFrameHeaderSize, 0);
    } else {
        // Values go first to JSON and then to bytes. Either step may fail and leave its reason in
        // why, which is printed together with the layout's argument help.
        std::string why;
        auto j = LayoutArgsToJson(c->request, values, &why);
        std::optional<std::vector<uint8_t>> p;
        if (j) p = LayoutFromJson(c->request, *j, &why);
        if (!p) {
            err << "cmd: " << c->name << ": " << why << " (" << LayoutArgsHelp(c->request) << ")\n";
            return kUsage;
        }
        payload = std::move(*p);
    }

    // The connection uses default ConnectOptions; a socket that tests false counts as unreachable.
    Socket s = ConnectCommandSocket(host, port, ConnectOptions{});
    if (!s) {
        err << "cmd: cannot connect to " << host << ":" << port << "\n";
        return kUnreachable;
    }

    // Set commands are sent without reading a reply. The hex printed afterwards is built again
    // with EncodeFrame from the same code, index and payload; it is not read back from the socket.
    if (c->dir == Direction::kSet) {
        if (!SendCommand(s, c->code, index, payload)) {
            err << "cmd: sending " << c->name << " to " << host << " failed\n";
            return kNoAnswer;
        }
        std::vector<uint8_t> frame = EncodeFrame(c->code, index, payload);
        if (as_json)
            out << json{{"command", c->name}, {"ip", host}, {"index", index}, {"sent", Hex(frame)}}.dump() << "\n";
        else
            out << c->name << ": sent " << Hex(frame) << "\n";
        return kOk;
    }

    // A get waits for one reply frame, limited to ReplyFrameLimit for this command.
    Reply r = QueryReply(s, c->code, index, payload, ReplyFrameLimit(*c));
    if (!r.ok()) {
        err << "cmd: " << c->name << " to " << host << ": " << QueryStatusText(r.status) << "\n";
        return kNoAnswer;
    }
    // reply_min counts the whole frame, so the header size is added to the payload length before
    // the comparison.
    if (kFrameHeaderSize + r.payload.size() < c->reply_min) {
        err << "cmd: " << c->name << " to " << host << ": reply too short (" << kFrameHeaderSize + r.payload.size()
            << " bytes)\n";
        return kNoAnswer;
    }
    // LayoutToJson returns nothing when the payload is too short for the reply layout; this is a
    // second length check after reply_min.
    auto fields = LayoutToJson(c->reply, r.payload);
    if (!fields) {
        err << "cmd: " << c->name << " to " << host << ": reply of " << r.payload.size() << " bytes is too short for "
            << LayoutName(c->reply) << "\n";
        return kNoAnswer;
    }
    // Derived extras: detect-area replies get a usable flag from the payload size, and GetVersion
    // replies get rev and series parsed from their text field.
    if (c->reply == Layout::kDetectAreas) (*fields)["usable"] = DetectAreasReplyUsable(r.payload.size());
    if (c->name == "GetVersion") {
        std::string v = (*fields)["text"];
        (*fields)["rev"] = VersionRev(v);
        (*fields)["series"] = VersionSeries(v);
    }
    // JSON output starts with command, ip and index and then merges the reply fields; update lets
    // a reply field of the same name replace one of those keys.
    if (as_json) {
        json o{{"command", c->name}, {"ip", host}, {"index", index}};
        o.update(*fields);
        out << o.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
    } else {
        PrintFields(std::string(c->name), *fields, out);
    }
    return kOk;
}

}  // namespace lp
