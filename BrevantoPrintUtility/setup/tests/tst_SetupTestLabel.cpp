// The finish step's test label, sent for real: to a loopback listener for a
// network address (the bytes of the printer's own generator arrive whole),
// to the fake USB bus through the direct sender, refused for Bonjour, and
// the errors a user meets (a host that does not resolve, no answer, a port
// out of range, a label too large to draw); the row is not offered for a PDF printer. A screenshot of
// the step with its status.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "BrevantoPrintUtility/mainwindow/pieces/ChoiceCard.h"
#include "BrevantoPrintUtility/pagelayout/LayoutControlWidgets.h"
#include "BrevantoPrintUtility/pagelayout/tests/ScreenshotSupport.h"
#include "BrevantoPrintUtility/printerpage/testlabel/TestLabel.h"
#include "BrevantoPrintUtility/setup/ConnectStepView.h"
#include "BrevantoPrintUtility/setup/FinishStepView.h"
#include "BrevantoPrintUtility/setup/LabelStepView.h"
#include "BrevantoPrintUtility/setup/PageStepView.h"
#include "BrevantoPrintUtility/setup/tests/LoopbackPrinter.h"
#include "BrevantoPrintUtility/setup/tests/SetupTestSupport.h"
#include "platform/testing/LoopbackPort.h"

using namespace brevanto::utility;
using namespace brevanto::utility::SetupAssistant;

namespace {

// From the connect step (already chosen) to the finish step, the label size
// 2 x 1 Inch, the label filling the page.
FinishStepView* toFinish(test::Assistant& a) {
    a.sheet->continueButton()->click();
    if (a.state().step == Step::printer) {
        if (a.state().model.empty()) a.pickByHand(QStringLiteral("Epson"), QStringLiteral("CW-C4000e"));
        a.sheet->continueButton()->click();
    }
    a.step<LabelStepView>()->tiles()[1]->click();
    a.sheet->continueButton()->click();
    a.step<PageStepView>()->fullPageTile()->click();
    a.sheet->continueButton()->click();
    return a.step<FinishStepView>();
}

// What the printer Create Printer would make sends for its test label.
std::vector<std::uint8_t> expectedBytes(test::Assistant& a) {
    std::unique_ptr<PrinterSettings> printer(buildPrinter(a.state(), a.c()->devices()));
    const auto config = printer->makeConfig();
    const SizeChoice size = chosenSize(a.state());
    const auto page = renderTestLabel(testLabelSpec(config, TestLabelSize{size.width, size.height}));
    if (!page) return {};
    auto bytes = encodeTestLabel(config, *page);
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

void typeAddress(test::Assistant& a, const QString& address) {
    auto* connect = a.step<ConnectStepView>();
    connect->addressCard()->click();
    QTest::keyClicks(connect->addressField(), address);
}

} // namespace

class SetupTestLabelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aNetworkPrintersTestLabelArrivesAtItsPort() {
        test::LoopbackPrinter printer(test::LoopbackPrinter::Mode::capture);
        test::Assistant a;
        typeAddress(a, QStringLiteral(" 127.0.0.1:%1 ").arg(printer.port()));
        FinishStepView* finish = toFinish(a);
        QVERIFY(finish->testLabelRow()->isVisible());
        QVERIFY(finish->testStatus()->isHidden());
        const auto expected = expectedBytes(a);
        QVERIFY(expected.size() > 100);
        finish->testLabelButton()->click();
        QCOMPARE(finish->testStatus()->text(), QStringLiteral("Sending\u2026"));
        QTRY_COMPARE_WITH_TIMEOUT(finish->testStatus()->text(), QStringLiteral("Sent."), 20000);
        QCOMPARE(printer.received(), expected);
        QCOMPARE(printer.connections(), 1);
        QTRY_VERIFY(!a.sheet->transitioning());
        QVERIFY(brevanto::utility::test::saveScreenshot(a.sheet, QStringLiteral("setup-5-finish-test-label")));
        // Nothing was created by it.
        QCOMPARE(a.creates, 0);
    }

