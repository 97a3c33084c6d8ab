// The room the app's style gives a push button's title, measured from what
// it paints: the columns between the button's frame and its first and last
// column of text ink; and where a menu tool button's arrow stands beside its
// title.
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "BrevantoPrintUtility/app/AppAppearance.h"
#include "BrevantoPrintUtility/app/AppStyle.h"

using namespace brevanto::utility;

namespace {

// The first and last column, between the frame's inner edges, where a pixel
// differs from the face at the button's vertical middle band.
std::pair<int, int> inkColumns(const QImage& image, int frameLeft, int frameRight) {
    int first = -1, last = -1;
    const QColor face = image.pixelColor(frameLeft + 2, image.height() / 2);
    for (int x = frameLeft + 2; x < frameRight - 1; ++x) {
        for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.lightness() - face.lightness()) > 60) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// The runs of columns of `image` holding a pixel darker than the face (the
// button's first pixel) by more than a little: each a glyph, a word or a
// mark, left to right, with the rows it covers.
struct InkRun {
    int left, right, top, bottom;
};
QList<InkRun> inkRuns(const QImage& image) {
    const int face = image.pixelColor(1, 1).lightness();
    QList<InkRun> runs;
    for (int x = 0; x < image.width(); ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            if (face - image.pixelColor(x, y).lightness() > 60) {
                if (top < 0) top = y;
                bottom = y;
            }
        if (top < 0) continue;
        if (!runs.isEmpty() && runs.last().right == x - 1) {
            InkRun& r = runs.last();
            r.right = x;
            r.top = std::min(r.top, top);
            r.bottom = std::max(r.bottom, bottom);
        } else {
            runs.append({x, x, top, bottom});
        }
    }
    return runs;
}

} // namespace

class AppStyleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        AppStyle::install();
        QApplication::setPalette(AppAppearance::lightPalette());
    }

    // Long titles keep a desktop's room to their frame; a short one keeps
    // Fusion's least width; a menu button's title stays clear of its arrow.
    void aTitleKeepsItsRoomToTheFrame() {
        for (const char* title : {"Jetzt versuchen", "Genehmigen und drucken", "Auswählen …", "OK"}) {
            for (bool menu : {false, true}) {
                QPushButton button(QString::fromUtf8(title));
                QMenu popup;
                if (menu) button.setMenu(&popup);
                button.resize(button.sizeHint());
                const QImage image = button.grab().toImage();
                QCOMPARE(image.devicePixelRatio(), 1.0);
                const auto [first, last] = inkColumns(image, 0, image.width());
                QVERIFY2(first > 0, title);
                const int left = first, right = image.width() - 1 - last;
                QVERIFY2(left >= 10, qPrintable(QStringLiteral("%1: %2 px before the title").arg(QString::fromUtf8(title)).arg(left)));
                if (!menu)
                    QVERIFY2(right >= 10, qPrintable(QStringLiteral("%1: %2 px after the title").arg(QString::fromUtf8(title)).arg(right)));
                QVERIFY(button.sizeHint().width() >= 80);
            }
        }
    }

    // A tool button with a title that opens a menu shows its arrow after
    // the title, on the title's line (its middle within a pixel of the
    // middle of the title's small letters), clear of the title and inside
    // the button, in a font of any size; the title is not cut short.
    void aMenuToolButtonsArrowStandsOnItsTitlesLine() {
        for (const char* title : {"Fill From a Provider", "Von einem Anbieter übernehmen", "uuu"}) {
            for (qreal points : {9.0, 14.0}) {
                QToolButton button;
                QFont font = button.font();
                font.setPointSizeF(points);
                button.setFont(font);
                button.setText(QString::fromUtf8(title));
                button.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                button.setAutoRaise(true);
                button.setPopupMode(QToolButton::InstantPopup);
                QMenu menu;
                menu.addAction(QStringLiteral("Mail"));
                button.setMenu(&menu);
                button.resize(button.sizeHint());
                const QString what = QStringLiteral("%1 at %2 pt").arg(QString::fromUtf8(title)).arg(points);
                const QList<InkRun> runs = inkRuns(button.grab().toImage());
                QVERIFY2(runs.size() >= 2, qPrintable(what));
                const InkRun arrow = runs.last();
                // The title's small letters: "u" stands on the baseline and
                // reaches the x-height; every title here ends in one.
                const InkRun lastLetter = runs.at(runs.size() - 2);
                const qreal titleMiddle = (lastLetter.top + lastLetter.bottom) / 2.0;
                const qreal arrowMiddle = (arrow.top + arrow.bottom) / 2.0;
                QVERIFY2(std::abs(arrowMiddle - titleMiddle) <= 1.0,
                         qPrintable(QStringLiteral("%1: the arrow's middle at %2, the title's at %3")
                                        .arg(what).arg(arrowMiddle).arg(titleMiddle)));
                QVERIFY2(arrow.left - lastLetter.right > 2,
                         qPrintable(QStringLiteral("%1: %2 px between title and arrow").arg(what).arg(arrow.left - lastLetter.right - 1)));
                QVERIFY2(arrow.right < button.width() - 2, qPrintable(what + QStringLiteral(": the arrow at the edge")));
                QVERIFY2(arrow.bottom - arrow.top >= 2, qPrintable(what + QStringLiteral(": no arrow to see")));
                // The whole title shows: a shortened one would end in "…".
                const int dots = QFontMetrics(font).horizontalAdvance(QString::fromUtf8(title));
                QVERIFY2(lastLetter.right - runs.first().left + 2 >= dots * 9 / 10, qPrintable(what + QStringLiteral(": title cut short")));
            }
        }
    }

    // A button of a symbol alone is as small as Fusion makes it.
    void aSymbolButtonKeepsItsSize() {
        QPushButton button;
        button.setIcon(QIcon(QPixmap(16, 16)));
        const int ours = button.sizeHint().width();
        QApplication::setStyle(QStringLiteral("Fusion"));
        QPushButton plain;
        plain.setIcon(QIcon(QPixmap(16, 16)));
        QCOMPARE(ours, plain.sizeHint().width());
        AppStyle::install();
    }
};

QTEST_MAIN(AppStyleTest)
#include "tst_AppStyle.moc"
