// The app's windows: ids, titles, sizes, the main window's menu bar, the
// app's own icon in each window and About, titles in a new language, the
// desktop's keys that close windows and sheets, and closing the last window
// through the quit check.
// Under Xvfb (QT_QPA_PLATFORM=xcb) it also keeps a screenshot of each window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QDialog>
#include <QLineEdit>
#include <QtTest>

#include <memory>

#include "BrevantoPrintServer/history/ServerLog.h"
#include "BrevantoPrinting/core/BrevantoPrintingLog.h"
#include "BrevantoPrintUtility/app/AppAppearance.h"
#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/app/BrevantoPrintUtilityApp.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/LocalisedRoot.h"
#include "BrevantoPrintUtility/app/program/Scenes.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/mainwindow/ContentView.h"
#include "BrevantoPrintUtility/mainwindow/PrinterListModel.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"

using namespace brevanto::utility;
using brevanto::localisation::AppLanguage;

namespace {

// On a platform other than xcb it returns at once, so a run without an X server passes with no
// pictures. The QVERIFY leaves only this helper: a picture that cannot be saved marks the running
// test as failed, but its caller goes on.
void screenshot(QWidget* w, const QString& name) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // Saving a pixmap makes no folders, so the folder has to be there first.
    QDir().mkpath(QStringLiteral(BREVANTO_SCREENSHOT_DIR));
    QVERIFY(w->grab().save(QStringLiteral(BREVANTO_SCREENSHOT_DIR "/") + name + QStringLiteral(".png")));
}

// What the screen shows over a window, with the windows above it (the X
// server's own pixels).
void screenshotOfScreen(QWidget* w, const QString& name) {
    // Makes no folder itself: it relies on screenshot() having run in an earlier test.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const QRect r = w->frameGeometry();
    // Window 0 stands for the whole screen, cut to the window's frame. Unlike grab(), which paints
    // just the widget and its children, this shows a separate alert window lying over it.
    const QPixmap shot = w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    QVERIFY(shot.save(QStringLiteral(BREVANTO_SCREENSHOT_DIR "/") + name + QStringLiteral(".png")));
}

} // namespace

// The tests share one set of windows and run in the order they are declared, each building on what
// the ones before left: otherWindows() opens About, Help and Settings, which the later tests fetch
// with existing(), and the last test closes them again.
class ScenesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::AppTestHome> home_;
    // Members are destroyed in reverse order of declaration, so the scenes go before the delegate
    // and the store they use.
    std::unique_ptr<ModelContainer> container_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<Scenes> scenes_;

