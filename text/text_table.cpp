/*
 * Lays out the caption block at compile time from the two field lists, then reads and writes its
 * fixed-width GBK fields. Each TextId maps through kFields to an offset and width. Set writes a
 * field; Raw and Utf8 read it back. LoadTextTable installs a fresh zeroed block and fills every
 * field through Set.
 */
#include "text/text_table.h"

#include "platform/gbk.h"
#include "platform/ini_file.h"
#include "platform/program_dir.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

namespace lp {
namespace {

struct FieldDef {
    TextId id;
    std::string_view key;
    std::string_view text;
    size_t width;
};

// One entry per TextId in enum order: the fixed captions get an empty key, and the language fields
// get their own name as the INI key.
constexpr FieldDef kFieldDefs[] = {
#define LP_TEXT_FIXED(id, text, width) {TextId::id, {}, text, width},
#define LP_TEXT_LANG(id, text, width) {TextId::id, #id, text, width},
    LP_TEXT_FIXED_FIELDS(LP_TEXT_FIXED) LP_TEXT_LANGUAGE_FIELDS(LP_TEXT_LANG)
#undef LP_TEXT_FIXED
#undef LP_TEXT_LANG
};
static_assert(std::size(kFieldDefs) == kTextIdCount);

// Fields are packed one after another from the front of the block, in enum order.
constexpr std::array<TextField, kTextIdCount> BuildFields() {
    std::array<TextField, kTextIdCount> fields{};
    size_t offset = 0;
    for (size_t i = 0; i < kTextIdCount; ++i) {
        // Offsets are running sums of the widths. For example, PasswordError takes 0..63,
        // ListColumn1 starts at 64 and ListColumn2 at 82.
        fields[i] = {kFieldDefs[i].id, offset, kFieldDefs[i].width, kFieldDefs[i].key, kFieldDefs[i].text};
        offset += kFieldDefs[i].width;
    }
    return fields;
}
constexpr auto kFields = BuildFields();
static_assert(kFields.back().offset + kFields.back().width <= TextTable::kBlockSize);

std::unique_ptr<char[]> NewZeroBlock() {
    // Two attempts, as the station may be short of memory only for a moment.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The trailing () value-initialises the array, so a new block is all zeros and every field
        // reads as empty.
        std::unique_ptr<char[]> block(new (std::nothrow) char[TextTable::kBlockSize]());
        if (block) return block;
    }
    return nullptr;
}

std::string LanguageFilePath(const std::string& directory) {
    std::string path = directory;
    path.append(kLanguageFolder).append(kLanguageFileName);
    return path;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// An id at or past kTextIdCount wraps by modulo instead of indexing past the array; kCount itself
// maps to the first field.
const TextField& TextFieldOf(TextId id) { return kFields[static_cast<size_t>(id) % kTextIdCount]; }

TextTable::TextTable() : block_(new char[kBlockSize]()) {}

std::string_view TextTable::Raw(TextId id) const {
    const TextField& f = TextFieldOf(id);
    const char* p = block_.get() + f.offset;
    // strnlen is bounded by the width, so a field without a NUL never runs into the next field.
    return std::string_view(p, strnlen(p, f.width));
}

std::string TextTable::Utf8(TextId id) const { return GbkToUtf8(Raw(id)); }

void TextTable::Set(TextId id, std::string_view gbk) {
    const TextField& f = TextFieldOf(id);
    gbk = gbk.substr(0, gbk.find('\0'));
    size_t n = GbkSafeCut(gbk, f.width - 1);
    char* p = block_.get() + f.offset;
    // The whole field is cleared before the copy, and at most width - 1 bytes are copied. With
    // width 18, at most 17 bytes are stored and byte 17 stays NUL.
    std::memset(p, 0, f.width);
    std::memcpy(p, gbk.data(), n);
}

std::string_view TextTable::Block() const { return std::string_view(block_.get(), kBlockSize); }

bool LoadTextTable(TextTable& table, LanguageFile& file, int /*language_code*/, const std::string& directory,
                   const std::string& shipped_directory) {
    std::unique_ptr<char[]> block = NewZeroBlock();
    if (!block) return false;
    // The old block is replaced only after allocation succeeds, so a false return leaves the table
    // untouched.
    table.block_ = std::move(block);

    file.directory = WithTrailingSlash(directory.empty() ? ProgramDirectory() : directory);
    file.path = LanguageFilePath(file.directory);
    // The shipped copy is used only when the program directory has no file and the shipped one
    // exists. Otherwise the path keeps pointing at the program directory.
    if (!shipped_directory.empty() && !Exists(file.path)) {
        std::string shipped = LanguageFilePath(WithTrailingSlash(shipped_directory));
        if (Exists(shipped)) file.path = std::move(shipped);
    }

    for (const TextField& f : kFields) {
        if (f.key.empty()) {
            table.Set(f.id, Utf8ToGbk(f.default_text));
        } else {
            table.Set(f.id, GetPrivateProfileString(kLanguageSection, f.key, f.default_text, f.width, file.path));
        }
    }
    return true;
}

int LanguageCode() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        // The first non-empty variable decides. LC_ALL="C" gives 0 even when LANG is
        // "zh_CN.UTF-8", because LC_ALL is checked first.
        if (v && *v) return std::strncmp(v, "zh_CN", 5) == 0 ? 2 : 0;
    }
    return 0;
}

}  // namespace lp
