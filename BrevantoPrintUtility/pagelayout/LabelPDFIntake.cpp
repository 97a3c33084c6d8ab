/*
 * Brings a label PDF from a drop or a file dialog to an analysis whose result is delivered on the
 * main thread. The path is handed to analysePDFPage(), which runs the finder through the given
 * executor or on a background thread, and the preview in its result can then be turned into a Qt
 * image.
 */
#include "BrevantoPrintUtility/pagelayout/LabelPDFIntake.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>

#include <cstring>
#include <memory>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/model/MainThread.h"

namespace brevanto::utility {

std::optional<QString> pdfFromDrop(const QList<QUrl>& urls) {
    if (urls.isEmpty() || !urls.front().isLocalFile()) return std::nullopt;
    const QString path = urls.front().toLocalFile();
    if (QFileInfo(path).suffix().toLower() != QLatin1String("pdf")) return std::nullopt;
    return path;
}

bool dragCarriesFiles(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return true;
    return false;
}

QImage previewImage(const std::optional<graphics::Image>& preview) {
    if (!preview || preview->empty()) return {};
    const graphics::Image& p = *preview;
    if (p.format == graphics::PixelFormat::Grey8) {
        // This image only borrows the preview's pixels; the copy below gives the caller one that
        // outlives them.
        QImage grey(p.pixels.data(), p.width, p.height, static_cast<qsizetype>(p.bytesPerRow),
                    QImage::Format_Grayscale8);
        return grey.copy();
    }
    // BGRA in memory is ARGB32 in a little-endian word.
    QImage image(p.width, p.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    // Rows are copied one at a time because the two images may have different strides.
    for (int y = 0; y < p.height; ++y)
        std::memcpy(image.scanLine(y), p.row(y), static_cast<std::size_t>(p.width) * 4);
    return image;
}

void analysePDFPage(QObject* context, const QString& path, double labelWidthMM, double labelHeightMM,
                    std::function<void(std::optional<PDFPageAnalysis>)> done, BackgroundExecutor executor) {
    QPointer<QObject> guard(context);
    auto work = [guard, file = path.toStdString(), labelWidthMM, labelHeightMM, done = std::move(done)]() mutable {
        // Holding the result through a shared pointer lets the inner lambda move it out, although
        // its own captures are const.
        auto result = std::make_shared<std::optional<PDFPageAnalysis>>(
            PDFPageAnalysis::analyse(file, labelWidthMM, labelHeightMM));
        // The guard is read on the main thread, where the context lives and dies.
        postToMainThread([guard, result, done = std::move(done)] {
            if (guard) done(std::move(*result));
        });
    };
    if (executor)
        executor(std::move(work));
    else
        runInBackground(std::move(work));
}

void DialogPDFFileChooser::choosePDF(QWidget* parent, std::function<void(QString path)> chosen) {
    auto* dialog = new QFileDialog(parent, localised("Choose PDF…"));
    dialog->setObjectName(QStringLiteral("choosePDFDialog"));
    // open() returns at once, so the dialog has to outlive this call and deletes itself when it
    // closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(localised("PDF documents") + QStringLiteral(" (*.pdf *.PDF)"));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString& file) {
        if (!file.isEmpty()) chosen(file);
    });
    dialog->open();
}

} // namespace brevanto::utility
