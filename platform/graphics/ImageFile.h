#pragma once
// Pictures read from files in any format the system's image loaders know
// (gdk-pixbuf: PNG, JPEG, GIF, TIFF, BMP, SVG and more), for images the user
// places on pages.
#include <expected>
#include <filesystem>
#include <string>

#include "platform/graphics/Image.h"

namespace brevanto::graphics {

// The largest picture file read: pictures placed on labels are far smaller.
inline constexpr std::uintmax_t maxImageFileBytes = std::uintmax_t(64) << 20;

// The file's first frame as BGRA8Premultiplied at its own pixel size,
// transparency kept. The error names why it could not be read. Only a
// regular file (a link is followed to one) of at most maxImageFileBytes is
// read, never waiting on a FIFO or device.
std::expected<Image, std::string> loadImageFile(const std::filesystem::path& path);

} // namespace brevanto::graphics
