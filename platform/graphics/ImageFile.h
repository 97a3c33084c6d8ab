#pragma once
// Pictures read from files in any format the system's image loaders know
// (gdk-pixbuf: PNG, JPEG, GIF, TIFF, BMP, SVG and more), for images the user
// places on pages.
#include <expected>
#include <filesystem>
#include <string>

#include "platform/graphics/Image.h"

namespace brevanto::graphics {

// The file's first frame as BGRA8Premultiplied at its own pixel size,
// transparency kept. The error names why it could not be read.
std::expected<Image, std::string> loadImageFile(const std::filesystem::path& path);

} // namespace brevanto::graphics
