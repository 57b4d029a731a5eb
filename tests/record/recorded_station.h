// A station folder of its own with the station's record installed as the sink of every camera
// change, for tests of what a front end leaves in station_log.csv.
#pragma once

#include "record/station_log.h"
#include "record/station_record.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lp::test {

class RecordedStation {
public:
    // The MAC of every address is "02:00:00:00:17:<its last number>".
    RecordedStation() {
        char tmpl[] = "/tmp/lpstationXXXXXX";
        folder_ = std::string(::mkdtemp(tmpl)) + "/";
        StationRecord::Options o;
        o.folder = folder_;
        o.station = "line-2";
        o.mac_of = [](const std::string& ip) { return "02:00:00:00:17:" + ip.substr(ip.rfind('.') + 1); };
        record_ = std::make_unique<StationRecord>(o);
        sink_ = std::make_unique<ScopedChangeSink>(*record_);
    }
    ~RecordedStation() {
        sink_.reset();
        record_.reset();
        std::filesystem::remove_all(folder_);
    }
    RecordedStation(const RecordedStation&) = delete;
    RecordedStation& operator=(const RecordedStation&) = delete;

    // Every line of station_log.csv as "operation|ip|mac|old|new|result|detail", in file order.
    std::vector<std::string> Lines() const {
        const StationLogRead read = ReadStationLog(folder_ + kStationLogFileName);
        EXPECT_TRUE(read.notes.empty());
        std::vector<std::string> out;
        for (const StationLogEntry& e : read.entries)
            out.push_back(e.operation + "|" + e.ip + "|" + e.mac + "|" + e.old_value + "|" + e.new_value + "|" +
                          e.result + "|" + e.detail);
        return out;
    }

private:
    std::string folder_;
    std::unique_ptr<StationRecord> record_;
    std::unique_ptr<ScopedChangeSink> sink_;
};

}  // namespace lp::test
