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

} // namespace brevanto::pdf
