// The parameter dialog's own changes as the station record gets them: every set the dialog can send
// counts for the group that copies it, a group changed several times leaves one line with its last
// outcome, a refusal counts only when nothing of the group went out, and a set the dialog's
// connection never carried is never written as done.
#include "command/command_catalogue.h"
#include "config_ui/param_change_record.h"
#include "platform/tcp.h"
#include "record/change_log.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <array>
#include <string>
#include <vector>

namespace lp {
namespace {

struct Lines : ChangeSink {
    std::vector<CameraChange> got;
    void Record(const CameraChange& c) override { got.push_back(c); }
    // "operation result detail" per line.
    std::vector<std::string> Summary() const {
        std::vector<std::string> out;
        for (const auto& c : got) out.push_back(c.operation + " " + c.result + (c.detail.empty() ? "" : " " + c.detail));
        return out;
    }
};

TEST(ParamChangeRecord, EverySetACopyOfAGroupSendsCountsForThatGroup) {
    // A parameter set that no group claims would change a camera unrecorded (the alarm voice is a
    // maintenance command of its own).
    for (const CommandInfo& c : Catalogue()) {
        if (c.dir == Direction::kSet && c.name.starts_with("Set") && c.name != "SetAlarmVoice") {
            EXPECT_TRUE(GroupOfSet(c.name)) << c.name;
        }
    }
    ParamValues v;
    v.main_res_choice = v.sub_res_choice = 0;
    v.keyframe_text = "4";
    for (const ParamGroupInfo& info : ParamGroups()) {
        const std::vector<SetFrame> frames = GroupFrames(info.group, v, DetectAreas{});
        EXPECT_FALSE(frames.empty()) << info.name;
        for (const SetFrame& f : frames) EXPECT_EQ(GroupOfSet(f.command->name), info.group) << f.command->name;
    }
}

// A camera that takes the connection and never answers: the dialog's session stays in its load
// until it is closed.
struct SilentCamera {
    uint32_t addr = htonl(INADDR_LOOPBACK);
    Socket listener = TcpListen(addr, 0);
    uint16_t port = LocalPort(listener);
    Socket peer;
    // The session is connected and waits for its first reply.
    bool Asked() {
        peer = TcpAccept(listener, 5000);
        std::array<uint8_t, 64> b{};
        size_t n = 0;
        return peer && WaitReadable(peer, 5000) && RecvSome(peer, b, n) == IoStatus::kOk && n > 0;
    }
};

TEST(ParamChangeRecord, ASetStillOnItsWayWhenTheDialogClosesIsAFailure) {
    Lines lines;
    ScopedChangeSink sink(lines);
    SilentCamera cam;
    ASSERT_TRUE(cam.listener);
    ParamSession session;
    ParamChangeRecord record;
    session.Open("127.0.0.1", cam.port, nullptr);
    ASSERT_TRUE(cam.Asked());
    record.Send(session, MakeSet("SetTitle", std::vector<uint8_t>(40, 0)));
    record.Refused(ParamGroup::kTitle, "never the last word");  // behind a set of its group
    session.Close();
    record.Close("127.0.0.1");
    record.Close("127.0.0.1");  // written once
    EXPECT_EQ(lines.Summary(), (std::vector<std::string>{"params:title failed"}));
    ASSERT_EQ(lines.got.size(), 1u);
    EXPECT_EQ(lines.got[0].ip, "127.0.0.1");
}

TEST(ParamChangeRecord, LastOutcomeOfEachGroupInTheOrderFirstChanged) {
    Lines lines;
    ScopedChangeSink sink(lines);
    // No camera at all: the connection fails, so every set finds none.
    ParamSession session;
    ParamChangeRecord record;
    session.Open("127.0.0.1", 1, nullptr);
    record.Refused(ParamGroup::kKeyframe, "间隔时间范围 1 - 8 秒！请重新输入！");
    record.Send(session, MakeSetU32("SetMirror", 1));
    record.Send(session, MakeSetU32("SetKeyframeInterval", 4));  // sent after its refusal: the send counts
    record.Send(session, MakeSetU32("SetFlip", 1));               // same group as the mirror: one line
    record.Refused(ParamGroup::kMtu, "refused");
    session.Drain();
    record.Refused(ParamGroup::kNight, "after a send of the group: changes nothing");
    session.Close();
    record.Close("127.0.0.1");
    EXPECT_EQ(lines.Summary(), (std::vector<std::string>{"params:keyframe unreachable", "params:night unreachable",
                                                         "params:mtu refused refused"}));
}

}  // namespace
}  // namespace lp
