#pragma once
// Printf-style formatting of interface and notification texts ("%@", "%lld",
// "%.1f", positional "%1$@") that checks every placeholder against the
// argument it takes. The format usually comes from a translation table, so
// it is outside input: a placeholder that does not fit its argument is an
// error the caller can fall back from, never undefined behaviour. Numbers
// are written without the locale ("101.6" under a German locale too).
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace brevanto::text {

// One argument: a string, an integer or a floating-point number.
class FormatArgument {
public:
    enum class Kind { String, Integer, Real };

    FormatArgument(std::string s) : value_(std::move(s)) {}
    FormatArgument(std::string_view s) : value_(std::string(s)) {}
    FormatArgument(const char* s) : value_(std::string(s ? s : "")) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    FormatArgument(T v) {
        if constexpr (std::is_signed_v<T>)
            value_ = static_cast<std::int64_t>(v);
        else
            value_ = static_cast<std::uint64_t>(v);
    }
    template <std::floating_point T>
    FormatArgument(T v) : value_(static_cast<double>(v)) {}
    // A truth value has no placeholder of its own; say which text to show.
    FormatArgument(bool) = delete;

    Kind kind() const;
    // What "%@" shows: the string itself, or the number in the C locale.
    std::string description() const;

private:
    friend struct FormatAccess;
    std::variant<std::string, std::int64_t, std::uint64_t, double> value_;
};

struct FormatError {
    enum class Code {
        BadPlaceholder,   // unknown conversion, unfinished placeholder, "*" widths, mixed numbering
        MissingArgument,  // a placeholder beyond the arguments given
        TypeMismatch,     // e.g. "%d" for a string argument
    };
    Code code;
    std::size_t offset = 0;  // byte offset of the placeholder in the format
    std::string message;     // names the placeholder and the argument
};

// The format with its placeholders filled. Placeholders: "%%"; "%@" (any
// argument, as description() gives it); "%s" (a string); "%d", "%i", "%u",
// "%x", "%X", "%o" (an integer); "%f", "%F", "%e", "%E", "%g", "%G" (a number).
// Each may carry a position "N$" (then all must), the flags "-+ #0", a width
// and a precision (at most 1000 each) and a length modifier (h, hh, l, ll, q,
// L, z, j, t), which changes nothing since every integer is 64-bit. Widths and
// precisions of strings count code points. Arguments no placeholder uses are
// allowed, as translations may leave one out.
std::expected<std::string, FormatError> format(std::string_view fmt, std::span<const FormatArgument> arguments);

template <class... Args>
    requires(std::constructible_from<FormatArgument, Args> && ...)
std::expected<std::string, FormatError> format(std::string_view fmt, Args&&... args) {
    const FormatArgument list[] = {FormatArgument(std::forward<Args>(args))..., FormatArgument("")};
    return format(fmt, std::span<const FormatArgument>(list, sizeof...(Args)));
}

} // namespace brevanto::text
