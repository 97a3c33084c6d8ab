#pragma once
// Where on a page a barcode may stand: a cheap look at the page before the
// barcode library reads it, so that the library reads only those parts.
//
// zxing 1.4 reads one Data Matrix and one Aztec symbol per image, and only
// one near the image's centre; it turns a page to look for PDF417 only when
// it found none upright; and it aborts on the same 1-D content twice in one
// image. Read part by part, every symbol stands near the centre of its own
// part and meets no other, and the library reads a fraction of the page.
//
// Internal to platform/vision: nothing above the layer includes this.
#include <vector>

#include "platform/vision/ReaderProtocol.h"

namespace brevanto::vision::reader {

// A part of the page in pixels from its top left corner.
struct PagePart {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PagePart&) const = default;
};

// The parts of the page that hold ink with texture (symbols, text, pictures;
// not blank paper or lone ruled lines), each with room around it for a
// symbol's quiet zone and for the binarizer's neighbourhood. A part starts
// on a multiple of partGrid and is a multiple of it in size unless it ends
// at the page's edge: the library binarizes in blocks of 8 pixels, at full
// size and at a third, so a symbol's pixels fall into the same blocks in the
// part as on the whole page and read the same. Parts may overlap. A page
// with hundreds of separate patches of ink is one part, the whole page.
inline constexpr int partGrid = 24;
std::vector<PagePart> candidateParts(const GreyView& page);

} // namespace brevanto::vision::reader
