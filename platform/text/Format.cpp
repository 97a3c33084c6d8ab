/*
 * Fills the placeholders of a printf-style format from typed arguments. The main loop copies
 * literal text, has each placeholder parsed into a Spec, picks its argument by position or in
 * sequence, and checks that it exists and suits the conversion before anything is written. Strings
 * are padded and cut here by code points, while numbers go to snprintf under the C locale. The
 * first error ends the run and is returned in place of the text, so no partly filled result gets
 * out.
 */
#include "platform/text/Format.h"

#include <clocale>
#include <initializer_list>
#include <cstdio>
#include <locale.h>
#include <optional>

#include "platform/text/Numbers.h"

namespace brevanto::text {

// FormatArgument names this struct as its friend, which lets the helpers below read the stored
// variant without a public accessor.
struct FormatAccess {
    static const auto& value(const FormatArgument& a) { return a.value_; }
};

// The cases follow the order of the variant's alternatives: 0 is the string, 1 and 2 are the
// signed and unsigned integers, 3 is the double. Reordering the variant means changing these
// numbers too.
FormatArgument::Kind FormatArgument::kind() const {
    switch (value_.index()) {
    case 0: return Kind::String;
    case 3: return Kind::Real;
    default: return Kind::Integer;
    }
}

std::string FormatArgument::description() const {
    if (const auto* s = std::get_if<std::string>(&value_)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value_)) return numbers::toString(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&value_)) return numbers::toString(*u);
    return numbers::toString(std::get<double>(value_));
}

namespace {

// Bounds widths, precisions and positions alike, since readNumber reads all three.
constexpr int maxWidth = 1000;

// One parsed placeholder. A width or precision of -1 means that none was given, which differs from
// 0: "%.0f" asks for no decimals, "%f" leaves the number of them to snprintf.
struct Spec {
    std::size_t offset = 0;
    std::optional<int> position; // 1-based
    std::string flags;
    int width = -1;
    int precision = -1;
    char conversion = 0;
};

FormatError error(FormatError::Code code, std::size_t offset, std::string message) {
    return FormatError{code, offset, std::move(message)};
}

// Texts joined by appending: "literal" + std::string makes g++ 12 -O3 warn
// falsely (-Wrestrict) about the insertion at the front.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out.append(p);
    return out;
}

