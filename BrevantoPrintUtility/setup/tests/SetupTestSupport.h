#pragma once
// What the assistant's tests share: a Bonjour browser factory that starts
// nothing (the tests feed its results, or use Avahi in a namespace), and an
// assistant sheet built on them that records how it ended.
#include <QApplication>
#include <QMimeData>
#include <QPointer>
#include <QtTest>

#include "BrevantoPrinting/transport/LibUSBPrinterTransport.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/pagelayout/LabelPDFIntake.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/setup/PrinterStepView.h"
#include "BrevantoPrintUtility/setup/SetupAssistantController.h"
#include "BrevantoPrintUtility/setup/SetupAssistantSheet.h"
#include "BrevantoPrintUtility/services/tests/HotPlugUSBBus.h"

namespace brevanto::utility::test {

struct QuietBrowser final : model::ServiceBrowserHandle {};

inline BonjourBrowser::BrowserFactory quietBrowsers(int* started = nullptr) {
    return [started](const std::string&, auto, auto) {
        if (started) ++*started;
        return std::unique_ptr<model::ServiceBrowserHandle>(new QuietBrowser);
    };
}

// A chooser that answers at once, as a user picking the file would.
struct FixedChooser : PDFFileChooser {
    QString path;
    int asked = 0;
    void choosePDF(QWidget*, std::function<void(QString)> chosen) override {
        ++asked;
        if (!path.isEmpty()) chosen(path);
    }
};

struct Assistant {
    std::shared_ptr<brevanto::test::HotPlugUSBBus> bus = std::make_shared<brevanto::test::HotPlugUSBBus>();
    std::shared_ptr<FixedChooser> chooser = std::make_shared<FixedChooser>();
    std::unique_ptr<PrinterSettings> created;
    int creates = 0, blanks = 0;
    bool visibleAtCallback = true;
    QPointer<SetupAssistantSheet> sheet;

    explicit Assistant(SetupAssistantController::Environment env = {}) {
        env.usbBackend = bus;
        if (!env.transports.usb) {
            printing::LibUSBPrinterTransport::Options usb;
            usb.backend = bus; // the direct sender reaches the same fake bus
            env.transports.usb = std::make_shared<printing::LibUSBPrinterTransport>(usb);
        }
        if (!env.bonjourBrowsers) env.bonjourBrowsers = quietBrowsers();
        env.onCreate = [this](PrinterSettings* p) {
            ++creates;
            created.reset(p);
            visibleAtCallback = sheet && sheet->isVisible();
        };
        env.onBlank = [this] {
            ++blanks;
            visibleAtCallback = sheet && sheet->isVisible();
        };
        sheet = new SetupAssistantSheet(new SetupAssistantController(std::move(env)), nullptr, chooser);
        sheet->open();
    }
    ~Assistant() { delete sheet; }
    SetupAssistantController* c() const { return sheet->controller(); }
    const SetupAssistant::State& state() const { return c()->state(); }
    template <class V>
    V* step() const {
        return qobject_cast<V*>(sheet->stepView());
    }

    // On the printer step, chooses make and model in its pop-ups as a user
    // does (a device nothing matched leaves them to the user).
    void pickByHand(const QString& make, const QString& model) {
        auto* printer = step<PrinterStepView>();
        QVERIFY(printer);
        for (auto [popup, title] : {std::pair{printer->makePopup(), make}, std::pair{printer->modelPopup(), model}}) {
            const int index = popup->findText(title);
            QVERIFY2(index >= 0, qPrintable(title));
            popup->setCurrentIndex(index);
            Q_EMIT popup->activated(index);
        }
        QCOMPARE(QString::fromStdString(state().make + " " + state().model), make + QLatin1Char(' ') + model);
    }

    void dropOnSheet(const QList<QUrl>& urls) {
        auto* mime = new QMimeData;
        mime->setUrls(urls);
        QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(sheet, &enter);
        QDropEvent drop(QPointF(400, 300), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(sheet, &drop);
        delete mime;
    }
};

} // namespace brevanto::utility::test
