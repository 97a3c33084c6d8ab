#pragma once
// Copies of single pages as documents of their own, made structurally (the
// page's content, fonts, images and annotations carried over as they are,
// nothing re-rendered), for job copies saved one file per page.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/PDFDocument.h"

namespace brevanto::pdf {

// One entry per page of the document, in order: a PDF holding a copy of that
// page alone, or none for a page that could not be copied. Fails when the
// bytes are no PDF that opens without a password.
std::expected<std::vector<std::optional<std::string>>, PDFError> copyEachPage(std::string_view pdfBytes);

// A PDF of the page at `index` alone whose crop box is its media box, so
// that the page is shown and drawn whole, as the paper it was made for: the
// content outside the crop box included, still turned by its /Rotate. Fails
// when the bytes are no PDF that opens without a password, or the page is
// not there.
std::expected<std::string, PDFError> mediaBoxPage(std::string_view pdfBytes, int index);

} // namespace brevanto::pdf
