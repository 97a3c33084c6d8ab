#pragma once
// The label preview sheet: before anything is printed, the black-and-white
// dots the printer will get of the built-in test label at one of the
// printer's sizes, or of the first page of a PDF the user picks, after
// dithering, orientation, mirror and invert (darkness is the printer's). It
// also prints the test label at the chosen size through the page.
//
// Rendering and barcode detection run on a worker; a result reaches the
// sheet only while it exists, and only the latest request's result is shown.
//   auto* sheet = new LabelPreviewSheet(printer, [page](const LabelSize* size) { ... }, renderTestLabel, window);
//   sheet->open();
#include <QDialog>
#include <QImage>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "BrevantoPrinting/core/PrintImage.h"
#include "BrevantoPrintUtility/printerpage/preview/LabelPreview.h"

class QFileDialog;
class QLabel;
class QPushButton;

namespace brevanto::utility {

class LabelSize;
class OptionPopup;
class PrinterSettings;

// The built-in test label as a one-bit page (renderTestLabel, or a stand-in
// in tests): width × height dots, the caption printed on it, the resolution
// across and down. None when it cannot be drawn. Called on a worker.
using TestLabelRenderer = std::function<std::optional<printing::PrintImage>(
    std::int64_t width, std::int64_t height, std::string_view caption, double dpiX, double dpiY)>;

class LabelPreviewArea;

class LabelPreviewSheet : public QDialog {
    Q_OBJECT
public:
    LabelPreviewSheet(PrinterSettings& printer, std::function<void(const LabelSize*)> onPrintTest,
                      TestLabelRenderer renderTestLabel, QWidget* parent = nullptr);
    ~LabelPreviewSheet() override;

    int sizeIndex() const { return sizeIndex_; }
    void setSizeIndex(int index);
    // The size at the index; null past the printer's sizes.
    LabelSize* selectedSize() const;
    const std::optional<QImage>& preview() const { return preview_; }
    const QString& caption() const { return caption_; }
    const std::optional<QString>& error() const { return error_; }
    // A preview is being made.
    bool isRendering() const { return pending_ != 0; }

    void previewTestLabel();
    // "Preview PDF…": the file dialog (window-modal).
    void choosePDF();
    void previewPDFPage(const QString& file);
    QFileDialog* openDialog() const;

    OptionPopup* sizePicker() const { return sizes_; }
    LabelPreviewArea* area() const { return area_; }
    QLabel* captionLabel() const { return captionLabel_; }
    QPushButton* printButton() const { return print_; }
    QPushButton* doneButton() const { return done_; }
    QPushButton* pdfButton() const { return pdf_; }
    QPushButton* testLabelButton() const { return test_; }

Q_SIGNALS:
    // A preview request finished (shown, failed or came to nothing).
    void previewFinished();

private:
    struct Outcome {
        std::optional<printing::PrintImage> page;
        // A colour printer's page, in place of `page`.
        std::optional<QImage> colourPage;
        QString caption;
        std::optional<QString> error; // shown in place of the preview
    };
    // Runs `work` on a worker; its outcome is shown if this is still the
    // sheet's latest request when it comes back.
    void request(std::function<Outcome()> work);
    void deliver(Outcome outcome, unsigned token);
    void refreshSizes();

    QPointer<PrinterSettings> printer_;
    std::function<void(const LabelSize*)> onPrintTest_;
    TestLabelRenderer renderTestLabel_;
    int sizeIndex_ = 0;
    std::optional<QImage> preview_;
    QString caption_;
    std::optional<QString> error_;
    unsigned latest_ = 0;
    unsigned pending_ = 0;

    OptionPopup* sizes_;
    LabelPreviewArea* area_;
    QLabel* captionLabel_;
    QPushButton* pdf_;
    QPushButton* test_;
    QPushButton* print_;
    QPushButton* done_;
    QPointer<QFileDialog> dialog_;
};

// The grey area the preview lies on: the picture scaled to fit without
// smoothing, on white with a thin border, or the error text.
class LabelPreviewArea : public QWidget {
    Q_OBJECT
public:
    explicit LabelPreviewArea(QWidget* parent = nullptr);
    void present(const std::optional<QImage>& image, const std::optional<QString>& error);
    QLabel* errorLabel() const { return error_; }
    // Where the picture is drawn; empty without one.
    QRect imageRect() const;
    QSize minimumSizeHint() const override { return {400, 260}; }
    QSize sizeHint() const override { return {520, 360}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> image_;
    QLabel* error_;
};

} // namespace brevanto::utility
