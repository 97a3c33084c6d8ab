#pragma once
// Apple Raster ("image/urf", what AirPrint devices send) into PDF: one page
// per raster page, each the size its pixel count and resolution give (unless
// it is larger than the printer's page, see URFTarget), its picture in 8-bit
// grey (γ 2.2) or sRGB as the raster's depth says.
//
// The document is outside input: every length and count is checked before
// it is used, a page's size limits apply before anything is allocated for
// it, and a document that breaks anywhere gives no PDF at all. A small
// document can describe enormous pages (a run of white covers a whole line,
// a repeat count 256 lines), so the PDF is written into a spool file as the
// rows are decoded, never into memory, and the pixels of all pages together
// are bounded.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/road/RoadServices.h"

namespace brevanto::server {

// What the pages are decoded for, known before the first row: a page is
// decoded no more than twice as fine as the printer prints it (a finer one
// averaged down to the printer's dots, the page drawn one dot a pixel) and
// no larger than the largest page the printer takes (the rest of a larger
// page is cut off at its right and bottom), so a page's pixels follow the
// printer's page, not the document's claims. Zero: the document's own.
struct URFTarget {
    std::int64_t dpiX = 0, dpiY = 0;
    double maxWidth = 0, maxHeight = 0; // points
};

class URFDocument {
public:
    using Target = URFTarget;

    enum class Failure {
        damaged,     // not Apple Raster, cut short, or past a page's limit
        unsupported, // a page of a depth other than 8 or 24 bits a pixel
        tooLarge,    // the pages together hold more than the document's bound
        unwritable,  // the spool file could not be written
    };
    struct Error {
        Failure failure = Failure::damaged;
        std::string message; // for the job's record: "The Apple Raster document uses 1 bit per pixel, ..."
    };
    // The case name, as logs show it.
    static std::string_view name(Failure failure);

    static constexpr std::uint32_t maximumSide = 20'000;                // pixels
    static constexpr std::uint64_t maximumPageBytes = 300'000'000;      // bytes a pixel × width × height
    // Bytes a pixel × width × height of all pages: ten US Letter pages at
    // 600 dpi in sRGB (about 1 GB) fit.
    static constexpr std::uint64_t maximumDocumentBytes = std::uint64_t{2} << 30; // 2 GiB

    // The whole conversion into `out`, an open empty file; the PDF's size.
    // Looks at neither the job nor the printer but for `target`.
    static std::expected<std::uint64_t, Error> decodeAppleRaster(std::string_view document, int out,
                                                                 std::uint64_t documentLimit = maximumDocumentBytes,
                                                                 const Target& target = {});
    // The same through a spool file of its own in `spoolFolder`, which no
    // name points at (it goes when closed, also when the process dies): the
    // PDF read back from it.
    static std::expected<std::string, Error>
    decodeAppleRaster(std::string_view document,
                      const std::filesystem::path& spoolFolder = std::filesystem::temp_directory_path(),
                      std::uint64_t documentLimit = maximumDocumentBytes, const Target& target = {});

    // The target of a printer: its resolution (300 dpi for a PDF printer,
    // whose pages are the document itself) and its largest page, the
    // largest of the media it offers with an inch to spare each way.
    static Target targetFor(const model::PrinterConfig& printer);
};

// The road's decoder, spooling into `spoolFolder`, for the printer's
// target: the failure's message is its reason.
class URFAppleRasterDecoder final : public AppleRasterDecoder {
public:
    explicit URFAppleRasterDecoder(std::filesystem::path spoolFolder) : spoolFolder_(std::move(spoolFolder)) {}
    std::expected<std::string, std::string> decodeAppleRaster(std::string_view document,
                                                              const model::PrinterConfig& printer) override;

private:
    std::filesystem::path spoolFolder_;
};

} // namespace brevanto::server
