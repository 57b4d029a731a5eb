// The device list: conflict colouring, record lists, model variants and row order.
#include "discovery/device_registry.h"

#include <gtest/gtest.h>

#include <map>

namespace lp {
namespace {

// One search reply and the MAC the resolver gives for it.
struct Reply {
    std::string ip;
    std::string mac;  // what ARP finds for this reply ("" = unresolved)
};

// Registers the replies in order; ARP answers from the replies themselves, per reply.
std::vector<DeviceRow> Register(const std::vector<Reply>& replies) {
    // `next` is shared by the loop and the resolver, so the resolver answers with the MAC of the
    // reply being registered. This only works because RegisterDevice resolves the MAC during its
    // own call.
    size_t next = 0;
    DeviceRegistry reg([&](const std::string&) { return replies[next].mac; });
    for (; next < replies.size(); ++next) reg.RegisterDevice(nullptr, replies[next].ip, 81, "cam");
    return reg.Rows();
}

// One character per row: '-' for no colour, 'R' for the IP-conflict colour, 'G' for the
// MAC-conflict colour, and '?' for any other colour.
std::string Colours(const std::vector<DeviceRow>& rows) {
    std::string s;
    for (const auto& r : rows) s += !r.colour ? '-' : *r.colour == kIpConflictColour ? 'R' : *r.colour == kMacConflictColour ? 'G' : '?';
    return s;
}

TEST(RegistryTest, ConflictColours) {
    struct Case {
        const char* name;
        std::vector<Reply> fleet;
        const char* colours;
    } cases[] = {
        {"distinct", {{"10.0.0.1", "AA"}, {"10.0.0.2", "BB"}}, "--"},
        {"same ip, different macs", {{"10.0.0.1", "AA"}, {"10.0.0.1", "BB"}}, "RR"},
        {"same ip, same mac: red, never green", {{"10.0.0.1", "AA"}, {"10.0.0.1", "AA"}}, "RR"},
        {"same mac, different ips", {{"10.0.0.1", "AA"}, {"10.0.0.2", "AA"}}, "GG"},
        {"third row joins a mac pair", {{"10.0.0.1", "AA"}, {"10.0.0.2", "AA"}, {"10.0.0.3", "AA"}}, "GGG"},
        {"unrelated row stays plain", {{"10.0.0.1", "AA"}, {"10.0.0.2", "BB"}, {"10.0.0.3", "AA"}}, "G-G"},
        {"two unresolved macs count as one mac", {{"10.0.0.1", ""}, {"10.0.0.2", ""}}, "GG"},
        // An IP conflict suppresses the green marking of the new row and of its mac partners.
        {"ip conflict then mac match", {{"10.0.0.2", "AA"}, {"10.0.0.1", "BB"}, {"10.0.0.1", "AA"}}, "-RR"},
    };
    // Each case registers its fleet into a fresh registry, so the cases do not affect one another.
    for (const auto& c : cases) EXPECT_EQ(Colours(Register(c.fleet)), c.colours) << c.name;
}

TEST(RegistryTest, RowCellsAndSequence) {
    DeviceRegistry reg([](const std::string& ip) { return ip == "192.168.1.5" ? "00:1A:2B:3C:4D:5E" : ""; });
    reg.RegisterDevice(nullptr, "192.168.1.5", 89, "IPCAM");
    reg.RegisterDevice(nullptr, "192.168.1.6", 100, "dome");
    reg.RegisterDevice(nullptr, "192.168.1.7", 150, "x");
    auto rows = reg.Rows();
    ASSERT_EQ(rows.size(), 3u);
    // The cells are sequence, IP, MAC, three empty columns, type, name and note. The note here is
    // derived from type 89. Types 100 and 150 get different notes below.
    EXPECT_EQ(rows[0].cells, (std::array<std::string, kColumnCount>{"1", "192.168.1.5", "00:1A:2B:3C:4D:5E", "", "", "",
                                                                      "89", "IPCAM", "3系列130万"}));
    EXPECT_EQ(rows[1].cells[kColSeq], "2");
    EXPECT_EQ(rows[1].cells[kColNote], "高速球摄像机");
    EXPECT_EQ(rows[2].cells[kColNote], "网络摄像机");
    EXPECT_EQ(rows[0].record.ip, "192.168.1.5");
    // Rows added from search replies carry token 0.
    EXPECT_EQ(rows[0].record.token, 0u);

    // Removing a row does not renumber the others.
    reg.RemoveRow(0);
    // After removing row 0, the old second row sits at index 0 and still shows sequence "2".
    EXPECT_EQ(reg.Cell(0, kColSeq), "2");
    EXPECT_EQ(reg.Cell(7, kColSeq), "");  // out of range reads empty
}

TEST(RegistryTest, ModelVariantRenamesOnlyTheFirstType89RowOfThatIp) {
    DeviceRegistry reg([](const std::string&) { return ""; });
    reg.RegisterDevice(nullptr, "10.0.0.1", 81, "a");
    reg.RegisterDevice(nullptr, "10.0.0.2", 89, "b");
    reg.RegisterDevice(nullptr, "10.0.0.2", 89, "c");
    // Renaming needs both a matching address and type 89. Only the first such row changes, and
    // variants 1 and 0 give different names.
    reg.ApplyModelVariant("10.0.0.1", 1);  // not type 89: unchanged
    reg.ApplyModelVariant("10.0.0.2", 1);
    EXPECT_EQ(reg.Cell(0, kColName), "a");
    EXPECT_EQ(reg.Cell(1, kColName), "3系列摄像机100万");
    EXPECT_EQ(reg.Cell(2, kColName), "c");
    reg.ApplyModelVariant("10.0.0.2", 0);
    EXPECT_EQ(reg.Cell(1, kColName), "3系列摄像机130万");
    reg.ApplyModelVariant("10.0.0.9", 1);  // no such row: nothing
}

TEST(RegistryTest, SearchListReportsEachPcAddressOncePerSearch) {
    DeviceRegistry reg([](const std::string&) { return ""; });
    PcAddressTable pc;
    // The loopback, wireless and Ethernet adapters are all given. The results below show that only
    // the Ethernet address is reported.
    pc.Fill({{"lo", kAdapterLoopback, "127.0.0.1"}, {"wl0", kAdapterWireless, "10.9.9.9"}, {"eth0", kAdapterEthernet, "10.0.0.5"}});
    reg.SetPcAddresses(pc);
    // True means the PC's address is reported for the first time in this search. Later calls
    // return false, and the list size of 2 shows that not every call is stored.
    EXPECT_TRUE(reg.AddToSearchList("10.0.0.5", nullptr));
    EXPECT_FALSE(reg.AddToSearchList("10.0.0.5", nullptr));  // second reply, second interface
    EXPECT_FALSE(reg.AddToSearchList("10.9.9.9", nullptr));  // wireless adapters are not the PC's
    EXPECT_FALSE(reg.AddToSearchList("1.2.", nullptr));      // too short to be an address
    EXPECT_EQ(reg.SearchList().size(), 2u);
    // Clearing the devices also empties the search list, which is what lets the address be
    // reported again.
    reg.ClearDevices();
    EXPECT_TRUE(reg.SearchList().empty());
    EXPECT_TRUE(reg.AddToSearchList("10.0.0.5", nullptr));  // a new search reports it again
}

TEST(RegistryTest, IdentifyListKeepsOneRecordPerIpAndToken) {
    DeviceRegistry reg([](const std::string&) { return ""; });
    // Records are unique per pair of address and token. Repeating both is refused, while changing
    // either one is accepted, and insertion order is kept.
    EXPECT_TRUE(reg.AddToIdentifyList("10.0.0.1", nullptr, 7));
    EXPECT_FALSE(reg.AddToIdentifyList("10.0.0.1", nullptr, 7));
    EXPECT_TRUE(reg.AddToIdentifyList("10.0.0.1", nullptr, 8));
    EXPECT_TRUE(reg.AddToIdentifyList("10.0.0.2", nullptr, 7));
    ASSERT_EQ(reg.IdentifyList().size(), 3u);
    EXPECT_EQ(reg.IdentifyList()[1].token, 8u);
}

TEST(RegistryTest, DuplicateChecks) {
    DeviceRegistry reg([](const std::string& ip) { return ip == "10.0.0.3" ? "AA" : ip; });
    reg.RegisterDevice(nullptr, "10.0.0.1", 81, "");
    reg.RegisterDevice(nullptr, "10.0.0.2", 81, "");
    EXPECT_FALSE(reg.HasDuplicateIp());
    EXPECT_FALSE(reg.HasDuplicateIpOrMac());
    // Row 1's MAC now equals row 0's. That is a MAC duplicate but not an IP duplicate, so only the
    // combined check turns true.
    reg.SetCell(1, kColMac, "10.0.0.1");
    EXPECT_FALSE(reg.HasDuplicateIp());
    EXPECT_TRUE(reg.HasDuplicateIpOrMac());
    reg.RegisterDevice(nullptr, "10.0.0.2", 81, "");
    EXPECT_TRUE(reg.HasDuplicateIp());
}

TEST(RegistryTest, SortMovesRowsWithTheirColours) {
    DeviceRegistry reg([](const std::string& ip) { return ip == "192.168.1.100" ? "X" : "AA"; });
    reg.RegisterDevice(nullptr, "192.168.1.100", 81, "b");  // plain
    reg.RegisterDevice(nullptr, "192.168.1.9", 81, "a");
    reg.RegisterDevice(nullptr, "192.168.1.20", 81, "c");   // 9 and 20 share a MAC: green
    // The result gives each old row's new index. Old 0 (.100) goes to 2, old 1 (.9) to 0, and old
    // 2 (.20) to 1. Plain text order would instead put "100" before "20" before "9".
    EXPECT_EQ(reg.Sort(kColIp, true), (std::vector<int>{2, 0, 1}));  // where each row went
    auto rows = reg.Rows();
    EXPECT_EQ(rows[0].cells[kColIp], "192.168.1.9");  // addresses compare numerically
    EXPECT_EQ(rows[1].cells[kColIp], "192.168.1.20");
    EXPECT_EQ(rows[2].cells[kColIp], "192.168.1.100");
    EXPECT_EQ(Colours(rows), "GG-");
    // Descending by sequence gives seq 3 (.20), seq 2 (.9), then seq 1 (.100). The green marks
    // still follow their rows.
    reg.Sort(kColSeq, false);
    EXPECT_EQ(reg.Cell(0, kColSeq), "3");
    EXPECT_EQ(reg.Cell(2, kColIp), "192.168.1.100");
    EXPECT_EQ(Colours(reg.Rows()), "GG-");
}

TEST(RegistryTest, CellOrdering) {
    // Numbers sort before addresses, and addresses before text. "-1" counts as a number, and
    // "1.2.3" counts as text because it has only three parts.
    struct Case { const char* a; const char* b; bool less; } cases[] = {
        {"9", "10", true},                  // numbers by value
        {"10.0.0.9", "10.0.0.10", true},    // addresses by value
        {"", "a", true},                    // text by bytes
        {"b", "a", false},
        {"10", "2", false},
        {"10", "10.0.0.1", true},           // mixed column: numbers, then addresses, then text
        {"10.0.0.1", "2", false},
        {"255.255.255.255", "1", false},
        {"10.0.0.1", "abc", true},
        {"abc", "99999", false},
        {"-1", "0", true},
        {"1.2.3", "10.0.0.1", false},       // not an address: text
    };
    for (const auto& c : cases) EXPECT_EQ(CellLess(c.a, c.b), c.less) << c.a << " < " << c.b;

    // A strict weak ordering over a column that mixes every kind, so sorting it is defined.
    const std::vector<std::string> mixed = {"2", "10", "10.0.0.1", "9.0.0.1", "", "abc", "10", "-3", "1.2.3", "X"};
    // Checks over every pair and all 1000 triples of the mixed column. It tests irreflexivity,
    // asymmetry, transitivity of less, and transitivity of equivalence, which std::sort needs to
    // be defined.
    for (const auto& a : mixed) {
        EXPECT_FALSE(CellLess(a, a)) << a;
        for (const auto& b : mixed) {
            if (CellLess(a, b)) {
                EXPECT_FALSE(CellLess(b, a)) << a << " / " << b;
            }
            for (const auto& c : mixed) {
                if (CellLess(a, b) && CellLess(b, c)) {
                    EXPECT_TRUE(CellLess(a, c)) << a << " < " << b << " < " << c;
                }
                const bool ab = !CellLess(a, b) && !CellLess(b, a), bc = !CellLess(b, c) && !CellLess(c, b);
                if (ab && bc) {
                    EXPECT_TRUE(!CellLess(a, c) && !CellLess(c, a)) << a << " ~ " << b << " ~ " << c;
                }
            }
        }
    }
    // A null resolver is passed, and every row uses the same address, so only the name column
    // decides the order.
    DeviceRegistry reg(nullptr);
    for (const auto& name : mixed) reg.RegisterDevice(nullptr, "192.168.1.5", 81, name);
    reg.Sort(kColName, true);
    std::vector<std::string> names;
    for (const auto& row : reg.Rows()) names.push_back(row.cells[kColName]);
    EXPECT_EQ(names, (std::vector<std::string>{"-3", "2", "10", "10", "9.0.0.1", "10.0.0.1", "", "1.2.3", "X", "abc"}));
}

}  // namespace
}  // namespace lp
