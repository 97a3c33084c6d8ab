#pragma once
// What the page's widget tests share: a printer's page shown in a window of
// its own on a PageHome, found by object name, and screenshots that are
// kept only under Xvfb (with real fonts), in build/artifacts/screenshots.
#include <QApplication>
#include <QDir>
#include <QTest>

#include <functional>
#include <memory>

#include "BrevantoPrintUtility/printerpage/PrinterDetailsView.h"
#include "BrevantoPrintUtility/printerpage/tests/PageTestSupport.h"

namespace brevanto::utility::pagetest {

// Saves printerpage-<name>.png under Xvfb; true elsewhere.
inline bool keepScreenshot(QWidget* w, const QString& name) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    QDir().mkpath(QStringLiteral(BREVANTO_SCREENSHOT_DIR));
    QApplication::processEvents();
    return w->grab().save(QStringLiteral(BREVANTO_SCREENSHOT_DIR "/printerpage-") + name + QStringLiteral(".png"));
}

struct ShownPage {
    PageHome& home;
    PrinterSettings* printer;
    std::unique_ptr<PrinterDetailsView> view;

    ShownPage(PageHome& h, const QString& name, const std::function<void(PrinterSettings&)>& setUp = {},
              QSize size = {860, 900})
        : home(h), printer(h.newPrinter(name)) {
        if (setUp) setUp(*printer);
        view = std::make_unique<PrinterDetailsView>(*printer, h.context, h.services());
        view->resize(size);
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
        QApplication::setActiveWindow(view.get());
        view->refresh();
    }
    template <class T = QWidget>
    T* find(const QString& objectName) const {
        return view->findChild<T*>(objectName);
    }
    bool shown(const QString& objectName) const {
        QWidget* w = find(objectName);
        return w && w->isVisibleTo(view.get());
    }
    // Lets the page's deferred refresh run.
    void settle() const {
        QApplication::processEvents();
        view->refresh();
    }
};

} // namespace brevanto::utility::pagetest
