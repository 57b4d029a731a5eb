/*
 * Turns a fleet file into a Fleet. LoadFleet reads the file and parses the JSON without
 * exceptions. ParseFleet wraps the checks so that a key of the wrong JSON type becomes an error
 * string. ParseFleetChecked validates the top-level keys and then each camera in file order,
 * stopping at the first bad entry. Ids, interface and namespace names and MACs are held to small
 * character sets before they reach a SimCamera.
 */
#include "sim/fleet.h"

#include "platform/socket.h"

#include <cctype>
#include <fstream>
#include <set>

namespace lp::sim {
namespace {

// Accepts 1 to 12 characters, each a letter, digit or underscore: "c_01" passes, while "c-01" and
// "" fail.
bool ValidId(const std::string& id) {
    if (id.empty() || id.size() > 12) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Names end up in shell commands and interface names; keep them to a safe alphabet.
bool ValidName(const std::string& s, size_t max) {
    if (s.empty() || s.size() > max) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

// Needs exactly 17 characters, with colons at positions 2, 5, 8, 11 and 14 (i % 3 == 2) and hex
// digits of either case elsewhere, as in "02:00:00:00:01:01".
bool ValidMac(const std::string& mac) {
    if (mac.size() != 17) return false;
    for (size_t i = 0; i < mac.size(); ++i) {
        if (i % 3 == 2) {
            if (mac[i] != ':') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(mac[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string AddressPart(const std::string& cidr) {
    return cidr.substr(0, cidr.find('/'));
}

static bool ParseFleetChecked(const nlohmann::json& doc, Fleet& out, std::string& error) {
    // Reset first, so keys the file leaves out keep the Fleet defaults.
    out = Fleet{};
    if (!doc.is_object()) {
        error = "fleet file is not a JSON object";
        return false;
    }
    std::string prefix;
    if (auto it = doc.find("netns_prefix"); it != doc.end()) {
        if (!it->is_string() || !ValidName(it->get<std::string>(), 40)) {
            error = "netns_prefix must be a short name";
            return false;
        }
        prefix = it->get<std::string>();
    }
    if (auto it = doc.find("reply_spread_ms"); it != doc.end()) {
        // The range is checked as long long before the narrowing get<int>, so a value such as
        // 5000000000 is rejected instead of wrapping.
        if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 60000) {
            error = "reply_spread_ms must be a whole number of milliseconds, 0-60000";
            return false;
        }
        out.reply_spread_ms = it->get<int>();
    }
    // A missing or non-object "pc", or a non-array "addresses", is skipped without error. Each
    // address that is present must parse, and it is kept as written, prefix included.
    if (auto pc = doc.find("pc"); pc != doc.end() && pc->is_object()) {
        if (auto a = pc->find("addresses"); a != pc->end() && a->is_array()) {
            for (const auto& addr : *a) {
                uint32_t be = 0;
                if (!addr.is_string() || !TextToIpv4(AddressPart(addr.get<std::string>()), be)) {
                    error = "pc.addresses holds something that is not an IPv4 address";
                    return false;
                }
                out.pc_addresses.push_back(addr.get<std::string>());
            }
        }
    }
    auto cams = doc.find("cameras");
    if (cams == doc.end() || !cams->is_array()) {
        error = "fleet file has no \"cameras\" array";
        return false;
    }
    std::set<std::string> ids;
    for (const auto& c : *cams) {
        if (!c.is_object()) {
            error = "a camera entry is not an object";
            return false;
        }
        auto cam = std::make_unique<SimCamera>();
        cam->entry = c;
        // value() throws a json type_error when "id" exists but is not a string; ParseFleet turns
        // that into the error text.
        cam->id = c.value("id", "");
        // insert reports false for an id already seen, so a second camera with the same id fails
        // here.
        if (!ValidId(cam->id) || !ids.insert(cam->id).second) {
            error = "camera id \"" + cam->id + "\" is missing, duplicate or not 1-12 characters [A-Za-z0-9_]";
            return false;
        }
        std::string ip = c.value("ip", "");
        uint32_t be = 0;
        if (!TextToIpv4(AddressPart(ip), be)) {
            error = "camera " + cam->id + ": \"ip\" is not an IPv4 address";
            return false;
        }
        cam->ip = AddressPart(ip);
        cam->mac = c.value("mac", "");
        if (!cam->mac.empty() && !ValidMac(cam->mac)) {
            error = "camera " + cam->id + ": \"mac\" is not aa:bb:cc:dd:ee:ff";
            return false;
        }
        cam->iface = c.value("iface", "eth0");
        // An explicit "netns" wins. Otherwise prefix "lpab12" and id "c01" give "lpab12-c01", and
        // with no prefix the name stays empty, meaning the caller's own namespace.
        cam->netns = c.value("netns", prefix.empty() ? std::string() : prefix + "-" + cam->id);
        // 15 characters is the longest Linux interface name.
        if (!ValidName(cam->iface, 15) || (!cam->netns.empty() && !ValidName(cam->netns, 60))) {
            error = "camera " + cam->id + ": bad \"iface\" or \"netns\"";
            return false;
        }
        out.cameras.push_back(std::move(cam));
    }
    return true;
}

bool ParseFleet(const nlohmann::json& doc, Fleet& out, std::string& error) {
    try {
        return ParseFleetChecked(doc, out, error);
    } catch (const nlohmann::json::exception& e) {  // a key of the wrong JSON type
        error = std::string("fleet file: ") + e.what();
        out = Fleet{};
        return false;
    }
}

bool LoadFleet(const std::string& path, Fleet& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // With allow_exceptions false, a syntax error yields a discarded value instead of throwing.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded()) {
        error = path + " is not valid JSON";
        return false;
    }
    return ParseFleet(doc, out, error);
}

}  // namespace lp::sim