std::string decimal(std::size_t n) { return numbers::toString(static_cast<std::uint64_t>(n)); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at `i`, at most maxWidth; nullopt when there are none or too many.
std::optional<int> readNumber(std::string_view fmt, std::size_t& i) {
    if (i >= fmt.size() || !isDigit(fmt[i])) return std::nullopt;
    long n = 0;
    while (i < fmt.size() && isDigit(fmt[i])) {
        n = n * 10 + (fmt[i] - '0');
        // Stopping as soon as the limit is passed also keeps `n` from overflowing on a long run of
        // digits.
        if (n > maxWidth) return std::nullopt;
        ++i;
    }
    return static_cast<int>(n);
}

// Parses the placeholder whose "%" is at `start`; `i` ends after it.
std::expected<Spec, FormatError> parseSpec(std::string_view fmt, std::size_t start, std::size_t& i) {
    Spec spec;
    spec.offset = start;
    i = start + 1;
    auto bad = [&](std::string_view why) {
        return std::unexpected(error(FormatError::Code::BadPlaceholder, start,
                                     joined({"placeholder at ", decimal(start), " of \"", fmt, "\": ", why})));
    };
    // "N$" is a position only when the digits are followed by "$"; otherwise
    // they are the width, read again below.
    {
        // The attempt runs on a copy of the index, so a failed one consumes nothing. In "%1$@" the
        // digits end at "$" and `i` moves past it; in "%10d" they end at "d", `i` stays put and 10
        // is read as the width.
        std::size_t j = i;
        if (auto n = readNumber(fmt, j); n && j < fmt.size() && fmt[j] == '$') {
            if (*n == 0) return bad("positions start at 1");
            spec.position = *n;
            i = j + 1;
        }
    }
    while (i < fmt.size() && std::string_view("-+ #0").find(fmt[i]) != std::string_view::npos) spec.flags += fmt[i++];
    if (i < fmt.size() && fmt[i] == '*') return bad("widths from arguments are not supported");
    // Zeros in front were already taken as flags: "%05d" arrives here with flags "0" and the digit
    // 5, giving a width of 5.
    if (i < fmt.size() && isDigit(fmt[i])) {
        auto w = readNumber(fmt, i);
        if (!w) return bad("width too large");
        spec.width = *w;
    }
    if (i < fmt.size() && fmt[i] == '.') {
        ++i;
        if (i < fmt.size() && fmt[i] == '*') return bad("precisions from arguments are not supported");
        if (i < fmt.size() && isDigit(fmt[i])) {
            auto p = readNumber(fmt, i);
            if (!p) return bad("precision too large");
            spec.precision = *p;
        } else {
            // A point without digits means precision 0, as in C: "%.f" shows no decimals.
            spec.precision = 0;
        }
    }
    // Length modifiers: every integer argument is 64-bit already.
    while (i < fmt.size() && std::string_view("hlqLzjt").find(fmt[i]) != std::string_view::npos) ++i;
    if (i >= fmt.size()) return bad("unfinished");
    spec.conversion = fmt[i++];
    // Only conversions in this list get past the parser, so appendArgument's default case can
    // treat whatever it has not named as a floating one.
    if (std::string_view("@sdiuxXofFeEgG").find(spec.conversion) == std::string_view::npos)
        return bad(joined({"unknown conversion '", std::string_view(&spec.conversion, 1), "'"}));
    return spec;
}

std::string_view kindName(FormatArgument::Kind k) {
    switch (k) {
    case FormatArgument::Kind::String: return "a string";
    case FormatArgument::Kind::Integer: return "an integer";
    case FormatArgument::Kind::Real: return "a floating-point number";
    }
    return "?";
}

// Whether the argument's value can be shown by the conversion.
bool fits(char conversion, FormatArgument::Kind k) {
    // appendArgument relies on this check: its std::get calls would throw for a string argument
    // under a numeric conversion.
    switch (conversion) {
    case '@': return true;
    case 's': return k == FormatArgument::Kind::String;
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': return k == FormatArgument::Kind::Integer;
    default: return k != FormatArgument::Kind::String; // floating conversions take integers too
    }
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one for each code point.
// "Größe" has 7 bytes and counts as 5.
std::size_t codePointCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The first `count` code points of `s`, never cutting a sequence apart.
std::string_view firstCodePoints(std::string_view s, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // The cut falls on the lead byte of the first code point too many, so the last one
            // kept stays whole: 3 code points of "Größe" are the 4 bytes of "Grö".
            if (seen == count) return s.substr(0, i);
            ++seen;
        }
    }
    return s;
}

void appendString(std::string& out, const Spec& spec, std::string_view s) {
    // The cut comes before the count, so padding is measured on what is shown: "%6.3s" with
    // "Größe" gives three spaces and "Grö".
    if (spec.precision >= 0) s = firstCodePoints(s, static_cast<std::size_t>(spec.precision));
    const std::size_t n = codePointCount(s);
    // The comparison comes before the subtraction because the sizes are unsigned and a text longer
    // than the width would wrap around to a huge padding.
    const std::size_t pad = spec.width > 0 && static_cast<std::size_t>(spec.width) > n ? spec.width - n : 0;
    const bool left = spec.flags.find('-') != std::string::npos;
    if (!left) out.append(pad, ' ');
    out.append(s);
    if (left) out.append(pad, ' ');
}

// The C library's own conversion, run under the C locale on this thread only,
// with a format built here from checked parts and an argument of the type the
// conversion takes.
template <class T>
void appendNumber(std::string& out, const Spec& spec, const char* length, T value) {
    // Created on the first call and kept for the life of the process, since every later number
    // uses it again.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    std::string f = joined({"%", spec.flags, spec.width >= 0 ? numbers::toString(spec.width) : std::string()});
    if (spec.precision >= 0) f.append(".").append(numbers::toString(spec.precision));
    // The length must match the type of `value`: "ll" goes with the long long types, the empty one
    // with double. A width of 8 and precision of 2 for a double build "%8.2f".
    f += length;
    f += spec.conversion;
    const locale_t previous = uselocale(cLocale);
    char small[128];
    int n = std::snprintf(small, sizeof small, f.c_str(), value);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        // snprintf returned the full length without the NUL, so the second run has exactly the
        // room it needs. "%f" of 1e300 takes this path, with 301 digits before the point.
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        std::snprintf(big.data(), big.size(), f.c_str(), value);
        out.append(big.data(), static_cast<std::size_t>(n));
    }
    // The calling thread gets back the locale it had, so code that runs after this sees no change.
    uselocale(previous);
}

