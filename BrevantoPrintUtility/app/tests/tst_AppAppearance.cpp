// The appearance choice: what is stored, and that every window takes the
// light, dark or platform palette at once.
#include <QApplication>
#include <QLabel>
#include <QtTest>

#include <memory>

#include "BrevantoPrintUtility/app/AppAppearance.h"
#include "BrevantoPrintUtility/app/UserDefaults.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"

using namespace brevanto::utility;

class AppAppearanceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::AppTestHome> home_;
    // Read once in initTestCase, after the style is set and before the first apply(), so it is the
    // palette that "system" has to bring back.
    QPalette platform_;

private Q_SLOTS:
    // The home comes first because init() already touches the user defaults. The style is set
    // before the palette is read, since a new style can bring its own palette.
    void initTestCase() {
        home_ = std::make_unique<test::AppTestHome>();
        QApplication::setStyle(QStringLiteral("Fusion"));
        platform_ = QApplication::palette();
    }
    // Qt Test runs this before each test function and each data row, so no row sees the value an
    // earlier one stored.
    void init() { UserDefaults::remove(AppAppearance::defaultsKey); }

    // An invalid QVariant means nothing is stored. Raw values match by exact case, so "Dark" falls
    // back to system, as does the number 3.
    void storedValue_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << QVariant() << int(AppAppearance::system);
        QTest::newRow("light") << QVariant(QStringLiteral("light")) << int(AppAppearance::light);
        QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << int(AppAppearance::dark);
        QTest::newRow("system") << QVariant(QStringLiteral("system")) << int(AppAppearance::system);
        QTest::newRow("capital D") << QVariant(QStringLiteral("Dark")) << int(AppAppearance::system);
        QTest::newRow("not a string") << QVariant(3) << int(AppAppearance::system);
    }
    void storedValue() {
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        if (value.isValid()) UserDefaults::setValue(AppAppearance::defaultsKey, value);
        QCOMPARE(int(AppAppearance::stored().value()), expected);
    }

    void applyChangesEveryWindowAtOnce() {
        QLabel window(QStringLiteral("Printers"));
        window.show();
        // The first argument decides whether the choice is stored: after false the key is still
        // absent, after true it holds the raw value.
        AppAppearance::apply(false, AppAppearance::dark);
        QVERIFY(!UserDefaults::contains(AppAppearance::defaultsKey));
        // Windows take the palette as the change event reaches them.
        QTRY_VERIFY(window.palette().color(QPalette::Window).lightness() < 80);
        QVERIFY(window.palette().color(QPalette::WindowText).lightness() > 200);
        QCOMPARE(QApplication::palette().color(QPalette::Base), AppAppearance::darkPalette().color(QPalette::Base));

        AppAppearance::apply(true, AppAppearance::light);
        QCOMPARE(UserDefaults::value(AppAppearance::defaultsKey).toString(), QStringLiteral("light"));
        QTRY_VERIFY(window.palette().color(QPalette::Window).lightness() > 200);
        QCOMPARE(QApplication::palette().color(QPalette::Window), AppAppearance::lightPalette().color(QPalette::Window));

        // "system" hands the application back to the platform's palette.
        AppAppearance::apply(false, AppAppearance::dark);
        // Starting from dark gives "system" something to undo. The unstored dark left "light" in
        // the defaults, and this call replaces it with "system".
        AppAppearance::apply(true, AppAppearance::system);
        QCOMPARE(UserDefaults::value(AppAppearance::defaultsKey).toString(), QStringLiteral("system"));
        for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text, QPalette::Highlight})
            QCOMPARE(QApplication::palette().color(role), platform_.color(role));
        QTRY_COMPARE(window.palette().color(QPalette::Window), platform_.color(QPalette::Window));
    }

    // Disabled text has to differ from active text, yet must not vanish into the disabled
    // background.
    void darkPaletteKeepsDisabledTextApart() {
        const QPalette p = AppAppearance::darkPalette();
        QVERIFY(p.color(QPalette::Disabled, QPalette::Text) != p.color(QPalette::Active, QPalette::Text));
        QVERIFY(p.color(QPalette::Disabled, QPalette::Text) != p.color(QPalette::Disabled, QPalette::Base));
    }

    void rawValues() {
        QCOMPARE(AppAppearance::allCases().size(), std::size_t(3));
        // Each case has to survive the way to its raw value and back; an unknown spelling such as
        // "Light" gives no case at all.
        for (AppAppearance a : AppAppearance::allCases()) QVERIFY(AppAppearance::initRawValue(a.rawValue()) == a);
        QVERIFY(!AppAppearance::initRawValue(QStringLiteral("Light")));
    }
};

QTEST_MAIN(AppAppearanceTest)
#include "tst_AppAppearance.moc"
