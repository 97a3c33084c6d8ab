#include "platform/text/ShownText.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace brevanto::text {

namespace {

constexpr char32_t firstStrongIsolate = 0x2068;
constexpr char32_t popDirectionalIsolate = 0x2069;
constexpr char32_t replacement = 0xFFFD;
constexpr char32_t ellipsis = 0x2026;
// Deeper nesting than this is no name's: its isolates are replaced.
constexpr std::size_t mostNestedIsolates = 16;

bool isLineBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The explicit direction formatting characters: marks, embeddings,
// overrides, isolates and their ends.
bool isDirectionControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isIsolateStart(char32_t c) { return c >= 0x2066 && c <= 0x2068; }

struct Rule {
    std::size_t limit;
    bool oneLine;
    bool isolateRightToLeft; // a name: FSI … PDI around it when it needs it
    bool keepClosedIsolates; // a sentence of names: their isolates stay
};

constexpr Rule nameRule{maxShownNameLength, true, true, false};
constexpr Rule messageRule{maxShownMessageLength, false, false, true};
constexpr Rule lineRule{maxShownMessageLength, true, false, true};

// Which characters of `in` are isolates that close on their own line (each
// initiator with its PDI), so they can stay.
std::vector<bool> closedIsolates(const std::u32string& in, bool oneLine) {
    std::vector<bool> kept(in.size(), false);
    std::vector<std::size_t> open;
    std::size_t tooDeep = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char32_t c = in[i];
        if (!oneLine && isLineBreak(c)) {
            open.clear();
            tooDeep = 0;
        } else if (isIsolateStart(c)) {
            if (open.size() < mostNestedIsolates) open.push_back(i);
            else ++tooDeep;
        } else if (c == popDirectionalIsolate) {
            if (tooDeep > 0) {
                --tooDeep;
            } else if (!open.empty()) {
                kept[open.back()] = kept[i] = true;
                open.pop_back();
            }
        }
    }
    return kept;
}

// `next` yields the text's characters one by one (invalid ones as
// U+FFFD) and none at its end; `put` takes what is shown.
template <typename Next, typename Put>
void shape(Next next, Put put, const Rule& rule) {
    std::u32string in;
    in.reserve(64);
    bool cut = false;
    char32_t previous = 0;
    while (const std::optional<char32_t> read = next()) {
        const char32_t c = *read;
        if (in.size() == rule.limit) {
            cut = true;
            break;
        }
        const bool secondOfCRLF = !rule.oneLine && c == '\n' && previous == '\r';
        previous = c;
        if (secondOfCRLF) continue; // one break, already taken
        in.push_back(c);
    }
    const std::vector<bool> kept =
        rule.keepClosedIsolates ? closedIsolates(in, rule.oneLine) : std::vector<bool>(in.size(), false);

    std::u32string out;
    out.reserve(in.size() + 3);
    bool rightToLeft = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char32_t c = in[i];
        if (c == '\t' || isLineBreak(c)) {
            out.push_back(!rule.oneLine && c != '\t' ? U'\n' : U' ');
        } else if (c < 0x20) {
            out.push_back(0x2400 + c);
        } else if (c == 0x7F) {
            out.push_back(0x2421);
        } else if ((c >= 0x80 && c < 0xA0) || (isDirectionControl(c) && !kept[i])) {
            out.push_back(replacement);
        } else {
            const auto direction = u_charDirection(static_cast<UChar32>(c));
            if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) rightToLeft = true;
            out.push_back(c);
        }
    }
    if (cut) out.push_back(ellipsis);
    const bool isolated = rule.isolateRightToLeft && rightToLeft;
    if (isolated) put(firstStrongIsolate);
    for (char32_t c : out) put(c);
    if (isolated) put(popDirectionalIsolate);
}

std::string shownUTF8(std::string_view utf8, const Rule& rule) {
    // No shown character takes more than four bytes (a CR LF, one shown
    // break, takes two): what lies beyond the limit's is never looked at,
    // so a name of megabytes costs no more than one of a line.
    utf8 = utf8.substr(0, std::min(utf8.size(), (rule.limit + 1) * 4));
    const auto length = static_cast<int32_t>(utf8.size());
    int32_t at = 0;
    std::string out;
    out.reserve(utf8.size() + 8);
    shape(
        [&]() -> std::optional<char32_t> {
            if (at >= length) return std::nullopt;
            UChar32 c;
            U8_NEXT(utf8.data(), at, length, c);
            return c < 0 ? replacement : static_cast<char32_t>(c);
        },
        [&](char32_t c) {
            char bytes[U8_MAX_LENGTH];
            int32_t n = 0;
            UBool failed = false;
            U8_APPEND(bytes, n, U8_MAX_LENGTH, static_cast<UChar32>(c), failed);
            if (!failed) out.append(bytes, static_cast<std::size_t>(n));
        },
        rule);
    return out;
}

std::u16string shownUTF16(std::u16string_view utf16, const Rule& rule) {
    utf16 = utf16.substr(0, std::min(utf16.size(), (rule.limit + 1) * 2));
    const auto length = static_cast<int32_t>(utf16.size());
    int32_t at = 0;
    std::u16string out;
    out.reserve(utf16.size() + 4);
    shape(
        [&]() -> std::optional<char32_t> {
            if (at >= length) return std::nullopt;
            UChar32 c;
            U16_NEXT(utf16.data(), at, length, c);
            return U_IS_SURROGATE(c) ? replacement : static_cast<char32_t>(c);
        },
        [&](char32_t c) {
            if (c >= 0x10000) {
                out.push_back(static_cast<char16_t>(U16_LEAD(c)));
                out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
            } else {
                out.push_back(static_cast<char16_t>(c));
            }
        },
        rule);
    return out;
}

} // namespace

std::string shownName(std::string_view utf8) { return shownUTF8(utf8, nameRule); }
std::u16string shownName(std::u16string_view utf16) { return shownUTF16(utf16, nameRule); }
std::string shownMessage(std::string_view utf8) { return shownUTF8(utf8, messageRule); }
std::u16string shownMessage(std::u16string_view utf16) { return shownUTF16(utf16, messageRule); }
std::string shownLine(std::string_view utf8) { return shownUTF8(utf8, lineRule); }

} // namespace brevanto::text