private Q_SLOTS:
    void initTestCase() {
        // The home comes first because the store and the configuration folder lie inside it.
        home_ = std::make_unique<test::AppTestHome>();
        BrevantoPrintUtilityApp::init(test::appResources());
        container_ = openModelContainer(home_->path() / "utility.store");
        // std::pair{"A", "Desk"} deduces two plain character pointers, so both pairs have one type
        // although their texts differ in length. The second name holds markup so that mainWindow()
        // can check it comes through as typed.
        for (const auto& [id, name] : {std::pair{"A", "Desk"}, std::pair{"B", "Warehouse <b>Shelf</b>"}}) {
            auto* p = new PrinterSettings;
            p->setId(QString::fromLatin1(id));
            p->setName(QString::fromLatin1(name));
            container_->mainContext().insert(p);
        }
        delegate_ = std::make_unique<AppDelegate>();
        // The function reads container_ when it is called, not here, so the store must outlive the
        // scenes.
        scenes_ = std::make_unique<Scenes>(*delegate_, QString::fromStdString(home_->configurationDirectory().string()),
                                           [this] { return new ContentView(container_->mainContext(), {}); });
        delegate_->didFinishLaunching();
        scenes_->openWindow(Scenes::utility);
    }
    void cleanupTestCase() {
        // The reverse of the order they were made in: the scenes hold a reference to the delegate,
        // and their content works on the store's context.
        scenes_.reset();
        delegate_.reset();
        container_.reset();
    }

    void printingLibraryLinesReachTheServerLog() {
        brevanto::printing::BrevantoPrintingLog::log("[USB] no printer at location 3");
        // Without the flush the line might not be in the file yet when it is read below.
        brevanto::server::ServerLog::shared().flush();
        QFile log(QString::fromStdString((home_->configurationDirectory() / "server.log").string()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        // Just the end is compared, from the space before the message, so what the log writes
        // ahead of it may vary. The line has to be the last in the file.
        QVERIFY2(text.endsWith(" [USB] no printer at location 3\n"), text.constData());
    }

    void mainWindow() {
        auto* main = qobject_cast<QMainWindow*>(scenes_->existing(Scenes::utility));
        QVERIFY(main);
        QVERIFY(main->isVisible());
        QCOMPARE(main->windowTitle(), QStringLiteral("Brevanto Print Colour"));
        QVERIFY(main->width() >= 900 && main->height() >= 560);
        // Qt keeps a resize within the window's minimum size: asking for 400 must still leave at
        // least 900, which shows that a minimum is set and not merely a starting size.
        main->resize(400, 300);
        QVERIFY(main->width() >= 900);
        auto* root = qobject_cast<LocalisedRoot*>(main->centralWidget());
        QVERIFY(root);
        auto* content = qobject_cast<ContentView*>(root->content());
        QVERIFY(content);
        QCOMPARE(content->printers().rowCount(), 2);
        QCOMPARE(content->printers().index(1).data().toString(), QStringLiteral("Warehouse <b>Shelf</b>"));
        QStringList menus;
        for (QAction* a : main->menuBar()->actions()) menus << a->text();
        // Comparing the whole list also catches a menu too many or one out of order; the
        // ampersands mark the access keys.
        QCOMPARE(menus, (QStringList{"&File", "&View", "&Server", "&Help"}));
        // The other windows are not opened at launch.
        QVERIFY(!scenes_->existing(Scenes::about));
        QVERIFY(!scenes_->existing(Scenes::help));
        QVERIFY(!scenes_->existing(Scenes::settings));
        QTest::qWait(100);
        screenshot(main, QStringLiteral("utility-main-window"));
        AppAppearance::apply(false, AppAppearance::dark);
        QTest::qWait(100);
        screenshot(main, QStringLiteral("utility-main-window-dark"));
        // Put back, or the windows and pictures of the later tests would be dark.
        AppAppearance::apply(false, AppAppearance::system);
    }

    void otherWindows() {
        // Triggered through the menu's actions rather than openWindow(), so the link from action
        // to window is tested as well.
        scenes_->commands().action(QStringLiteral("actionAbout"))->trigger();
        QWidget* about = scenes_->existing(Scenes::about);
        QVERIFY(about && about->isVisible());
        QCOMPARE(about->windowTitle(), QStringLiteral("About Brevanto Print Colour"));
        // Sized by its content, which the user cannot resize.
        QCOMPARE(about->minimumSize(), about->maximumSize());

        scenes_->commands().action(QStringLiteral("actionKeyboardShortcuts"))->trigger();
        QWidget* help = scenes_->existing(Scenes::help);
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->windowTitle(), QStringLiteral("Brevanto Print Colour Help"));
        QCOMPARE(help->size(), QSize(820, 560));

        scenes_->commands().action(QStringLiteral("actionSettings"))->trigger();
        QWidget* settings = scenes_->existing(Scenes::settings);
        QVERIFY(settings && settings->isVisible());
        auto* root = settings->findChild<LocalisedRoot*>();
        QCOMPARE(root->size(), QSize(640, 480));
        QCOMPARE(settings->minimumSize(), settings->maximumSize());

        // Asking again brings the same window forward.
        scenes_->openWindow(Scenes::about);
        QCOMPARE(scenes_->existing(Scenes::about), about);
        QTest::qWait(100);
        screenshot(about, QStringLiteral("utility-about-window"));
        screenshot(help, QStringLiteral("utility-help-window"));
        screenshot(settings, QStringLiteral("utility-settings-window"));
    }

    // The app's own icon, the one installed in hicolor under the desktop
    // entry's name: the window manager's match for the windows, every
    // window's icon and the picture in About, not the printer badge drawn
    // when there is none.
    void theAppsOwnIconInEveryWindowAndAbout() {
        const QString id = QStringLiteral("com.brevanto.print.utility.colour");
        QCOMPARE(QGuiApplication::desktopFileName(), id);
        QFile entry(QStringLiteral(BREVANTO_SOURCE_DIR "/BrevantoPrintUtility/services/desktop/") + id + QStringLiteral(".desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // Split into lines so that the whole line has to match: an icon name that merely begins
        // with the id does not pass.
        QVERIFY(QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n')).contains(QStringLiteral("Icon=") + id));
        const QIcon own(QStringLiteral(BREVANTO_SOURCE_DIR "/BrevantoPrintUtility/Resources/") + id + QStringLiteral(".svg"));
        const QImage expected = own.pixmap(QSize(64, 64)).toImage();
        // Two null images compare equal, so without this check an SVG that fails to load could let
        // the comparisons below pass on nothing.
        QVERIFY(!expected.isNull());
        for (const QString& window : {Scenes::utility, Scenes::about, Scenes::help, Scenes::settings}) {
            scenes_->openWindow(window);
            QWidget* w = scenes_->existing(window);
            QVERIFY2(w->windowIcon().pixmap(QSize(64, 64)).toImage() == expected, qPrintable(window));
        }
        // Looked up by name as a plain widget and then cast, so a badge of another class under
        // that name gives null and the message below.
        auto* picture = qobject_cast<QLabel*>(scenes_->existing(Scenes::about)->findChild<QWidget*>(QStringLiteral("appIcon")));
        QVERIFY2(picture, "About shows a drawn badge, not the app's icon");
        const QImage shown = picture->pixmap().toImage();
        // The picture is measured in device pixels: at a scale of 2, a label 64 wide must hold an
        // image 128 wide, not a small one stretched.
        QCOMPARE(shown.size(), picture->size() * picture->devicePixelRatioF());
        QVERIFY(shown == own.pixmap(picture->size(), picture->devicePixelRatioF()).toImage());
    }

    void titlesInANewLanguage() {
        LanguageSetting::shared().setLanguage(AppLanguage::german);
        // The first title is waited for, as the change may take a turn of the event loop; the
        // other titles are compared at once and so must have changed by then.
        QTRY_COMPARE(scenes_->existing(Scenes::about)->windowTitle(), QStringLiteral("Über Brevanto Print Colour"));
        QCOMPARE(scenes_->existing(Scenes::help)->windowTitle(), QStringLiteral("Brevanto Print Colour-Hilfe"));
        QCOMPARE(scenes_->existing(Scenes::settings)->windowTitle(), QStringLiteral("Einstellungen"));
        QCOMPARE(scenes_->existing(Scenes::utility)->windowTitle(), QStringLiteral("Brevanto Print Colour"));
        auto* main = qobject_cast<QMainWindow*>(scenes_->existing(Scenes::utility));
        QTRY_COMPARE(main->menuBar()->actions().at(0)->text(), QStringLiteral("&Datei"));
        LanguageSetting::shared().setLanguage(AppLanguage::english);
        QTRY_COMPARE(scenes_->existing(Scenes::about)->windowTitle(), QStringLiteral("About Brevanto Print Colour"));
    }

    // Ctrl+W and Esc close the Settings, Help and About windows and every
    // sheet; a message box carries the app's display name as its title.
    void windowsAndSheetsCloseWithTheDesktopsKeys() {
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Brevanto Print Colour"));
        for (QKeyCombination key : {QKeyCombination(Qt::ControlModifier, Qt::Key_W), QKeyCombination(Qt::Key_Escape)})
            for (const QString& id : {Scenes::settings, Scenes::help, Scenes::about}) {
                // Opened again for the second key, since the first one closed it.
                scenes_->openWindow(id);
                QWidget* w = scenes_->existing(id);
                QVERIFY(QTest::qWaitForWindowActive(w));
                // Sent to the widget with the focus, as a real key press would be, and to the
                // window itself when nothing has it.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, key.key(),
                                key.keyboardModifiers());
                QTRY_VERIFY2(!w->isVisible(), qPrintable(id));
            }
        QWidget* main = scenes_->existing(Scenes::utility);
        auto* sheet = new QDialog(main);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        auto* field = new QLineEdit(sheet);
        QSignalSpy rejected(sheet, &QDialog::rejected);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        field->setFocus();
        // A plain QDialog closes on Esc by itself but not on Ctrl+W, so this key needs the app's
        // own handling, even with the focus in a text field. The result is read from the spy
        // because the sheet deletes itself on closing.
        QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(rejected.count(), 1);
        QVERIFY(main->isVisible()); // the window behind the sheet stays
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete?"), QStringLiteral("Delete?"),
                                    QMessageBox::Ok, main);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        // The box was made with "Delete?" as its title, so this passes only if the title is
        // replaced by the time the box is open.
        QCOMPARE(box->windowTitle(), QStringLiteral("Brevanto Print Colour"));
        box->close();
    }

    void closingTheLastWindowAsksFirst() {
        int printersChanged = 1;
        // The function holds a reference to the local flag, so setting the flag to 0 later empties
        // the list without a new function. It has to be taken away before this test returns.
        delegate_->setUnappliedPrinters([&printersChanged] {
            std::vector<UnappliedPrinter> out;
            if (printersChanged) out.push_back({QStringLiteral("Desk"), [] {}, [] {}});
            return out;
        });
        QSignalSpy terminate(delegate_.get(), &AppDelegate::terminateRequested);
        for (const QString& id : {Scenes::about, Scenes::help, Scenes::settings}) {
            QVERIFY(scenes_->existing(id)->close());
            // Closing only hides the window: existing() still gives the object.
            QVERIFY(!scenes_->existing(id)->isVisible());
        }
        QCOMPARE(terminate.count(), 0);
        QVERIFY(!delegate_->quitCheck().alert());

        QWidget* main = scenes_->existing(Scenes::utility);
        // close() returns false when the window refuses the close event.
        QVERIFY(!main->close()); // the last one stays until the check agrees
        QVERIFY(main->isVisible());
        QMessageBox* box = delegate_->quitCheck().alert();
        QVERIFY(box);
        QCOMPARE(box->parentWidget(), main);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        // Time for the alert to reach the screen, since the picture is taken from there.
        QTest::qWait(200);
        screenshotOfScreen(main, QStringLiteral("utility-quit-alert"));
        QSignalSpy finished(box, &QMessageBox::finished);
        // Found by object name, so the button's text and language do not matter.
        box->findChild<QPushButton*>(QStringLiteral("quitCancel"))->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(terminate.count(), 0);
        QVERIFY(main->isVisible());

        printersChanged = 0;
        main->close();
        // The spy has counted since the start of the test: one request in all, from this second
        // close and not from the cancelled one.
        QCOMPARE(terminate.count(), 1);
        delegate_->setUnappliedPrinters({});
    }
};

QTEST_MAIN(ScenesTest)
#include "tst_Scenes.moc"
