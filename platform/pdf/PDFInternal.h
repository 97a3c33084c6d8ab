#pragma once
// Shared between the document and the canvas; not for use outside this layer.
#include <poppler.h>

#include "platform/pdf/PDFDocument.h"

namespace brevanto::pdf {

struct Document::Impl {
    GBytes* bytes = nullptr;           // kept alive for as long as poppler reads it
    PopplerDocument* document = nullptr;
    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();
    // A new reference (g_object_unref it), or null.
    PopplerPage* page(int index) const;
};

} // namespace brevanto::pdf
