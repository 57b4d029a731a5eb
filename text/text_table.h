// The run-time captions: one zero-filled block of fixed-width, NUL-terminated GBK fields. Fixed
// Chinese captions for the device list and the network settings window, plus the labels of the
// parameter and PTZ dialogs from the language file "IpCamlanguage/Simplified Chinese.ini"
// (section "TEXT"), each with an English default so the tool runs without that file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lp {

// Fixed captions: X(id, UTF-8 text, field width).
#define LP_TEXT_FIXED_FIELDS(X)                      \
    X(PasswordError, "用户名密码错误", 64)           \
    X(ListColumn1, "序号", 18)                       \
    X(ListColumn2, "IP 地址", 18)                    \
    X(ListColumn3, "名称", 18)                       \
    X(ListColumn4, "备注", 18)                       \
    X(Exit, "退出", 18)                              \
    X(IpLabel, "IP 地址:", 18)                       \
    X(MaskLabel, "子网掩码:", 18)                    \
    X(GatewayLabel, "网关:", 18)                     \
    X(DnsLabel, "DNS 服务器:", 18)                   \
    X(PasswordLabel, "密码:", 18)                    \
    X(UserLabel, "用户名:", 18)                      \
    X(Ok, "确定", 18)                                \
    X(NetworkSettingsCaption, "网络设置修改", 64)    \
    X(NetworkInitFailure, "初始化网络失败", 64)

// Language-file fields: X(key, English default, field width).
#define LP_TEXT_LANGUAGE_FIELDS(X)                                                        \
    X(S_MOTION_INFO, "Config", 16)                                                        \
    X(S_MOTION_BRIGHT, "Brightness:", 16)                                                 \
    X(S_MOTION_SHARP, "Sharpness:", 16)                                                   \
    X(S_MOTION_SATURATION, "Saturation: ", 16)                                            \
    X(S_MOTION_CONTRAST, "Contrast:", 16)                                                 \
    X(S_MOTION_HUE, "Hue:", 16)                                                           \
    X(S_MOTION_DEFUALT, "Default", 16)                                                    \
    X(S_MOTION_ALL, "All area", 16)                                                       \
    X(S_MOTION_CLEAR, "Clear", 16)                                                        \
    X(S_MOTION_CONFIG, "Motion Config", 16)                                               \
    X(S_MOTION_OUTDOOR, "Outdoor", 16)                                                    \
    X(S_MOTION_INDOOR, "Indoor", 16)                                                      \
    X(S_MOTION_MOTIONMODE, "Scene modes", 64)                                             \
    X(S_MOTION_NOISE, "Noise level", 32)                                                  \
    X(S_MOTION_COLOR_TOWB, "Automatic color to black and white", 64)                      \
    X(S_MOTION_SUPERNIGHT_CHECK, "Super night vision", 64)                                \
    X(S_MOTION_DEFAULT_EXPOSURE, "Default exposure process", 64)                          \
    X(S_MOTION_BR, "Brightness:", 128)                                                    \
    X(S_MOTION_FPS, "Frame rate:", 48)                                                    \
    X(S_MOTION_BIT, "Bit rate:", 48)                                                      \
    X(S_MOTION_SMALL_FPS, "Frame rate:", 48)                                              \
    X(S_MOTION_SMALL_BIT, "Bit rate:", 48)                                                \
    X(S_MOTION_DENOISE, "Analog gain:", 48)                                               \
    X(S_MOTION_EXPTIME, "Exp time:", 48)                                                  \
    X(S_MOTION_EXPCOM, "Exp Compensation:", 48)                                           \
    X(S_MOTION_SENSITIVITY, "Night Sensitivity:", 48)                                     \
    X(S_MOTION_DARKEST, "The darkest", 16)                                                \
    X(S_MOTION_DIMLY, "Dimly", 16)                                                        \
    X(S_MOTION_GENERAL, "General", 16)                                                    \
    X(S_MOTION_SLGHTER, "Slightly brighter", 16)                                          \
    X(S_MOTION_EST, "The brightest", 16)                                                  \
    X(S_IDC_CONTRAST_STATIC2, "Wide dynamic", 24)                                         \
    X(S_IDC_MIRROR_CHECK, "Mirror image", 24)                                             \
    X(S_IDC_FLIP_CHECK, "Image flip", 24)                                                 \
    X(S_MOTION_FOCUS, "Focus", 48)                                                        \
    X(S_MOTION_ZOOM, "Zoom", 48)                                                          \
    X(S_MOTION_FUNSEL, "Function:", 48)                                                   \
    X(S_MAIN_RES, "Main stream:", 64)                                                     \
    X(S_IRCUT, "IR-CUT", 64)                                                              \
    X(S_MANUAL, "Manual", 64)                                                             \
    X(S_AUTO, "Auto", 64)                                                                 \
    X(S_DAY, "Day", 64)                                                                   \
    X(S_NIGHT, "Night", 64)                                                               \
    X(S_WHITE_LIGHT, "White light", 64)                                                   \
    X(S_WDR, "WDR", 64)                                                                   \
    X(S_ENCODE_TYPE, "Encode type:", 48)                                                  \
    X(S_AUDIO_CODEC_TYPE, "Audio Codec:", 48)                                             \
    X(S_AUDIO_SWITCH, "Audio Switch:", 48)                                                \
    X(S_AUDIO_SWITCH_OPEN, "Open:", 48)                                                   \
    X(S_AUDIO_SWITCH_CLOSE, "Close:", 48)                                                 \
    X(S_SUBRES_CHOOSE, "Small stream:", 64)                                               \
    X(S_MOTION_COM, "Detect", 64)                                                         \
    X(S_COVER_AREA, "Cover", 64)                                                          \
    X(S_PTZ_NOTE, "(Please enter an integer between 1 and 64 or 100 to 255.)", 70)        \
    X(S_PTZ_NOTE2, "(Please enter an integer between 1 and 60 or 100 to 6000.)", 70)      \
    X(S_PTZ_NOTE3, "(Please enter an integer between 1 to 255.)", 70)                     \
    X(S_PTZ_NOTE4, "(84 :Restore factory settings)", 70)                                  \
    X(S_PTZ_NOTE5, "(103:Clear settings (careful!!))", 70)                                \
    X(S_PTZ_GOFUNPRESET_STATIC, "FUN Preset", 48)                                         \
    X(S_PTZ_GOFUNPRESET_BUT, "GO", 48)                                                    \
    X(S_PTZ_ADDPRESET_STATIC, "Preset Name", 48)                                          \
    X(S_PTZ_ADDPRESET_BUT, "Add", 48)                                                     \
    X(S_PTZ_DELPRESET_BUT, "Del", 48)                                                     \
    X(S_PTZ_GETPRESET_BUT, "Get Preset", 48)                                              \
    X(S_PTZ_GOPRESET_BUT, "GO Preset", 48)                                                \
    X(S_PTZ_CRUISETIME_STATIC, "Cruise time setting", 48)                                 \
    X(S_PTZ_CRUISETIME_BUT, "OK", 48)                                                     \
    X(S_PTZ_CRUISESTART_BUT, "Cruise Start", 48)                                          \
    X(S_PTZ_CRUISESTOP_BUT, "Cruise Stop", 48)                                            \
    X(S_PTZ_ZOOM_STATIC, "Zoom", 48)                                                      \
    X(S_PTZ_FOCUSE_STATIC, "Focus", 48)                                                   \
    X(S_PTZ_ListTitle, "Preset Name:", 48)

