#pragma once
// Taking a label PDF in: the file of a drop (its first item, a PDF by its
// extension in any case), the open panel, and the label finder run on a
// worker whose result comes back on the main thread.
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "BrevantoPrintUtility/pagelayout/PDFPageAnalysis.h"

class QMimeData;
class QWidget;

namespace brevanto::utility {

// The PDF a drop brings: only its first URL counts, and only when it is a
// local file whose extension, lower-cased, is "pdf".
std::optional<QString> pdfFromDrop(const QList<QUrl>& urls);
// Whether a drag brings file URLs at all (the drop area accepts any of them).
bool dragCarriesFiles(const QMimeData* mime);

// The preview as a Qt image (a copy); null when there is none.
QImage previewImage(const std::optional<graphics::Image>& preview);

// Runs work in the background: a thread of its own when none is given.
using BackgroundExecutor = std::function<void(std::function<void()>)>;

// Finds the label on the file's first page on a worker and hands the result
// to `done` on the main thread, unless `context` has gone by then.
// Analyses are neither cancelled nor serialised: each delivers its own.
void analysePDFPage(QObject* context, const QString& path, double labelWidthMM, double labelHeightMM,
                    std::function<void(std::optional<PDFPageAnalysis>)> done, BackgroundExecutor executor = {});

// The open panel for one PDF, shown window-modal with open(); `chosen`
// receives the file, and nothing happens when the user cancels.
class PDFFileChooser {
public:
    virtual ~PDFFileChooser() = default;
    virtual void choosePDF(QWidget* parent, std::function<void(QString path)> chosen) = 0;
};

class DialogPDFFileChooser final : public PDFFileChooser {
public:
    void choosePDF(QWidget* parent, std::function<void(QString path)> chosen) override;
};

} // namespace brevanto::utility
