#pragma once
// DYMO raster jobs for three families of printers that speak different byte
// protocols: the classic LabelWriter models, the LabelWriter 550 family (with
// its status reply and print lock) and the tape printers (LabelManager and
// similar). The family comes from the model name.
//
// The status operations read a reply that a printer sent: every position is
// read only when the reply holds it, so a short, long or garbled reply gives
// a plain answer and never a read past its end. They are plain functions of
// their bytes for the USB transport's print-lock handshake.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class DymoGenerator : public PrinterGenerator {
public:
    enum class Family { labelWriter = 0, labelWriter550 = 1, tape = 2 };

    // The 550 job number: uniform in 1 … 4,294,967,295.
    using JobNumberSource = std::function<std::uint32_t()>;

    // Job numbers from the system's random source.
    DymoGenerator();
    // Job numbers from `source`, so that a test can check a 550 job byte for
    // byte.
    explicit DymoGenerator(JobNumberSource source);

    // From the model name, upper-cased and tested with "contains": tape words
    // first (so a LabelWriter 450 Duo Tape is a tape printer), then "550",
    // "5XL" and "WIRELESS" for the 550 family, else the classic LabelWriter.
    static Family modelFamily(std::string_view model);

    // True when the upper-cased language contains "DYMO" and the model is of
    // the LabelWriter 550 family: such a printer needs the print-lock handshake.
    static bool isLabelWriter550(std::string_view language, std::string_view model);

    // ESC "A" 1: asks a LabelWriter 550 for its status and for the print lock.
    static std::span<const std::uint8_t> statusRequest();

    // A one-line description of a 550 status reply, for logs.
    static std::string statusSummary(std::span<const std::uint8_t> reply);

    struct LockRefusal {
        std::string reason;
        // A media problem (bay open, no labels, jammed …) that waiting will
        // not cure; otherwise the printer is busy and asking again may help.
        bool mediaProblem = false;
        bool operator==(const LockRefusal&) const = default;
    };
    // Why a 550 status reply refuses the print lock; none when it grants it.
    static std::optional<LockRefusal> lockRefusalReason(std::span<const std::uint8_t> reply);

    // One row of (width + 7) / 8 bytes per page row, turned, mirrored and
    // inverted as the options say; `inkIsSetBit` false gives rows in which a
    // cleared bit prints. Empty for a page without dots or
    // with a bitmap of the wrong length.
    static std::vector<Bytes> rasterRows(const PrintImage& page, const PrinterOptions& options, bool inkIsSetBit);

    // ESC "D" 0 and `count` SYN bytes: blank dot lines; nothing below 1.
    static void appendBlankLines(std::int64_t count, Bytes& job);

    // The three jobs, for well-formed pages.
    static Bytes labelWriterJob(const std::vector<PrintImage>& pages, const PrinterOptions& options);
    static Bytes labelWriter550Job(const std::vector<PrintImage>& pages, const PrinterOptions& options,
                                   std::uint32_t jobNumber);
    static Bytes tapeJob(const std::vector<PrintImage>& pages, const PrinterOptions& options);

    // The family's job; fails only for a malformed page.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;

    // A job number from the system's random source.
    static std::uint32_t randomJobNumber();

private:
    JobNumberSource jobNumbers_;
};

} // namespace brevanto::printing
