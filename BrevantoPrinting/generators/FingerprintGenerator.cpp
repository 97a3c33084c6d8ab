/*
 * Builds a Fingerprint program that sets up the media, loads each page as a run-length coded image
 * and prints it with a quantity. Settings are checked for overflow first, and the setup lines
 * common to all runs are built once. The opening commands are sent once per job; after them every
 * printable run writes a setup file, applies and deletes it, sends its image and prints. The image
 * has to be encoded before its command line is written, because that line states the byte count.
 */
#include "BrevantoPrinting/generators/FingerprintGenerator.h"

#include <algorithm>

#include "BrevantoPrinting/core/CheckedArithmetic.h"
#include "BrevantoPrinting/core/CommandBytes.h"
#include "BrevantoPrinting/core/RowRuns.h"
#include "BrevantoPrinting/generators/DirectProtocolGenerator.h"

namespace brevanto::printing {

namespace {

constexpr std::string_view language = "Fingerprint";

void line(CommandBytes& out, std::string_view text) { out.text(text).crlf(); }

} // namespace

// Appends to `out` without clearing it. Colours aren't stored: runs alternate from white, so a
// run's position gives its colour, and 0xFF opens and closes each row. Ten dots, three white then
// seven black, become FF 3 7 0 FF. A width or height below 1 adds nothing.
void FingerprintGenerator::encodeRows(std::vector<std::uint8_t>& out, std::int64_t width, std::int64_t height,
                                      std::span<const std::uint8_t> bitmap) {
    if (width < 1 || height < 1) return;
    const std::size_t stride = static_cast<std::size_t>((width + 7) / 8);
    for (std::int64_t y = 0; y < height; ++y) {
        out.push_back(0xFF);
        bool first = true, lastBlack = false;
        forEachRun(bitmap.data() + static_cast<std::size_t>(y) * stride, width, [&](bool black, std::int64_t n) {
            // Every row starts with a white run, of 0 when need be.
            if (black && first) out.push_back(0);
            first = false;
            // A run byte holds at most 127: an empty run of the other colour splits longer ones.
            for (; n > 127; n -= 127) {
                out.push_back(127);
                out.push_back(0);
            }
            out.push_back(static_cast<std::uint8_t>(n));
            lastBlack = black;
        });
        if (lastBlack) out.push_back(0);  // and ends with one
        out.push_back(0xFF);
    }
}

GeneratorResult FingerprintGenerator::generate(const std::vector<PrintImage>& pages,
                                               const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult FingerprintGenerator::generateRuns(const std::vector<PrintRun>& given,
                                                   const PrinterOptions& options) const {
    if (auto bad = checkRuns(given)) return std::unexpected(std::move(*bad));
    // Speed is written in steps of 25, so 4 becomes 100. The product is checked here, before any
    // output is built.
    const auto speed = checked::multiply(options.speed, 25);
    if (!speed) return std::unexpected(GeneratorError::settingTooLarge(language, "the speed", options.speed));
    // Negative offsets count as 0, so the image never starts left of 4 or, below, nearer than 5
    // vertically. An offset of 10 gives x = 14.
    const auto x = checked::add(std::max<std::int64_t>(options.offsetX, 0), 4);
    if (!x) return std::unexpected(GeneratorError::settingTooLarge(language, "the horizontal offset", options.offsetX));
    const auto y = checked::add(std::max<std::int64_t>(options.offsetY, 0), 5);
    if (!y) return std::unexpected(GeneratorError::settingTooLarge(language, "the vertical offset", options.offsetY));

    // The setup file's media lines, without its size, are the same for every run.
    CommandBytes media;
    // The paper type and its two tuning values belong together, so they are chosen as one group.
    if (options.ribbon) {
        line(media, "PRINT#1,\"MEDIA,PAPER TYPE,TRANSFER\"");
        line(media, "PRINT#1,\"MEDIA,PAPER TYPE,TRANSFER,RIBBON CONSTANT,95\"");
        line(media, "PRINT#1,\"MEDIA,PAPER TYPE,TRANSFER,RIBBON FACTOR,15\"");
    } else {
        line(media, "PRINT#1,\"MEDIA,PAPER TYPE,DIRECT THERMAL\"");
        line(media, "PRINT#1,\"MEDIA,PAPER TYPE,DIRECT THERMAL,LABEL CONSTANT,76\"");
        line(media, "PRINT#1,\"MEDIA,PAPER TYPE,DIRECT THERMAL,LABEL FACTOR,40\"");
    }
    // Any sensing value other than the two named here is treated as labels with gaps.
    line(media, options.edgeSensing == "Continuous"  ? "PRINT#1,\"MEDIA,MEDIA TYPE,FIX LENGTH STRIP\""
                : options.edgeSensing == "BlackMark" ? "PRINT#1,\"MEDIA,MEDIA TYPE,TICKET (w MARK)\""
                                                     : "PRINT#1,\"MEDIA,MEDIA TYPE,LABEL (w GAPS)\"");
    line(media, "PRINT#1,\"FEEDADJ,STARTADJ,-100\"");
    line(media, "PRINT#1,\"FEEDADJ,STOPADJ,0\"");
    CommandBytes settings;
    settings.text("PRINT#1,\"MEDIA,CONTRAST,").text(DirectProtocolGenerator::contrast(options.density)).text("\"").crlf();
    if (options.speed > 0) settings.text("PRINT#1,\"PRINT DEFS,PRINT SPEED,").number(*speed).text("\"").crlf();

    const auto runs = PrintRun::prepared(given, options);
    CommandBytes out;
    out.reserveFor(runs, 1024);
    // Sent once, ahead of the runs; a job without pages consists of these lines alone.
    for (std::string_view l : {"'Brevanto Print:1.0:DP", "INPUT OFF", "VERBOFF", "INPUT ON", "SYSVAR(48) = 0",
                               "ERROR 15,\"FONT NOT FOUND\"", "ERROR 18,\"DISK FULL\"",
                               "ERROR 26,\"PARAMETER TOO LARGE\"", "ERROR 27,\"PARAMETER TOO SMALL\"",
                               "ERROR 37,\"CUTTER DEVICE NOT FOUND\"", "ERROR 1003,\"FIELD OUT OF LABEL\"",
                               "SYSVAR(35)=0"})
        line(out, l);

    std::vector<std::uint8_t> image;
    std::int64_t firstPage = 0;
    for (const auto& run : runs) {
        const PrintImage& page = run.image;
        // Kept before firstPage moves on, as the error below needs the run's first page. Advancing
        // ahead of the skip means that the copies of an empty page still count in the numbering.
        const std::int64_t position = firstPage;
        firstPage += run.count;
        if (page.width < 1 || page.height < 1) continue;
        // The image header holds width and height in two bytes each. The check uses the prepared
        // page, so it sees the sizes after any turn.
        if (page.width > 0xFFFF || page.height > 0xFFFF)
            return std::unexpected(GeneratorError::pageTooLarge(position, page.width, page.height, language));

        line(out, "OPEN \"tmp:setup.sys\" FOR OUTPUT AS #1");
        line(out, "PRINT#1,\"MEDIA,MEDIA SIZE,XSTART,0\"");
        // With the printer's own settings the file holds just the XSTART line, so media type,
        // size, contrast and speed are left as the printer has them.
        if (!options.usePrinterSettings) {
            out.raw(media.bytes());
            out.text("PRINT#1,\"MEDIA,MEDIA SIZE,WIDTH,").number(page.width).text("\"").crlf();
            out.text("PRINT#1,\"MEDIA,MEDIA SIZE,LENGTH,").number(page.height).text("\"").crlf();
            out.raw(settings.bytes());
        }
        // The file has to be closed before SETUP reads it, and is deleted only after that. The
        // next run opens it anew with its own page size.
        line(out, "CLOSE #1");
        line(out, "SETUP \"tmp:setup.sys\"");
        line(out, "KILL \"tmp:setup.sys\"");
        line(out, options.operationMode == "PeelOff" ? "LTS& ON" : "LTS& OFF");
        line(out, options.operationMode == "Cutter" ? "CUT 294 ON" : "CUT OFF");
        for (std::string_view l : {"CLIP ON", "CLIP BARCODE ON", "LBLCOND 3,0", "CLL", "OPTIMISE \"BATCH\" ON"})
            line(out, l);

        // encodeRows appends, so without this the previous run's rows would be sent again and
        // counted.
        image.clear();
        encodeRows(image, page.width, page.height, page.bitmap);
        out.text("PP").number(*x).text(",").number(*y).text(":PRBUF ");
        // The count covers the six header bytes written next as well as the rows. A single row
        // coded as FF 3 7 0 FF is 5 bytes, so 11 is announced; a wrong count would make the
        // printer read commands as image data or the reverse.
        out.number(static_cast<std::int64_t>(image.size()) + 6).crlf();
        out.byte(0x40).byte(0x02);
        // High byte first, unlike the ESC/POS counts: a width of 832 is sent as 3, 64.
        out.byte(static_cast<std::uint8_t>(page.width >> 8)).byte(static_cast<std::uint8_t>(page.width & 0xFF));
        out.byte(static_cast<std::uint8_t>(page.height >> 8)).byte(static_cast<std::uint8_t>(page.height & 0xFF));
        out.raw(image).crlf();
        line(out, "LAYOUT RUN \"\"");
        // PF without a number prints one label, so a quantity is written from 2 upwards.
        if (run.count >= 2) out.text("PF ").number(run.count).crlf();
        else line(out, "PF");
        line(out, "PRINT KEY OFF");
    }
    return out.take();
}

} // namespace brevanto::printing
