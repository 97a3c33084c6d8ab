/*
 * Turns UTF-8 names into simpler text in two ways. The transforms fetch an ICU transliterator by
 * id from a per-thread cache, run it over a UTF-16 copy and convert back; none stands for both a
 * missing transform and an empty result. The filters walk the text by code point, test general
 * categories and copy the source bytes of what they keep, so nothing is re-encoded.
 */
#include "platform/text/Transliteration.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <map>
#include <memory>

namespace brevanto::text {

namespace {

// Building a transform costs milliseconds (rule compilation); each thread
// keeps the ones it used, since an instance must not be shared between threads.
icu::Transliterator* transliterator(const std::string& id) {
    thread_local std::map<std::string, std::unique_ptr<icu::Transliterator>> cache;
    auto it = cache.find(id);
    if (it != cache.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    // A failed build is stored as null too, so later calls with this id on this thread return none
    // without compiling again. The cache keeps ownership, and its entries do not move when others
    // are added, so the pointer stays good until the thread ends.
    if (U_FAILURE(status)) t.reset();
    return cache.emplace(id, std::move(t)).first->second.get();
}

std::optional<std::string> transform(std::string_view utf8, const char* id) {
    icu::Transliterator* t = transliterator(id);
    if (!t) return std::nullopt;
    icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    t->transliterate(s);
    std::string out;
    s.toUTF8String(out);
    if (out.empty()) return std::nullopt;
    return out;
}

} // namespace

std::optional<std::string> latinTransliteration(std::string_view utf8) { return transform(utf8, "Any-Latin"); }

std::optional<std::string> asciiTransliteration(std::string_view utf8) {
    return transform(utf8, "Any-Latin; Latin-ASCII");
}

// NFD has to come first: it splits "é" into "e" and U+0301, which the [:Mn:] step can then remove.
// NFC rejoins what was split but not removed, such as Hangul syllables.
std::optional<std::string> strippingCombiningMarks(std::string_view utf8) {
    return transform(utf8, "NFD; [:Mn:] Remove; NFC");
}

namespace {

// Calls `f` with each code point of the text (negative for an invalid byte)
// and the bytes it was read from.
template <typename F>
void forEachCodePoint(std::string_view utf8, F&& f) {
    int32_t i = 0;
    const auto n = static_cast<int32_t>(utf8.size());
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(utf8.data(), i, n, c);
        f(c, utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
}

} // namespace

bool isAlphanumeric(char32_t c) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::string keepingAlphanumerics(std::string_view utf8, std::string_view alsoKeep) {
    std::string out;
    forEachCodePoint(utf8, [&](UChar32 c, std::string_view bytes) {
        if (c < 0) return;
        // The range test guards the cast to char, which would cut U+202D down to 0x2D and take it
        // for a "-" in `alsoKeep`.
        const bool extra = c < 0x80 && alsoKeep.find(static_cast<char>(c)) != std::string_view::npos;
        if (extra || isAlphanumeric(static_cast<char32_t>(c))) out.append(bytes);
    });
    return out;
}

std::vector<std::string> alphanumericTokens(std::string_view utf8) {
    std::vector<std::string> out;
    std::string current;
    forEachCodePoint(utf8, [&](UChar32 c, std::string_view bytes) {
        const auto mask = c < 0 ? 0 : U_GET_GC_MASK(c);
        const bool part = (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0 || ((mask & U_GC_M_MASK) != 0 && !current.empty());
        if (part) {
            current.append(bytes);
        } else if (!current.empty()) {
            out.push_back(std::move(current));
            // A moved-from string has an unspecified value; clearing it makes the next run start
            // empty.
            current.clear();
        }
    });
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

} // namespace brevanto::text
