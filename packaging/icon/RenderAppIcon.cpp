// render-app-icon SVG OUTPUT_DIR SIZE...: draws the app's scalable icon as
// SIZE x SIZE PNGs, OUTPUT_DIR/SIZExSIZE/apps/<name of the SVG>.png, the
// hicolor theme's layout, so the desktop has a bitmap at each usual size.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    // Must come before the application object, which loads its platform plugin on construction;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: render-app-icon SVG OUTPUT_DIR SIZE...\n");
        return 2;
    }
    const QString svg = QString::fromLocal8Bit(argv[1]);
    QSvgRenderer renderer{svg};
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render-app-icon: %s is not a drawable SVG\n", argv[1]);
        return 1;
    }
    // Only the last suffix is dropped: "a.b.svg" becomes "a.b.png".
    const QString name = QFileInfo(svg).completeBaseName() + QStringLiteral(".png");
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        // Sizes are checked one by one as they are drawn, so a bad one leaves the PNGs of those
        // before it in place.
        if (!ok || size < 1 || size > 4096) {
            std::fprintf(stderr, "render-app-icon: bad size %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show through wherever the icon does
        // not paint.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // Painting has to be finished before the image is saved.
        painter.end();
        // The one size argument fills both %2 places: 48 gives "48x48".
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        if (!QDir().mkpath(dir) || !image.save(dir + QLatin1Char('/') + name, "PNG")) {
            std::fprintf(stderr, "render-app-icon: cannot write %s\n", qPrintable(dir + QLatin1Char('/') + name));
            return 1;
        }
    }
    return 0;
}
