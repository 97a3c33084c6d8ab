#pragma once
// One label read from a raw ZPL, TSPL or EPL program, in printer dots: what
// the interpreters make and what the renderer draws. A plain value without
// validation; odd sizes are dealt with when drawing.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brevanto::server {

struct RawLabel {
    // The symbology of a barcode element; `name` is kept for `other`, the
    // symbology no one here knows by its name.
    struct Barcode {
        enum class Kind {
            other,
            code128,
            code39,
            code93,
            ean13,
            ean8,
            upca,
            upce,
            interleaved2of5,
            codabar,
            qr,
            pdf417,
            datamatrix,
            aztec,
        };
        Kind kind = Kind::other;
        std::string name;

        bool isTwoDimensional() const {
            return kind == Kind::qr || kind == Kind::pdf417 || kind == Kind::datamatrix || kind == Kind::aztec;
        }
        bool operator==(const Barcode&) const = default;
    };

    // Every element's (x, y) is the top-left corner of what it draws before
    // rotation and the pivot of the rotation; rotation is in degrees,
    // clockwise on the label.
    struct TextElement {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::string string;
        std::int64_t height = 0; // font size in dots
        std::int64_t rotation = 0;
        bool operator==(const TextElement&) const = default;
    };
    struct BarcodeElement {
        std::int64_t x = 0;
        std::int64_t y = 0;
        Barcode symbology;
        std::string data;
        std::int64_t height = 0; // bar height in dots
        std::int64_t module = 0; // narrow bar or cell width in dots
        std::int64_t rotation = 0;
        bool humanReadable = false; // the data as a line of text under a linear symbol
        bool operator==(const BarcodeElement&) const = default;
    };
    struct FillElement { // a solid black rectangle
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;
        bool operator==(const FillElement&) const = default;
    };
    struct BoxElement { // an outline
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::int64_t thickness = 0;
        bool operator==(const BoxElement&) const = default;
    };
    using Element = std::variant<TextElement, BarcodeElement, FillElement, BoxElement>;

    // A program with more fields than this gives no label: no real label has
    // nearly as many, and each one costs memory and drawing time.
    static constexpr std::size_t maxElements = 10'000;

    std::int64_t widthDots = 0;
    std::int64_t heightDots = 0;
    std::int64_t dpiX = 203; // the resolution the coordinates are expressed at
    std::int64_t dpiY = 203;
    std::int64_t quantity = 1; // copies the program asked for; rendering ignores it
    std::vector<Element> elements;

    // The label with its coordinates brought to another resolution (a target
    // below 1 counts as 1); itself when both scales are within 0.0001 of 1.
    RawLabel scaled(std::int64_t toDpiX, std::int64_t toDpiY) const;

    bool operator==(const RawLabel&) const = default;
};

// Arithmetic on numbers read from outside: results outside the 64-bit range
// stop at its ends instead of wrapping.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);
std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b);
std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b);
// Rounded to the nearest integer, halves away from zero; NaN gives 0.
std::int64_t roundedToInt64(double value);
// Truncated toward zero; NaN gives 0.
std::int64_t truncatedToInt64(double value);

// The parameter fields of a label command: commas separate fields except
// inside double quotes, the quotes themselves are dropped, and each field is
// trimmed of spaces and tabs. An empty text is one empty field.
std::vector<std::string> splitLabelArguments(std::string_view text);

// Field `number` (from 1) of splitLabelArguments' result; empty when missing.
std::string_view labelField(const std::vector<std::string>& fields, std::size_t number);
// Fields `from` onward joined with ",": a content with commas survives
// whether or not it was quoted.
std::string labelFieldsFrom(const std::vector<std::string>& fields, std::size_t from);

// What the interpreters start from: no elements, quantity 1, and a 4 × 6
// inch label at the given resolution, never below 400 × 600 dots.
RawLabel startingLabel(std::int64_t dpiX, std::int64_t dpiY);

// An optional sign and decimal digits (spaces and tabs around them allowed)
// that fit 64 bits; anything else gives the default.
std::int64_t parseIntOrDefault(std::string_view text, std::int64_t defaultValue);

// Spaces and tabs removed from both ends.
std::string_view trimSpacesAndTabs(std::string_view text);

// Lines ending at CR, LF or CR LF; empty lines dropped.
std::vector<std::string_view> splitLabelLines(std::string_view text);

// Upper case of ASCII letters only: command keywords are ASCII.
std::string asciiUppercased(std::string_view text);

} // namespace brevanto::server
