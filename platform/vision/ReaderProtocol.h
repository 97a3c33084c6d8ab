#pragma once
// What passes between detectBarcodes() and the barcode reading process
// (brevanto-barcode-reader, or the forked child when that program is not
// there). Both sides are built from the same source, so the format needs no
// version: a request is a fixed header and the page's pixels; the answer is
// one frame per finished pass, written as soon as the pass ends, so a reader
// that dies in a later pass still hands over the earlier ones. A resident
// reader takes one request after another, each with its length in front.
//
// Internal to platform/vision: nothing above the layer includes this.
#define ZX_USE_UTF8 1 // zxing 1.4 returns text() as UTF-8 only with this set.
#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Image.h"

namespace brevanto::vision::reader {

inline constexpr const char* programName = "brevanto-barcode-reader";
// Reads only the 1-D pass, without trying harder: the second try after a
// reader died in the full reading.
inline constexpr const char* linearSafeArgument = "--linear-safe";

// Stays running and reads pages until its standard input ends.
inline constexpr const char* residentArgument = "--resident";

// The request: "BRVBCR1\n", then width, height, format (0 Grey8,
// 1 BGRA8Premultiplied) and bytesPerRow as 32-bit unsigned in the host's
// byte order, then height × bytesPerRow bytes of pixels, top row first.
std::string encodeRequest(const graphics::Image& image);
inline constexpr std::size_t requestHeaderSize = 8 + 4 * 4;
// The request without its pixels.
std::string requestHeader(const graphics::Image& image);
// The pixels a request carries: height × bytesPerRow bytes.
std::string_view requestPixels(const graphics::Image& image);

// What a resident reader is asked to read: both passes, or the 1-D pass
// alone without trying harder (as linearSafeArgument).
enum class Reading : char { Full = 'F', LinearSafe = 'L' };
inline constexpr std::size_t passesOf(Reading r) { return r == Reading::Full ? 2 : 1; }
// A resident request: its length after these first 8 bytes (64-bit, host
// byte order), the Reading as one byte, then the request header as above.
// The pixels do not follow: they are in the page memory, a file the server
// shares with that reader as its descriptor 3 (pageMemoryDescriptor), from
// its first byte. A page is megabytes; copied into memory both processes
// map, it costs one copy instead of a pipe's two and its wake-ups.
std::string residentRequestHeader(const graphics::Image& image, Reading reading);
inline constexpr int pageMemoryDescriptor = 3;
inline constexpr std::size_t residentPrefixSize = 8 + 1;
// The Reading and the length of the page request that a resident prefix
// announces; nothing for a prefix that is not ours.
struct ResidentPrefix {
    Reading reading;
    std::uint64_t requestSize;
};
std::optional<ResidentPrefix> parseResidentPrefix(std::string_view prefix);
// The image a request header announces, its pixels allocated for reading
// straight into them (in `buffer` when given: a resident reader keeps one
// for page after page); nothing for a header that is not ours or asks for
// an impossible image.
std::optional<graphics::Image> imageForHeader(std::string_view header, std::vector<std::uint8_t> buffer = {});

// The passes: 2-D codes with downscaling, then 1-D codes at full size.
ZXing::DecodeHints matrixPass();
ZXing::DecodeHints linearPass(bool tryHarder);

// Grey pixels a reading looks at, held elsewhere (the page, or the page
// memory a resident reader maps).
struct GreyView {
    const std::uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    std::size_t bytesPerRow = 0;
};
GreyView viewOf(const graphics::Image& grey);

// The frames of `reading`, each written to `fd` as its pass ends; false when
// the other side has gone. A frame is its byte length, then per valid
// symbol its format, four corners (page pixels) and text. Each pass reads
// the parts of the page that candidateParts() finds, one after another; a
// part the library throws on gives nothing.
bool writeReading(int fd, const GreyView& grey, Reading reading);

// What a pass reported for one symbol.
struct RawSymbol {
    ZXing::BarcodeFormat format = ZXing::BarcodeFormat::None;
    std::array<int, 8> corners{}; // top left, top right, bottom right, bottom left (x, y)
    std::string text;
};

// The complete frames at the front of `in`; a torn last frame (the reader
// died writing it) is left out.
std::vector<std::vector<RawSymbol>> unframe(std::string_view in);
// How many bytes the first `count` frames of `in` take; nothing while they
// have not all arrived.
std::optional<std::size_t> framesLength(std::string_view in, std::size_t count);

// Writes all of `data` to `fd`; false when the other side has gone.
bool writeAll(int fd, std::string_view data);

} // namespace brevanto::vision::reader
