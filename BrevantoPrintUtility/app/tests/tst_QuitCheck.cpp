// The check before quitting: nothing to ask quits at once; otherwise the
// alert's texts, and what Save, Discard and Cancel do.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/app/QuitCheck.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"

using namespace brevanto::utility;
using brevanto::localisation::AppLanguage;
using brevanto::localisation::Translator;

namespace {

// Feeds QuitCheck, alone and behind AppDelegate, a list of changed printers and checks what the
// alert says and what each answer leads to. A printer's two closures append its name to applied or
// reverted, so these lists show which action ran and in what order. With printers to ask about,
// run() and requestQuit() return while the alert is still open; the test then clicks a button or
// closes the box and reads the outcome from signal spies. The source keeps a pointer to its
// Printers, which must therefore outlive the check or delegate using it.
struct Printers {
    explicit Printers(QStringList n = {}) : names(std::move(n)) {}
    QStringList names;
    QStringList applied, reverted;
    QuitCheck::Source source() {
        return [this] {
            std::vector<UnappliedPrinter> out;
            // The closures run long after this loop, so each copies its name instead of referring
            // to n.
            for (const QString& n : names)
                out.push_back({n, [this, n] { applied << n; }, [this, n] { reverted << n; }});
            return out;
        };
    }
};

// Looks a button up by object name, which stays the same while its text is translated. Gives null
// if the box has no such button.
QPushButton* button(QMessageBox* box, const char* name) { return box->findChild<QPushButton*>(QString::fromLatin1(name)); }

} // namespace

class QuitCheckTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::AppTestHome> home_;