void appendArgument(std::string& out, const Spec& spec, const FormatArgument& arg) {
    const auto& v = FormatAccess::value(arg);
    switch (spec.conversion) {
    // Numbers under "@" become text first, so width and flags then act on them as on a string.
    case '@':
    case 's': appendString(out, spec, arg.description()); return;
    case 'd':
    case 'i':
        if (const auto* u = std::get_if<std::uint64_t>(&v)) {
            // Past the signed range: shown as the unsigned value it is.
            Spec asUnsigned = spec;
            asUnsigned.conversion = 'u';
            appendNumber(out, asUnsigned, "ll", static_cast<unsigned long long>(*u));
        } else {
            // fits() has ruled out strings and doubles, so a value that is not unsigned must be
            // the signed alternative here.
            appendNumber(out, spec, "ll", static_cast<long long>(std::get<std::int64_t>(v)));
        }
        return;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        // A negative signed value is shown as its 64-bit two's complement pattern: -1 under "%x"
        // gives ffffffffffffffff.
        if (const auto* u = std::get_if<std::uint64_t>(&v))
            appendNumber(out, spec, "ll", static_cast<unsigned long long>(*u));
        else
            appendNumber(out, spec, "ll", static_cast<unsigned long long>(std::get<std::int64_t>(v)));
        return;
    default: {
        // Integers are converted because snprintf expects a double for these conversions. Beyond
        // 2^53 not every integer has an exact double, so the last digits may be rounded.
        double d = 0;
        if (const auto* r = std::get_if<double>(&v)) d = *r;
        else if (const auto* i = std::get_if<std::int64_t>(&v)) d = static_cast<double>(*i);
        else d = static_cast<double>(std::get<std::uint64_t>(v));
        appendNumber(out, spec, "", d);
        return;
    }
    }
}

} // namespace

std::expected<std::string, FormatError> format(std::string_view fmt, std::span<const FormatArgument> arguments) {
    std::string out;
    out.reserve(fmt.size() + 16 * arguments.size());
    std::size_t next = 0; // the argument a placeholder without position takes
    bool sawPositional = false, sawSequential = false;
    std::size_t i = 0;
    while (i < fmt.size()) {
        const std::size_t percent = fmt.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(fmt.substr(i));
            break;
        }
        out.append(fmt.substr(i, percent - i));
        // Handled before parsing because parseSpec does not know "%" as a conversion. A lone "%"
        // at the end of the format does go to parseSpec, which reports it as unfinished.
        if (percent + 1 < fmt.size() && fmt[percent + 1] == '%') {
            out += '%';
            i = percent + 2;
            continue;
        }
        auto spec = parseSpec(fmt, percent, i);
        if (!spec) return std::unexpected(std::move(spec.error()));
        (spec->position ? sawPositional : sawSequential) = true;
        // Checked after each placeholder, so "%1$@ %@" fails at the second one, where both flags
        // are first set.
        if (sawPositional && sawSequential)
            return std::unexpected(error(FormatError::Code::BadPlaceholder, percent,
                                         joined({"\"", fmt, "\" mixes numbered and unnumbered placeholders"})));
        // Positions count from 1 and parseSpec refuses 0, so the subtraction cannot wrap. Only
        // unnumbered placeholders advance `next`.
        const std::size_t index = spec->position ? static_cast<std::size_t>(*spec->position - 1) : next++;
        const std::string placeholder(fmt.substr(percent, i - percent));
        // Must come before the access below, as a span does not check its index. "%3$@" with two
        // arguments has index 2 and is reported as argument 3 of 2.
        if (index >= arguments.size())
            return std::unexpected(error(FormatError::Code::MissingArgument, percent,
                                         joined({"\"", fmt, "\": ", placeholder, " takes argument ", decimal(index + 1),
                                                 " of ", decimal(arguments.size())})));
        const FormatArgument& arg = arguments[index];
        if (!fits(spec->conversion, arg.kind()))
            return std::unexpected(error(FormatError::Code::TypeMismatch, percent,
                                         joined({"\"", fmt, "\": ", placeholder, " cannot show argument ",
                                                 decimal(index + 1), ", ", kindName(arg.kind())})));
        appendArgument(out, *spec, arg);
    }
    return out;
}

} // namespace brevanto::text
