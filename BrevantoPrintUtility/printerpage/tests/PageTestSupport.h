#pragma once
// What the page's Qt tests share: a temporary home with its own
// printers.json and model store, a queue installer that completes when the
// test says, the real icon files, and USB and Bonjour without the system's.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/ModelStore.h"
#include "BrevantoPrintUtility/model/PrinterIconWriter.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/PresetStore.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/services/devices/DeviceQueue.h"
#include "platform/files/Files.h"
#include "platform/testing/TempHome.h"
#include "platform/usb/fake/FakeUSBBackend.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/PrinterConfigDocument.h"

namespace brevanto::utility::pagetest {

// Turns the event loop until `done` holds or five seconds passed.
inline bool pumpUntil(const std::function<bool()>& done, int millis = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > millis) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Under Xvfb (the xcb platform, real fonts) the widget as drawn, kept as
// build/artifacts/screenshots/printerpage-<name>.png; offscreen nothing.
inline bool saveScreenshot(QWidget* widget, const QString& name) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    QDir().mkpath(QStringLiteral(BREVANTO_SCREENSHOT_DIR));
    QApplication::processEvents();
    return widget->grab().save(QStringLiteral(BREVANTO_SCREENSHOT_DIR "/printerpage-") + name + QStringLiteral(".png"));
}

// The controls under `root` (buttons, fields, pop-ups) that lack an
// objectName or an accessible name, as "class objectName" texts.
inline QStringList unnamedControls(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->inherits("QAbstractButton") && !w->inherits("QLineEdit") && !w->inherits("QComboBox")) continue;
        // A combo box's own line edit and the scroll bars' buttons belong to their owners.
        if (w->parentWidget() && (w->parentWidget()->inherits("QComboBox") || w->parentWidget()->inherits("QScrollBar")))
            continue;
        if (w->objectName().isEmpty() || w->accessibleName().isEmpty())
            out << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
    }
    return out;
}

// The icon area's own files.
struct IconFiles final : PrinterIconWriter {
    int writes = 0;
    void writeIconFiles(const PrinterSettings& printer) override {
        ++writes;
        writePrinterIconFiles(printer);
    }
};

// Holds each installation until the test completes it, on a thread of its
// own as the helper's road does; records removals.
class HeldInstaller final : public PrintQueueInstaller {
public:
    ~HeldInstaller() override { join(); }
    void install(const model::PrinterConfig& printer, const std::string& previous, Completion done) override {
        std::lock_guard lock(mutex_);
        installs.push_back({printer, previous});
        pending_.push_back(std::move(done));
    }
    void remove(const std::string& queue, Completion done) override {
        {
            std::lock_guard lock(mutex_);
            removals.push_back(queue);
        }
        done({true, queue, "Removed", false});
    }
    // Completes the oldest installation with this outcome.
    void complete(QueueInstallResult result) {
        Completion done;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return;
            done = std::move(pending_.front());
            pending_.pop_front();
        }
        threads_.emplace_back([done = std::move(done), result] { done(result); });
        join();
    }
    void join() {
        for (auto& t : threads_)
            if (t.joinable()) t.join();
        threads_.clear();
    }
    std::size_t pending() {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }

    std::vector<std::pair<model::PrinterConfig, std::string>> installs;
    std::vector<std::string> removals;

private:
    std::mutex mutex_;
    std::deque<Completion> pending_;
    std::vector<std::thread> threads_;
};

struct NoBrowser final : model::ServiceBrowserHandle {};

// A home of its own, the model store in it and printers.json beside it.
struct PageHome {
    test::TempHome home;
    model::ConfigStore store{{"Brevanto", "BrevantoPrintColour"}, "printers.json"};
    std::unique_ptr<ModelStore> modelStore = std::move(ModelStore::openInMemory().value());
    ModelContext context{*modelStore};
    IconFiles icons;
    HeldInstaller installer;
    std::shared_ptr<usb::FakeUSBBackend> usb = std::make_shared<usb::FakeUSBBackend>();
    test::TempDir dev;
    // The user's presets, in a settings file of this home.
    QString presetsFile = QString::fromStdString((home.path() / "presets.conf").string());
    PresetStore presets{presetsFile};
    // The page's transfers: USB on the fake bus, serial ports as they are.
    DeviceQueue devices{DirectSender::Transports{
        std::make_shared<printing::LibUSBPrinterTransport>(
            printing::LibUSBPrinterTransport::Options{usb, {}, [](std::chrono::milliseconds) {}}),
        {}}};

    PrinterPageServices services(PrintQueueInstaller* queueInstaller = nullptr) {
        PrinterPageServices s;
        s.change = {&store, &icons, queueInstaller ? queueInstaller : &installer};
        s.usbBackend = usb;
        s.bonjourBrowsers = [](const std::string&, auto, auto) {
            return std::unique_ptr<model::ServiceBrowserHandle>(new NoBrowser);
        };
        s.deviceFolder = dev.path();
        s.presets = &presets;
        s.devices = &devices;
        return s;
    }
    PrinterSettings* newPrinter(const QString& name) {
        PrinterSettings* p = PrinterSettings::initNewPrinter(name);
        context.insert(p);
        (void)context.save();
        return p;
    }
    model::PrinterConfigDocument document() {
        auto bytes = files::readFile(store.fileURL());
        if (!bytes) return {};
        auto doc = model::PrinterConfigDocument::decode(*bytes);
        return doc ? *doc : model::PrinterConfigDocument{};
    }
    bool exported() const { return std::filesystem::exists(store.fileURL()); }
    std::filesystem::path iconFile(const QString& id, const char* extension) const {
        return store.directory() / "icons" / (id.toStdString() + extension);
    }
};

} // namespace brevanto::utility::pagetest
