#include "BrevantoPrintServer/ipp/AirPrint.h"

#include "platform/text/Numbers.h"

namespace brevanto::ipp {
namespace {

// v * 72 / 2540 rounded to the nearest integer, halves away from zero,
// computed exactly in integers.
// (128-bit so that no stored number can overflow it.)
std::int64_t toPoints(std::int64_t v) {
    const __int128 wide = v;
    const __int128 scaled = (wide < 0 ? -wide : wide) * 72;
    const auto rounded = static_cast<std::int64_t>((scaled + 1270) / 2540);
    return v < 0 ? -rounded : rounded;
}

} // namespace

const std::vector<std::string>& AirPrint::urfCapabilities() {
    static const std::vector<std::string> keywords{"V1.4", "W8", "SRGB24", "CP99", "PQ4",
                                                   "RS300", "MT1", "IS1", "DM1"};
    return keywords;
}

std::pair<std::int64_t, std::int64_t> AirPrint::mediaPoints(std::int64_t width, std::int64_t height) {
    return {toPoints(width), toPoints(height)};
}

std::string AirPrint::millimetreText(std::int64_t hundredths) {
    const bool negative = hundredths < 0;
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - static_cast<std::uint64_t>(hundredths)
                                             : static_cast<std::uint64_t>(hundredths);
    std::string out = negative ? "-" : "";
    out += numbers::toString(magnitude / 100);
    if (magnitude % 100 != 0) {
        const auto cents = static_cast<unsigned>(magnitude % 100);
        out += '.';
        out += static_cast<char>('0' + cents / 10);
        out += static_cast<char>('0' + cents % 10);
    }
    return out;
}

std::string AirPrint::pwgMediaName(std::int64_t width, std::int64_t height) {
    const auto [pw, ph] = mediaPoints(width, height);
    return "om_w" + numbers::toString(pw) + "h" + numbers::toString(ph) + "_" + millimetreText(width) + "x" +
           millimetreText(height) + "mm";
}

} // namespace brevanto::ipp
