// The room the app's style gives a push button's title, measured from what
// it paints: the columns between the button's frame and its first and last
// column of text ink.
#include <QApplication>
#include <QMenu>
#include <QPushButton>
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
