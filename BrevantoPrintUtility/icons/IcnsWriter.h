#pragma once
// Apple icon image files (.icns) written by the app itself: a big-endian
// "icns" header and one PNG-compressed member per pixel size and scale.
#include <QByteArray>
#include <QList>

#include <optional>

namespace brevanto::utility {

// One member of an icon set: its file name in an .iconset folder, the pixel
// edge it is drawn at, and its four-character type in the ICNS file.
struct IconSetMember {
    const char* fileName;
    int pixels;
    const char* type;
};

// The ten members, in the order they are drawn and written.
const QList<IconSetMember>& iconSetMembers();

// An ICNS file of the given (type, PNG bytes) members; none when one is empty
// or the file would exceed the format's 32-bit length.
std::optional<QByteArray> makeIcns(const QList<std::pair<QByteArray, QByteArray>>& members);

} // namespace brevanto::utility
