/*
 * Draws label elements in list order, so later ones cover earlier ones, into a space whose y axis
 * points up. drawLabelElements sends text and barcodes to their own functions, which move and turn
 * the context between saveState and restoreState so that the next element starts from the label's
 * origin again. A barcode is first made as a grey image, by the shared encoder or the Code 39
 * table here, and falls back to a labelled box when no image results. renderRawLabelImage checks
 * the size limits before it allocates a bitmap and runs the same drawing on it. Sizes read from a
 * program are clamped or checked before they become pixel counts.
 */
#include "BrevantoPrintServer/conversion/RawLabelDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/text/Unicode.h"

namespace brevanto::server {

namespace {

using graphics::DrawingContext;
using graphics::Font;
using graphics::Image;
using graphics::Rect;
using Kind = RawLabel::Barcode::Kind;

constexpr std::string_view labelFace = "Helvetica";
// Far beyond any label (whose sides stop at maxRawLabelSide) and well inside
// the range cairo draws exactly: coordinates are clamped to it, and text or
// symbols whose origin lies beyond it are out of sight and skipped.
constexpr double coordinateLimit = double(1 << 22);
// Applied in face(): larger text is drawn at this size instead of being dropped.
constexpr double maxTextSize = 20'000;
// No label shows more of one line than this: a character is at least about a
// dot wide even at the smallest size, four bytes at most, and labels stop at
// maxRawLabelSide dots. What lies beyond would only cost layout time.
constexpr std::size_t maxDrawnTextBytes = 4 * std::size_t(maxRawLabelSide);

// Shortens the text on a UTF-8 character boundary, as half a character would not be valid text.
// The result is a view into the caller's string.
std::string_view drawnPart(std::string_view text) {
    if (text.size() <= maxDrawnTextBytes) return text;
    text = text.substr(0, maxDrawnTextBytes);
    // Cut before the last, possibly incomplete, character.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.remove_suffix(1);
    // The loop above leaves the lead byte of a multi-byte character without its continuation
    // bytes, so it goes too. A cut ending in E2 82 AC loses all three bytes, while a final ASCII
    // byte stays.
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.remove_suffix(1);
    return text;
}

std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

double clampCoordinate(double v) { return std::clamp(v, -coordinateLimit, coordinateLimit); }

// Rectangle with lower-left corner (x, y) in the up-pointing space, its
// edges kept within the coordinate limit.
Rect clampedRect(double x, double y, double width, double height) {
    // Each edge is clamped by itself, not the corner and then the size, so the visible part stays
    // in place. With x = -5,000,000 and width 5,000,100 the edges become -4,194,304 and 100, and
    // the right edge is still at 100.
    const double x0 = clampCoordinate(x), x1 = clampCoordinate(x + width);
    const double y0 = clampCoordinate(y), y1 = clampCoordinate(y + height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Clockwise on the label is a negative angle in the up-pointing space.
double radians(std::int64_t degrees) { return double(degrees % 360) * std::numbers::pi / -180.0; }

Font face(double size) { return Font{std::string(labelFace), std::min(size, maxTextSize)}; }

// The encoder's image scaled by whole pixels across and by `sy` down, with
// the nearest pixel; none beyond the symbol limits.
std::optional<Image> scaledSymbol(const Image& modules, std::int64_t sx, double sy) {
    // The limits are tested on the 64-bit sizes before anything is allocated or narrowed to int. A
    // product that saturates fails the same test.
    const std::int64_t width = saturatingMultiply(modules.width, sx);
    const std::int64_t height = roundedToInt64(double(modules.height) * sy);
    if (width < 1 || height < 1 || width > maxRawLabelSide || height > maxRawLabelSide ||
        saturatingMultiply(width, height) > maxSymbolPixels)
        return std::nullopt;
    Image out = Image::make(int(width), int(height), graphics::PixelFormat::Grey8, 255);
    for (int y = 0; y < out.height; ++y) {
        // Maps each output row back to its source row: 3 rows at 1.5 become 5, taken from rows 0,
        // 0, 1, 2 and 2. The minimum keeps the index inside the source whatever the division
        // rounds to.
        const int sourceRow = std::min(int(double(y) / sy), modules.height - 1);
        const std::uint8_t* s = modules.row(sourceRow);
        std::uint8_t* d = out.row(y);
        // The image starts white, so only dark modules are painted, each exactly sx pixels wide;
        // equal modules thus stay equally wide.
        for (int x = 0; x < modules.width; ++x)
            if (s[x] < 128) std::fill_n(d + std::int64_t(x) * sx, sx, std::uint8_t(0));
    }
    return out;
}

// Nine elements per character, bar first, 1 wide and 0 narrow.
struct Code39Entry {
    char character;
    const char* pattern;
};
constexpr Code39Entry code39Table[] = {
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"}, {'4', "000110001"},
    {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"}, {'8', "100100100"}, {'9', "001100100"},
    {'A', "100001001"}, {'B', "001001001"}, {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"},
    {'F', "001011000"}, {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"}, {'O', "100010010"},
    {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"}, {'S', "001000110"}, {'T', "000010110"},
    {'U', "110000001"}, {'V', "011000001"}, {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"},
    {'Z', "011010000"}, {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'*', "010010100"},
};

// A character of several bytes, or one not in the table, takes the pattern of "-". That entry must
// stay in the table, since the fallback calls this function again to find it.
const char* code39Pattern(std::string_view character) {
    if (character.size() == 1)
        for (const auto& entry : code39Table)
            if (entry.character == character[0]) return entry.pattern;
    return code39Pattern("-");
}

// Chooses the encoder for a symbology. No image means that drawBarcode shows the placeholder box,
// which is what kinds without a case here get. PDF417 goes through the linear function because its
// rows stretch to a height; QR and Aztec size themselves from the module alone and ignore
// `height`.
std::optional<Image> symbolImage(const RawLabel::BarcodeElement& b, std::int64_t module, std::int64_t height) {
    switch (b.symbology.kind) {
    case Kind::code128: return makeLinearBarcodeImage(graphics::BarcodeKind::code128, b.data, module, height);
    case Kind::code39: return makeCode39Image(b.data, module, height);
    case Kind::qr: return makeMatrixBarcodeImage(graphics::BarcodeKind::qr, b.data, module, {'M'});
    case Kind::pdf417: return makeLinearBarcodeImage(graphics::BarcodeKind::pdf417, b.data, module, height);
    case Kind::aztec: return makeMatrixBarcodeImage(graphics::BarcodeKind::aztec, b.data, module, {});
    default: return std::nullopt;
    }
}

void drawText(const RawLabel::TextElement& t, DrawingContext& context, double labelHeight) {
    // Flips y into the up-pointing space: on a label 1218 dots high, y = 50 becomes 1168. The
    // early return comes before saveState, so saves and restores stay paired.
    const double x = double(t.x), y = labelHeight - double(t.y);
    if (std::abs(x) > coordinateLimit || std::abs(y) > coordinateLimit) return;
    const Font font = face(std::max(double(t.height), 6.0));
    const double ascent = context.fontAscent(font);
    context.saveState();
    context.translate(x, y);
    if (t.rotation != 0) context.rotate(radians(t.rotation));
    // Text is placed by its top-left corner but drawn from a point one ascent lower. Shifting
    // after the rotation moves along the turned axis, so the pivot stays at the element's (x, y).
    context.translate(0, -ascent);
    context.drawTextLine(drawnPart(t.string), font, 0, 0);
    context.restoreState();
}

void drawBarcode(const RawLabel::BarcodeElement& b, DrawingContext& context, double labelHeight) {
    const double x = double(b.x), y = labelHeight - double(b.y);
    if (std::abs(x) > coordinateLimit || std::abs(y) > coordinateLimit) return;
    // Every kind that is not two-dimensional counts as linear, unknown ones included. They get at
    // least 20 dots of height, the others at least 21 modules: 63 dots for a module of 3.
    const bool linear = !b.symbology.isTwoDimensional();
    const std::int64_t module = std::max<std::int64_t>(b.module, 1);
    // Bars taller than any label would only cost memory.
    const std::int64_t height = std::min(
        linear ? std::max<std::int64_t>(b.height, 20) : std::max(b.height, saturatingMultiply(21, module)),
        maxRawLabelSide);

    if (auto image = symbolImage(b, module, height)) {
        context.saveState();
        context.translate(x, y);
        if (b.rotation != 0) context.rotate(radians(b.rotation));
        // Smoothing would blend neighbouring pixels into grey at the bar edges, which must stay
        // sharp to scan.
        context.setImageSmoothing(false);
        // The image hangs below the origin, so its top-left corner lies on the pivot.
        context.drawImage(*image, Rect{0, -double(image->height), double(image->width), double(image->height)});
        // The text sits 20 dots under the symbol's bottom edge at a fixed size of 18. It is drawn
        // before restoreState and therefore turns with the bars.
        if (b.humanReadable && linear) context.drawTextLine(drawnPart(b.data), face(18), 0, -20.0 - image->height);
        context.restoreState();
        return;
    }
    // What cannot be drawn as a symbol shows as a box holding its data,
    // never rotated.
    const double h = double(height);
    // Counts characters as a reader sees them, so an accented letter made of several code points
    // counts once. Ten characters at module 2 give a box 160 dots wide; five would give 80 and are
    // raised to 120.
    const double characters = double(text::graphemeClusters(b.data).size());
    const double width = std::max(8.0 * double(module) * characters, 120.0);
    context.saveState();
    context.setStrokeGrey(0);
    // Set here because an outline drawn earlier may have left a thicker line in the context.
    context.setLineWidth(1);
    context.strokeRect(clampedRect(x, y - h, width, h));
    context.translate(x + 4, clampCoordinate(y - h / 2 - 8));
    context.drawTextLine(drawnPart(b.data), face(16), 0, 0);
    context.restoreState();
}

} // namespace

bool rawLabelFitsLimits(std::int64_t widthDots, std::int64_t heightDots) {
    // The sides are checked before the product is formed, so the multiplication cannot overflow. A
    // label of 812 × 1218 has 989,016 dots, well under the 67,108,864 allowed.
    return widthDots >= 1 && heightDots >= 1 && widthDots <= maxRawLabelSide && heightDots <= maxRawLabelSide &&
           widthDots * heightDots <= maxRawLabelPixels;
}

void drawLabelElements(std::span<const RawLabel::Element> elements, DrawingContext& context,
                       std::int64_t labelHeight) {
    const double H = double(labelHeight);
    context.setFillGrey(0);
    context.setStrokeGrey(0);
    for (const RawLabel::Element& element : elements) {
        if (const auto* t = std::get_if<RawLabel::TextElement>(&element)) {
            drawText(*t, context, H);
        } else if (const auto* b = std::get_if<RawLabel::BarcodeElement>(&element)) {
            drawBarcode(*b, context, H);
        } else if (const auto* f = std::get_if<RawLabel::FillElement>(&element)) {
            const double height = double(std::max<std::int64_t>(f->height, 1));
            // The rectangle is given by its lower edge, so the element's height comes off as well
            // as its y: on a 1218-dot label, y = 100 and height 50 span 1068 to 1118.
            context.fillRect(clampedRect(double(f->x), H - double(f->y) - double(f->height),
                                         f->width > 0 ? double(f->width) : 1.0, height));
        } else if (const auto* box = std::get_if<RawLabel::BoxElement>(&element)) {
            const double height = double(std::max<std::int64_t>(box->height, 1));
            // A zero or negative thickness still draws a line one dot wide, and the upper bound
            // keeps an absurd one within the range of the coordinates.
            context.setLineWidth(std::min(double(std::max<std::int64_t>(box->thickness, 1)), coordinateLimit / 2));
            context.strokeRect(clampedRect(double(box->x), H - double(box->y) - double(box->height),
                                           box->width > 0 ? double(box->width) : 1.0, height));
        }
    }
}

std::optional<Image> renderRawLabelImage(std::int64_t widthDots, std::int64_t heightDots,
                                         std::span<const RawLabel::Element> elements) {
    // Sides below 1 are raised before the limit check, so a label without a size gives a one-dot
    // image instead of a failure.
    const std::int64_t W = std::max<std::int64_t>(widthDots, 1);
    const std::int64_t H = std::max<std::int64_t>(heightDots, 1);
    if (!rawLabelFitsLimits(W, H)) return std::nullopt;
    auto context = DrawingContext::makeGreyBitmap(int(W), int(H));
    if (!context) return std::nullopt;
    drawLabelElements(elements, *context, H);
    return context->takeGreyImage();
}

std::optional<Image> makeLinearBarcodeImage(graphics::BarcodeKind kind, std::string_view data, std::int64_t module,
                                            std::int64_t height) {
    auto modules = graphics::encodeBarcode(kind, bytesOf(data));
    if (!modules) return std::nullopt;
    const std::int64_t m = std::max<std::int64_t>(module, 1);
    // Stretches the symbol to the wanted height but never shrinks it, which would lose rows of a
    // stacked symbol. An encoder image 30 rows high wanted at 63 gets 2.1, a fraction that is
    // harmless down the bars, while the width keeps whole multiples.
    const double sy = std::max(double(height) / double(std::max(modules->height, 1)), 1.0);
    return scaledSymbol(*modules, m, sy);
}

std::optional<Image> makeMatrixBarcodeImage(graphics::BarcodeKind kind, std::string_view data, std::int64_t module,
                                            const graphics::BarcodeOptions& options) {
    auto modules = graphics::encodeBarcode(kind, bytesOf(data), options);
    if (!modules) return std::nullopt;
    // The same factor is used both ways to keep cells square: a symbol 21 modules wide at the
    // minimum cell of 2 becomes 42 pixels wide.
    const std::int64_t cell = std::max<std::int64_t>(module, 2);
    if (cell > maxRawLabelSide) return std::nullopt;
    return scaledSymbol(*modules, cell, double(cell));
}

std::optional<Image> makeCode39Image(std::string_view data, std::int64_t module, std::int64_t height) {
    // Each character is 16 modules: 3 wide elements of 3, 6 narrow of 1 and
    // the gap after it.
    if (data.size() > std::size_t(maxRawLabelSide)) return std::nullopt;
    std::string encoded = "*";
    // The table holds capitals only, so lower-case letters would otherwise all turn into "-".
    encoded += text::uppercased(data);
    encoded += '*';
    std::vector<bool> modules; // true for a bar
    // Going by visible characters makes a multi-byte one print as a single "-", not one for each
    // byte.
    for (std::string_view character : text::graphemeClusters(encoded)) {
        const char* pattern = code39Pattern(character);
        // Even positions are bars and odd ones spaces. The "0" pattern 000110100 gives widths 1 1
        // 1 3 3 1 3 1 1, 15 modules, and the gap below completes 16. "AB12" with its two asterisks
        // thus takes 96 modules, or 192 pixels at module 2.
        for (int k = 0; k < 9; ++k) modules.insert(modules.end(), pattern[k] == '1' ? 3 : 1, k % 2 == 0);
        modules.push_back(false);
    }
    if (modules.empty()) return std::nullopt;
    const std::int64_t m = std::max<std::int64_t>(module, 1);
    const std::int64_t width = saturatingMultiply(std::int64_t(modules.size()), m);
    const std::int64_t h = std::max<std::int64_t>(height, 10);
    if (width > maxRawLabelSide || h > maxRawLabelSide || saturatingMultiply(width, h) > maxSymbolPixels)
        return std::nullopt;
    Image image = Image::make(int(width), int(h), graphics::PixelFormat::Grey8, 255);
    std::uint8_t* first = image.row(0);
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (modules[i]) std::fill_n(first + std::int64_t(i) * m, m, std::uint8_t(0));
    // All rows are alike, so the bars are painted once in the first row and then copied as whole
    // rows.
    for (int y = 1; y < image.height; ++y) std::copy_n(first, image.bytesPerRow, image.row(y));
    return image;
}

} // namespace brevanto::server
