/*
 * Checks, converts, trims, splits and escapes UTF-8 text with no state kept between calls.
 * Normalizing and case mapping go through a UTF-16 copy, in which ICU has already replaced invalid
 * sequences. Validation, trimming and hex digits instead step through the bytes with ICU's UTF-8
 * macros, where a negative code point marks an invalid sequence. Escaping decodes by hand, because
 * it must treat a broken sequence byte by byte.
 */
#include "platform/text/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace brevanto::text {

bool isValidUTF8(std::string_view bytes) {
    const auto n = static_cast<int32_t>(bytes.size());
    // The macros index with int32_t, so a longer text cannot be walked. Casting back reveals it:
    // 2^32 + 5 bytes would become 5, which differs from the real size, and the text is reported as
    // not valid.
    if (static_cast<std::size_t>(n) != bytes.size()) return false;
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(bytes.data(), i, n, c);
        if (c < 0) return false;
    }
    return true;
}

std::optional<std::u32string> unicodeScalars(std::string_view utf8) {
    const auto n = static_cast<int32_t>(utf8.size());
    if (static_cast<std::size_t>(n) != utf8.size()) return std::nullopt;
    std::u32string out;
    // A scalar takes at least one byte, so the byte count is an upper bound and the loop does not
    // reallocate.
    out.reserve(utf8.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(utf8.data(), i, n, c);
        if (c < 0) return std::nullopt;
        out += static_cast<char32_t>(c);
    }
    return out;
}

std::string composed(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // Without ICU's normalization data the bytes are handed back as they came, neither composed
    // nor repaired.
    if (U_FAILURE(status)) return std::string(utf8);
    const icu::UnicodeString n = nfc->normalize(s, status);
    if (U_FAILURE(status)) return std::string(utf8);
    std::string out;
    n.toUTF8String(out);
    return out;
}

std::string uppercased(std::string_view utf8) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // The root locale gives the default, language-independent full mapping.
    s.toUpper(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

std::string lowercased(std::string_view utf8) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // Under a Turkish locale "I" would become a dotless "ı"; the root locale gives "i" everywhere.
    s.toLower(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

std::string validUTF8(std::string_view bytes) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(out);
    return out;
}

// Moves two byte offsets inward and copies what lies between. A space, U+00A0 (two bytes), "a" and
// a space make five bytes: `begin` goes 0, 1, 3 and `end` goes 5, 4, leaving "a". An invalid byte
// is not white space and stops the trimming on its side.
std::string trimmingWhiteSpace(std::string_view utf8) {
    const auto n = static_cast<int32_t>(utf8.size());
    int32_t begin = 0;
    while (begin < n) {
        int32_t i = begin;
        UChar32 c;
        U8_NEXT(utf8.data(), i, n, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = i;
    }
    int32_t end = n;
    // Stopping at `begin` keeps the ends from crossing: text of nothing but white space gives an
    // empty string.
    while (end > begin) {
        int32_t i = end;
        UChar32 c;
        U8_PREV(utf8.data(), 0, i, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = i;
    }
    return std::string(utf8.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::vector<std::string_view> graphemeClusters(std::string_view utf8) {
    std::vector<std::string_view> out;
    if (utf8.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    // Declared before the iterator, so that it is destroyed after it: the iterator goes first,
    // then the UText it reads from.
    std::unique_ptr<UText, decltype(&utext_close)> guard(ut, &utext_close);
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // ICU calls do nothing when handed a failed status, so one check covers opening the text and
    // creating the iterator. `it` may be null after a failure and must not be touched before this
    // test.
    if (U_SUCCESS(status)) it->setText(ut, status);
    if (U_FAILURE(status)) {
        // ICU without its break data: fall back to one code point per character
        // so that nothing is lost.
        int32_t i = 0;
        const auto n = static_cast<int32_t>(utf8.size());
        while (i < n) {
            const int32_t start = i;
            UChar32 c;
            U8_NEXT(utf8.data(), i, n, c);
            (void)c;
            out.push_back(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
        return out;
    }
    // With UTF-8 UText the iterator's positions are byte offsets.
    int32_t start = it->first();
    // Each boundary ends one cluster and starts the next. For "e", U+0301, "x" the boundaries are
    // 0, 3 and 4, giving a cluster of three bytes and one of one byte.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    return out;
}

std::optional<int> hexDigitValue(std::string_view character) {
    int32_t i = 0;
    const auto n = static_cast<int32_t>(character.size());
    if (n == 0) return std::nullopt;
    UChar32 c;
    U8_NEXT(character.data(), i, n, c);
    // Bytes left over after the first code point mean a second one, such as a combining mark, so
    // this is no plain digit.
    if (c < 0 || i != n) return std::nullopt;
    // U+FF21 less 0xFEE0 is 0x41, "A", which gives 10 below. Other full-width characters in the
    // range land on ASCII that the tests below turn down, as U+FF1A does on ":".
    if (c >= 0xFF10 && c <= 0xFF5A) c -= 0xFF10 - '0'; // full-width forms sit at a fixed distance
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return std::nullopt;
}

std::string escapingControlCharacters(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    auto escapeBytes = [&](std::string_view bytes) {
        // Unsigned, so that the shift gives an index from 0 to 15 for bytes from 0x80 up as well.
        for (unsigned char b : bytes) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b == '\n') out += "\\n";
            else if (b == '\r') out += "\\r";
            else if (b == '\t') out += "\\t";
            else if (b < 0x20 || b == 0x7F) escapeBytes(text.substr(i, 1));
            else out += static_cast<char>(b);
            ++i;
            continue;
        }
        // The lead byte sets the sequence length. Continuation bytes and the overlong leads 0xC0
        // and 0xC1 get 0; 0xF5 and above fall into the 3 branch and are ruled out by the next
        // line, which also makes sure the whole sequence lies inside the text before it is read.
        const std::size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
        bool valid = length > 0 && b <= 0xF4 && i + length <= text.size();
        // Keeps the payload bits of the lead byte; each continuation byte adds six more. C2 85
        // gives 0x02, then 0x02 << 6 | 0x05 = 0x85, a C1 control.
        char32_t cp = length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            valid = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF have well-shaped bytes and can be
        // told only by the decoded value: E0 80 80 decodes to 0, below the 0x800 that three bytes
        // start at.
        if (valid && ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                      (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            valid = false;
        if (!valid) {
            escapeBytes(text.substr(i, 1));
            // Skips one byte, not the claimed length, so characters after a broken lead survive:
            // E2 followed by "A" comes out as \xE2 and then "A".
            ++i;
            continue;
        }
        const std::string_view sequence = text.substr(i, length);
        if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) escapeBytes(sequence);
        else out += sequence;
        i += length;
    }
    return out;
}

} // namespace brevanto::text