    void aUSBPrintersTestLabelGoesThroughTheDirectSender() {
        test::Assistant a;
        QTRY_VERIFY(a.bus->watched());
        auto device = a.bus->plug(std::string("EPSON"), std::string("CW-C6000Ae"), 0x04b8, "E1");
        QTRY_COMPARE(a.step<ConnectStepView>()->usbCards().size(), 1);
        a.step<ConnectStepView>()->usbCards()[0]->click();
        FinishStepView* finish = toFinish(a);
        const auto expected = expectedBytes(a);
        QVERIFY(!expected.empty());
        finish->testLabelButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(finish->testStatus()->text(), QStringLiteral("Sent."), 20000);
        QCOMPARE(device->written(0x01), expected);
        // Unplugged now: the direct sender's own words.
        a.bus->unplug(device);
        finish->testLabelButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(finish->testStatus()->text() != QStringLiteral("Sending\u2026"), 20000);
        QVERIFY(finish->testStatus()->text() != QStringLiteral("Sent."));
        QVERIFY(!finish->testStatus()->text().isEmpty());
    }

    void refusalsAndErrorsOfTheStatusTable() {
        struct Case {
            QString address;
            QString status;
        };
        const Case cases[] = {
            {QStringLiteral("no-such-printer.invalid"), QStringLiteral("Couldn\u2019t find the printer at that address.")},
            {QStringLiteral("127.0.0.1:0"), QStringLiteral("Couldn\u2019t find the printer at that address.")},
            {QStringLiteral("fe80::1"), QStringLiteral("Couldn\u2019t find the printer at that address.")},
        };
        for (const auto& c : cases) {
            test::Assistant a;
            typeAddress(a, c.address);
            FinishStepView* finish = toFinish(a);
            finish->testLabelButton()->click();
            QTRY_COMPARE_WITH_TIMEOUT(finish->testStatus()->text(), c.status, 20000);
        }
        // A port bound with nobody listening refuses the connection.
        brevanto::test::LoopbackPort bound;
        QVERIFY(bound.bound());
        test::Assistant a;
        typeAddress(a, QString::fromStdString(bound.address()));
        FinishStepView* finish = toFinish(a);
        finish->testLabelButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(finish->testStatus()->text(),
                                  QStringLiteral("The printer refused the connection. Check the address and port."), 20000);
    }

    void aLabelTooLargeToDrawIsNotSent() {
        test::LoopbackPrinter printer(test::LoopbackPrinter::Mode::capture);
        test::Assistant a;
        typeAddress(a, QStringLiteral("127.0.0.1:%1").arg(printer.port()));
        FinishStepView* finish = toFinish(a);
        a.c()->setSizeID(QStringLiteral("custom"));
        a.c()->setCustomWidth(5000); // 5 m at 600 dpi: past what can be drawn
        finish->testLabelButton()->click();
        QCOMPARE(finish->testStatus()->text(), QStringLiteral("Couldn\u2019t build the test label."));
        QCOMPARE(printer.connections(), 0);
    }

    void bonjourIsRefusedAndPDFOffersNone() {
        {
            test::Assistant a;
            QTRY_VERIFY(a.c()->discovering());
            a.c()->bonjour().browserResults(
                "_ipp._tcp.", {brevanto::dnssd::BrowseResult{"Shop", "", "local.", {{"UUID", "S1"}}}});
            QTRY_COMPARE(a.step<ConnectStepView>()->bonjourCards().size(), 1);
            a.step<ConnectStepView>()->bonjourCards()[0]->click();
            FinishStepView* finish = toFinish(a);
            finish->testLabelButton()->click();
            QTRY_COMPARE_WITH_TIMEOUT(finish->testStatus()->text(),
                                      QStringLiteral("Test labels can't be sent to this kind of connection from here "
                                                     "\u2014 create the printer and use Test Print."),
                                      20000);
        }
        {
            test::Assistant a;
            a.step<ConnectStepView>()->pdfCard()->click();
            FinishStepView* finish = toFinish(a);
            QVERIFY(finish->testLabelRow()->isHidden());
        }
    }
};

QTEST_MAIN(SetupTestLabelTest)
#include "tst_SetupTestLabel.moc"
