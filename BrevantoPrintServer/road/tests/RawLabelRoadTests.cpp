// A label program typed into a document, printed through the server program
// to a printer of another language: the printer gets its own commands, the
// archive shows the label.
#include "RoadTestSupport.h"

#include "BrevantoPrintServer/conversion/tests/LabelReading.h"
#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "platform/files/Files.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/process/Process.h"

namespace brevanto::server {
namespace {

using namespace roadtest;
using testsupport::limit;
using testsupport::RunningServer;
using testsupport::writeConfiguration;

// The picture a TSPL job prints: its one BITMAP, whose set bits are paper.
std::optional<graphics::Image> tsplPicture(const std::string& job) {
    const std::size_t at = job.find("BITMAP ");
    if (at == std::string::npos) return std::nullopt;
    long x = 0, y = 0, widthBytes = 0, height = 0, mode = 0;
    int used = 0;
    if (std::sscanf(job.c_str() + at, "BITMAP %ld,%ld,%ld,%ld,%ld,%n", &x, &y, &widthBytes, &height, &mode, &used) != 5 ||
        widthBytes <= 0 || height <= 0 || at + used + std::size_t(widthBytes * height) > job.size())
        return std::nullopt;
    const auto* bits = reinterpret_cast<const std::uint8_t*>(job.data() + at + used);
    auto image = graphics::Image::make(int(widthBytes * 8), int(height), graphics::PixelFormat::Grey8, 255);
    for (long r = 0; r < height; ++r)
        for (long c = 0; c < widthBytes * 8; ++c)
            if (!(bits[r * widthBytes + c / 8] & (0x80 >> (c % 8)))) image.row(int(r))[c] = 0;
    return image;
}

TEST(RawLabelRoad, ZPLInAPDFPrintsOnATSPLPrinterAndIsArchivedAsItsLabel) {
    test::TempHome home;
    test::TempDir folder;
    auto printer = fileZPLPrinter("tspl", folder.path());
    printer.language = "TSPL";
    writeConfiguration({printer});
    const fs::path document = home.path() / "program.pdf";
    ASSERT_TRUE(files::atomicWrite(
        document, pdf::fixtures::textPDF({"^XA", "^FO80,80^BY3^BCN,160,Y^FDROAD-2026^FS",
                                          "^FO80,320^A0N,50,50^FDShip to dock 4^FS", "^PQ2", "^XZ"})));
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();

    auto run = process::run({"ipptool", "-V", "2.0", "-T", "30", "-tv", "-f", document.string(), server.uri("tspl"),
                             "/usr/share/cups/ipptool/print-job.test"},
                            limit(std::chrono::seconds(120)));
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->succeeded() && run->output.find("[FAIL]") == std::string::npos) << run->output;

    const auto delivered = filesIn(folder.path());
    ASSERT_EQ(delivered.size(), 1u) << server.output();
    const std::string job = readAll(folder.path() / delivered[0]);
    EXPECT_TRUE(job.starts_with("SIZE 101.6 mm, 152.4 mm")) << job.substr(0, 40);
    EXPECT_EQ(job.find("^XA"), std::string::npos);
    EXPECT_NE(job.find("PRINT 1,1"), std::string::npos); // one label, whatever ^PQ says
    auto picture = tsplPicture(job);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 816); // 812 dots in whole bytes
    EXPECT_EQ(picture->height, 1218);
    EXPECT_EQ(test::zbarRead(*picture), std::vector<std::string>{"CODE-128:ROAD-2026"});

    // The archived copy is the printed look: one 4 × 6 inch page of the label.
    std::vector<fs::path> archived;
    for (const auto& entry : fs::directory_iterator(home.path() / "IPPJobs"))
        if (entry.path().extension() == ".pdf") archived.push_back(entry.path());
    ASSERT_EQ(archived.size(), 1u);
    auto pdf = pdf::Document::openFile(archived[0]);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pageCount(), 1);
    EXPECT_NEAR(pdf->pageSize(0)->width, 288, 0.01);
    EXPECT_NEAR(pdf->pageSize(0)->height, 432, 0.01);
    EXPECT_NE(pdf->text().find("Ship to dock 4"), std::string::npos);

    // The server writes its log on a queue of its own.
    std::string log;
    for (int i = 0; i < 50 && log.find("via interpreter") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        log = readAll(files::configurationDirectory() / "server.log");
    }
    EXPECT_NE(log.find("[PDF] rendered raw ZPL job to a printed-look PDF ("), std::string::npos) << log;
    EXPECT_NE(log.find("[Print] converting raw ZPL -> TSPL via interpreter"), std::string::npos) << log;
}

} // namespace
} // namespace brevanto::server
