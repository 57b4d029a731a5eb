// The catalogue of camera commands: one table holding, for every command, its name, code, direction,
// index use, request payload and length, and reply layout with the one-receive maximum where there is one.
// Everything else (CLI, simulator, dialogs) looks commands up here rather than repeating codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lp {

enum class Direction { kGet, kSet, kOther };

// Payload layouts carried by requests and replies.
enum class Layout {
    kNone,
    kZeros,          // zero-filled request of the command's fixed length
    kU32,
    kI32,
    kText,           // NUL-terminated text
    kTitle,          // name of at most 39 bytes + NUL (variable length)
    kColour,
    kStream,
    kResolutionList,
    kDetectAreas,
    kIrCut,
    kSceneMode,
    kOsdPosition,
    kWhiteBalance,
    kMtu,
    kNtp,
    kAutoReboot,
    kPtzAction,
    kPresets,
    kSdInfo,
    kAudioCodec,     // 20 bytes, codec word at offset 16
    kMac,
    kUpload,         // the firmware upload's own exchange
};

struct CommandInfo {
    std::string_view name;
    uint8_t code;
    Direction dir;
    bool indexed;             // index 0 main / 1 sub; otherwise always 0
    Layout request;
    uint16_t request_length;  // whole request frame; 0 when it varies (SetTitle) or is not a plain frame
    Layout reply;             // kNone for sets
    uint16_t reply_max;       // largest reply frame read in one receive; 0: header then payload
    uint16_t reply_min;       // smallest reply frame that counts (whole frame), 0: any
    std::string_view counterpart;  // the get that reads back what a set writes, and the reverse
    std::string_view meaning;
};

std::span<const CommandInfo> Catalogue();
// Exact, case-sensitive name match; null when unknown.
const CommandInfo* FindCommand(std::string_view name);
const CommandInfo* FindCommand(uint8_t code);

// Fixed payload size of a layout (0 for kNone and for the variable ones).
size_t LayoutSize(Layout layout);
std::string_view LayoutName(Layout layout);

// Size of the reply frame buffer a query of this command reads into.
size_t ReplyFrameLimit(const CommandInfo& c);

}  // namespace lp
