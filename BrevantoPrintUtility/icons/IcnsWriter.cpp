/*
 * Serialises icon members into the bytes of an ICNS container, held in memory. A fixed table pairs
 * each pixel size with its type, and the writer checks and sums the given members before it emits
 * the header and then the blocks in the order given.
 */
#include "BrevantoPrintUtility/icons/IcnsWriter.h"

#include <cstdint>
#include <limits>

namespace brevanto::utility {

namespace {

void appendBigEndian(QByteArray& out, std::uint32_t v) {
    out.append(char((v >> 24) & 0xFF));
    out.append(char((v >> 16) & 0xFF));
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

} // namespace

const QList<IconSetMember>& iconSetMembers() {
    // The retina members take the type of their pixel size at scale 2.
    static const QList<IconSetMember> members{
        {"icon_16x16.png", 16, "icp4"},      {"icon_16x16@2x.png", 32, "ic11"},
        {"icon_32x32.png", 32, "icp5"},      {"icon_32x32@2x.png", 64, "ic12"},
        {"icon_128x128.png", 128, "ic07"},   {"icon_128x128@2x.png", 256, "ic13"},
        {"icon_256x256.png", 256, "ic08"},   {"icon_256x256@2x.png", 512, "ic14"},
        {"icon_512x512.png", 512, "ic09"},   {"icon_512x512@2x.png", 1024, "ic10"},
    };
    return members;
}

std::optional<QByteArray> makeIcns(const QList<std::pair<QByteArray, QByteArray>>& members) {
    // The total starts with the file header's 8 bytes, and each member adds 8 for its type and
    // length: one PNG of 100 bytes gives 8 + 8 + 100 = 116. It is summed in 64 bits so that the
    // limit below can be tested before narrowing.
    std::uint64_t total = 8;
    for (const auto& [type, png] : members) {
        if (type.size() != 4 || png.isEmpty()) return std::nullopt;
        total += 8 + std::uint64_t(png.size());
    }
    if (members.isEmpty() || total > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    QByteArray out;
    out.reserve(qsizetype(total));
    out.append("icns", 4);
    appendBigEndian(out, std::uint32_t(total));
    for (const auto& [type, png] : members) {
        out.append(type);
        appendBigEndian(out, std::uint32_t(8 + png.size()));
        out.append(png);
    }
    return out;
}

} // namespace brevanto::utility