enum class TextId : uint16_t {
#define LP_TEXT_ENUM(id, text, width) id,
    LP_TEXT_FIXED_FIELDS(LP_TEXT_ENUM) LP_TEXT_LANGUAGE_FIELDS(LP_TEXT_ENUM)
#undef LP_TEXT_ENUM
    kCount
};
inline constexpr size_t kTextIdCount = static_cast<size_t>(TextId::kCount);

// Where a field lives in the block and what fills it.
struct TextField {
    TextId id;
    size_t offset;
    size_t width;
    std::string_view key;           // language-file key; empty for a fixed caption
    std::string_view default_text;  // UTF-8 for a fixed caption (stored as GBK), ASCII otherwise
};
const TextField& TextFieldOf(TextId id);

class TextTable {
public:
    static constexpr size_t kBlockSize = 14339;

    TextTable();  // an all-zero block: every field empty until loaded

    // GBK bytes of the field up to its NUL.
    std::string_view Raw(TextId id) const;
    // The field converted for display.
    std::string Utf8(TextId id) const;
    // Stores `gbk` cut to width - 1 bytes without splitting a character; the rest of the field is zeroed.
    void Set(TextId id, std::string_view gbk);
    // The whole block, for comparisons.
    std::string_view Block() const;

private:
    friend bool LoadTextTable(class TextTable&, struct LanguageFile&, int, const std::string&, const std::string&);
    std::unique_ptr<char[]> block_;
};

struct LanguageFile {
    std::string directory;  // the program directory, ending in "/"
    std::string path;       // directory + "IpCamlanguage/Simplified Chinese.ini", or the shipped one
};

inline constexpr std::string_view kLanguageFolder = "IpCamlanguage/";
inline constexpr std::string_view kLanguageFileName = "Simplified Chinese.ini";
inline constexpr std::string_view kLanguageSection = "TEXT";

// Refills the table: a fresh zeroed block, the language-file fields (English defaults for a missing
// file or key) and the fixed captions. `directory` defaults to ProgramDirectory(). When `directory`
// has no language file, the one under `shipped_directory` (the files an installed package brings)
// is read instead, when there is one. The same file name serves every language code. Returns false
// only when the block cannot be allocated, leaving the table as it was.
bool LoadTextTable(TextTable& table, LanguageFile& file, int language_code, const std::string& directory = {},
                   const std::string& shipped_directory = {});

// 2 when the user's locale is Chinese (PRC): LC_ALL, else LC_MESSAGES, else LANG begins "zh_CN"; else 0.
int LanguageCode();

}  // namespace lp
