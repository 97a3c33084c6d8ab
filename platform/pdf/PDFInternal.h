#pragma once
// Shared between the document and the canvas; not for use outside this layer.
#include <cairo.h>
#include <poppler.h>

#include "platform/graphics/Image.h"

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

// The bitmap as a new ARGB32 surface (cairo_surface_destroy it); null when
// it is empty or cannot be made.
cairo_surface_t* makeImageSurface(const graphics::Image& image);

} // namespace brevanto::pdf
