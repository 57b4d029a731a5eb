// Feeds arbitrary bytes to every decoder of what a camera sends over TCP: command frames and
// every parameter structure, the stream login, stream information and media headers; and to the
// presenters that show them: every reply as JSON (`cmd`, `params`), and the parameter dialog's load
// whose texts go to the screen and to JSON. A dump throws on text that is not UTF-8, so any camera
// text that slips through unconverted ends the run.
#include "command/command_catalogue.h"
#include "command/command_frame.h"
#include "command/json/layout_json.h"
#include "command/param_structs.h"
#include "config_ui/param_values.h"
#include "media/stream/stream_wire.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace {

template <typename T>
void DecodeAs(std::span<const uint8_t> bytes) {
    T value{};
    (void)lp::Decode(bytes, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    (void)lp::DecodeHeader(bytes);
    (void)lp::DecodeFrame(bytes);
    const std::span<const uint8_t> payload = size > lp::kFrameHeaderSize ? bytes.subspan(lp::kFrameHeaderSize) : bytes;
    DecodeAs<lp::ColourParams>(payload);
    DecodeAs<lp::StreamParams>(payload);
    DecodeAs<lp::ResolutionList>(payload);
    DecodeAs<lp::DetectAreas>(payload);
    DecodeAs<lp::IrCutParams>(payload);
    DecodeAs<lp::SceneMode>(payload);
    DecodeAs<lp::OsdPosition>(payload);
    DecodeAs<lp::WhiteBalanceParams>(payload);
    DecodeAs<lp::MtuParams>(payload);
    DecodeAs<lp::NtpParams>(payload);
    DecodeAs<lp::AutoRebootParams>(payload);
    DecodeAs<lp::PtzActionPayload>(payload);
    DecodeAs<lp::PresetList>(payload);
    DecodeAs<lp::SdInfo>(payload);
    DecodeAs<lp::AudioCodecReply>(payload);
    (void)lp::ParseMac(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)lp::DecodeStreamLogin(bytes);
    if (size >= lp::kStreamInfoReplyBytes)
        (void)lp::DecodeStreamInfo(bytes.first<lp::kStreamInfoReplyBytes>());
    if (size >= lp::kMediaHeaderBytes)
        (void)lp::DecodeMediaHeader(bytes.first<lp::kMediaHeaderBytes>());

    for (const lp::CommandInfo& c : lp::Catalogue())
        if (auto j = lp::LayoutToJson(c.reply, payload)) (void)j->dump();
    // Every get of the load answered with these bytes.
    lp::ParamValues v;
    const std::vector<uint8_t> reply(payload.begin(), payload.end());
    lp::LoadParams([&](std::string_view, uint16_t) { return std::optional<std::vector<uint8_t>>(reply); }, v);
    (void)nlohmann::json{{"title", v.title}, {"version", v.version}, {"servers", v.servers}}.dump();
    return 0;
}
