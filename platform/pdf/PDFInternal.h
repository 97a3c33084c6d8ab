#pragma once
// Shared between the document and the canvas; not for use outside this layer.
#include <cairo.h>
#include <poppler.h>

#include <atomic>

#include "platform/graphics/Image.h"

#include "platform/pdf/PDFDocument.h"

namespace brevanto::pdf {

struct Document::Impl {
    GBytes* bytes = nullptr;           // kept alive for as long as poppler reads it
    PopplerDocument* document = nullptr;
    // Some page was drawn (its fonts went through cairo).
    mutable std::atomic<bool> drawn{false};
    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();
    // A new reference (g_object_unref it), or null.
    PopplerPage* page(int index) const;
};

// cairo keeps the last scaled fonts let go of for a later drawing that asks
// for them again, each with its font face. Poppler gives every document's
// embedded fonts faces of their own (with the font program, a FreeType face
// and the rendered glyphs: about 150 KB for a label's two sizes of one font),
// so those kept from a closed document are never asked for again, yet the
// process holds the last 256 of them: memory that grows job after job until
// the list is full. This lets go of every font that cairo keeps and nothing
// draws with, by cycling fonts of no weight through the list; fonts in use
// stay. Only what is kept changes, never what is drawn.
void releaseKeptFonts();

// The bitmap as a new ARGB32 surface (cairo_surface_destroy it); null when
// it is empty or cannot be made.
cairo_surface_t* makeImageSurface(const graphics::Image& image);

} // namespace brevanto::pdf