private Q_SLOTS:
    void initTestCase() { home_ = std::make_unique<test::AppTestHome>(); }
    // The translator is shared by the whole process: textsFollowTheLanguage() leaves it in German,
    // and the other tests compare English texts.
    void init() { test::resetTranslator(); }

    void nothingChangedQuitsAtOnce() {
        Printers printers;
        QuitCheck check(printers.source());
        // Connected before run(), because with nothing to ask the decision is emitted inside that
        // call and a later spy would miss it.
        QSignalSpy decided(&check, &QuitCheck::decided);
        check.run(nullptr);
        QCOMPARE(decided.count(), 1);
        QCOMPARE(decided.at(0).at(0).toBool(), true);
        QVERIFY(!check.alert());
    }

    void oneChangedPrinterIsNamed() {
        Printers printers({QStringLiteral("Desk")});
        QuitCheck check(printers.source());
        QWidget window;
        window.show();
        check.run(&window);
        QMessageBox* box = check.alert();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), QStringLiteral("Save changes before quitting?"));
        QCOMPARE(box->informativeText(), QStringLiteral("\u201cDesk\u201d has changes that haven't been applied yet."));
        QCOMPARE(box->defaultButton(), button(box, "quitSave"));
        QCOMPARE(button(box, "quitSave")->text(), QStringLiteral("Save"));
        QCOMPARE(button(box, "quitDiscard")->accessibleName(), QStringLiteral("Discard"));
        // Escape has to mean Cancel. escapeButton() returns a QAbstractButton pointer and QCOMPARE
        // needs both sides of one type, hence the cast.
        QCOMPARE(box->escapeButton(), static_cast<QAbstractButton*>(button(box, "quitCancel")));
        // The order of the buttons as the user reads them is the platform's;
        // all three are there.
        QCOMPARE(box->buttons().size(), 3);
        box->close();
    }

    void countAndMarkupOfNames() {
        // One printer is named, several are just counted. The actions stay empty, as the text
        // needs only the names and their number.
        QCOMPARE(QuitCheck::informativeText({{QStringLiteral("A"), {}, {}}, {QStringLiteral("B"), {}, {}},
                                             {QStringLiteral("C"), {}, {}}}),
                 QStringLiteral("3 printers have changes that haven't been applied yet."));
        // A name from printers.json cannot reorder the sentence around it
        // or break it: an override shows as a replacement, a line break as
        // a space.
        QCOMPARE(QuitCheck::informativeText({{QString::fromUtf8("eman\u202Etxt.exe\nDesk"), {}, {}}}),
                 QString::fromUtf8("\u201ceman\uFFFDtxt.exe Desk\u201d has changes that haven't been applied yet."));
        // A name is shown as it is, never as markup.
        Printers printers({QStringLiteral("<b>Desk</b>")});
        QuitCheck check(printers.source());
        check.run(nullptr);
        // Qt itself gives the label this object name; QMessageBox has no accessor for the label.
        auto* label = check.alert()->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(label);
        // text() returns the raw string in either format, so this is the check that matters: under
        // Qt's automatic format the tags would be taken for rich text and the name drawn as a bold
        // Desk.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->text().contains(QStringLiteral("<b>Desk</b>")));
        check.alert()->close();
    }

    void answers_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("terminate");
        QTest::addColumn<QStringList>("applied");
        QTest::addColumn<QStringList>("reverted");
        const QStringList all{QStringLiteral("Desk"), QStringLiteral("Shelf"), QStringLiteral("Store")};
        // The two lists are compared in order, so Save has to apply Desk, Shelf and Store in the
        // sequence the source gave them, and revert none.
        QTest::newRow("Save") << QStringLiteral("quitSave") << true << all << QStringList{};
        QTest::newRow("Discard") << QStringLiteral("quitDiscard") << true << QStringList{} << all;
        QTest::newRow("Cancel") << QStringLiteral("quitCancel") << false << QStringList{} << QStringList{};
        // An empty answer makes the test close the box instead of clicking; that has to count as
        // Cancel.
        QTest::newRow("window closed") << QString() << false << QStringList{} << QStringList{};
    }
    void answers() {
        QFETCH(QString, answer);
        QFETCH(bool, terminate);
        QFETCH(QStringList, applied);
        QFETCH(QStringList, reverted);
        Printers printers({QStringLiteral("Desk"), QStringLiteral("Shelf"), QStringLiteral("Store")});
        AppDelegate delegate;
        delegate.setUnappliedPrinters(printers.source());
        QSignalSpy terminateSpy(&delegate, &AppDelegate::terminateRequested);
        QSignalSpy decided(&delegate.quitCheck(), &QuitCheck::decided);
        QWidget window;
        window.show();
        delegate.requestQuit(&window);
        QPointer<QMessageBox> box = delegate.quitCheck().alert();
        QVERIFY(box);
        QCOMPARE(box->informativeText(), QStringLiteral("3 printers have changes that haven't been applied yet."));
        // A second request while the alert is open asks nothing new.
        delegate.requestQuit(&window);
        // The same box must still be up; the single decision counted below confirms that both
        // requests share it.
        QCOMPARE(delegate.quitCheck().alert(), box.data());
        QSignalSpy finished(box.data(), &QMessageBox::finished);
        if (answer.isEmpty())
            box->close();
        else
            button(box, answer.toLatin1().constData())->click();
        // click() and close() end the dialog before they return, so the results can be read
        // without running the event loop. Cancel also emits decided, with false, but no
        // terminateRequested.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(decided.count(), 1);
        QCOMPARE(decided.at(0).at(0).toBool(), terminate);
        QCOMPARE(terminateSpy.count(), terminate ? 1 : 0);
        QCOMPARE(printers.applied, applied);
        QCOMPARE(printers.reverted, reverted);
        // The box may outlive its answer until the event loop runs, hence the polling.
        QTRY_VERIFY(box.isNull());
    }

    // Told to end (a termination signal), the app quits without asking:
    // an open alert goes unanswered, and nothing is applied or reverted.
    void terminateQuitsWithoutTheCheck() {
        Printers printers({QStringLiteral("Desk")});
        AppDelegate delegate;
        delegate.setUnappliedPrinters(printers.source());
        QSignalSpy terminateSpy(&delegate, &AppDelegate::terminateRequested);
        QWidget window;
        window.show();
        delegate.requestQuit(&window);
        QPointer<QMessageBox> box = delegate.quitCheck().alert();
        QVERIFY(box);
        delegate.terminate();
        // Exactly one: taking down the open alert must not count as an answer that asks to quit a
        // second time.
        QCOMPARE(terminateSpy.count(), 1);
        // The check has let go of the alert at once, even if the box itself is destroyed a little
        // later.
        QVERIFY(!delegate.quitCheck().alert());
        QVERIFY(printers.applied.isEmpty());
        QVERIFY(printers.reverted.isEmpty());
        QTRY_VERIFY(box.isNull());
    }

    void textsFollowTheLanguage() {
        // Has to come before run(), where the alert gets its texts.
        Translator::setLanguage(AppLanguage::german);
        Printers printers({QStringLiteral("Desk")});
        QuitCheck check(printers.source());
        check.run(nullptr);
        QMessageBox* box = check.alert();
        QCOMPARE(box->text(), QStringLiteral("Änderungen vor dem Beenden speichern?"));
        QCOMPARE(box->informativeText(), QStringLiteral("„Desk“ hat Änderungen, die noch nicht übernommen wurden."));
        QCOMPARE(button(box, "quitSave")->text(), QStringLiteral("Speichern"));
        QCOMPARE(button(box, "quitDiscard")->text(), QStringLiteral("Verwerfen"));
        QCOMPARE(button(box, "quitCancel")->text(), QStringLiteral("Abbrechen"));
        QCOMPARE(QuitCheck::informativeText({{QStringLiteral("A"), {}, {}}, {QStringLiteral("B"), {}, {}}}),
                 QStringLiteral("2 Drucker haben Änderungen, die noch nicht übernommen wurden."));
        box->close();
    }
};

QTEST_MAIN(QuitCheckTest)
#include "tst_QuitCheck.moc"
