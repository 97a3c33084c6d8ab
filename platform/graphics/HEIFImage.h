#pragma once
// HEIF/HEIC pictures (the photos of phones and cameras), decoded with
// libheif: the counterpart of ImageIO's HEIC reader for the images a user
// picks. The bytes come from the user's files, so the picture's size is
// checked against a pixel budget before any pixel is decoded.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/graphics/Image.h"

namespace brevanto::graphics {

// Whether the bytes begin like a HEIF file that libheif can read.
bool isHEIF(std::string_view bytes);

// The primary image as BGRA8Premultiplied at its own pixel size (its
// rotation and mirroring applied), transparency kept. Fails, naming why,
// for bytes that do not decode or a picture of more than `maxPixels` pixels.
std::expected<Image, std::string> decodeHEIF(std::string_view bytes, std::int64_t maxPixels);

} // namespace brevanto::graphics
