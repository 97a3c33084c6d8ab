/*
 * Builds the preview dialog and carries each preview from a request to the screen.
 * previewTestLabel and previewPDFPage copy the printer's settings on the main thread and wrap the
 * rendering in a function; request runs it on a worker and posts its Outcome back; deliver then
 * updates the picture, caption or error and hands them to the area to paint. latest_ and pending_
 * are changed on the main thread alone, so they need no lock. The widgets must exist before the
 * constructor makes its first request.
 */
#include "BrevantoPrintUtility/printerpage/preview/LabelPreviewSheet.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "BrevantoPrinting/core/PackedBitmapProcessor.h"
#include "BrevantoPrintUtility/app/DialogButtons.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/ScreenFit.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/model/MainThread.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/colour/OptionPopup.h"
#include "BrevantoPrintUtility/printerpage/testlabel/TestLabel.h"

namespace brevanto::utility {

namespace {

QPushButton* button(const QString& title, const QString& objectName) {
    auto* b = new QPushButton(title);
    b->setObjectName(objectName);
    b->setAccessibleName(title);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // whichever has the focus.
    b->setAutoDefault(false);
    return b;
}

QString dotsText(const LabelPreview::Dots& d) {
    return QString::number(d.width) + QStringLiteral(" × ") + QString::number(d.height) + QStringLiteral(" ") +
           localised("dots");
}

LabelPreview::Resolution resolutionOf(const model::PrinterConfig& config) { return {config.dpiX(), config.dpiY()}; }

} // namespace

LabelPreviewSheet::LabelPreviewSheet(PrinterSettings& printer, std::function<void(const LabelSize*)> onPrintTest,
                                     TestLabelRenderer renderTestLabel, QWidget* parent)
    : QDialog(parent), printer_(&printer), onPrintTest_(std::move(onPrintTest)),
      renderTestLabel_(std::move(renderTestLabel)) {
    setObjectName(QStringLiteral("labelPreviewSheet"));
    setWindowTitle(localised("Preview"));
    setAccessibleName(localised("Preview"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(localised("Preview"));
    title->setObjectName(QStringLiteral("previewTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(textStyleFont(TextStyle::title3, QFont::Bold));
    title->setAccessibleName(title->text());
    header->addWidget(title);
    header->addStretch(1);
    sizes_ = new OptionPopup;
    sizes_->setObjectName(QStringLiteral("labelSizePicker"));
    sizes_->setMaximumWidth(260);
    auto* sizeRow = labelledRow(localised("Label size"), sizes_, QStringLiteral("labelSizeRow"));
    header->addWidget(sizeRow);
    layout->addLayout(header);
    // The options' values are positions written as text by refreshSizes, so toInt() gives back the
    // index into the printer's sizes.
    connect(sizes_, &OptionPopup::chosen, this, [this](const QString& value) { setSizeIndex(value.toInt()); });

    area_ = new LabelPreviewArea;
    layout->addWidget(area_, 1);

    captionLabel_ = noteLabel(QString());
    captionLabel_->setObjectName(QStringLiteral("previewCaption"));
    captionLabel_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(captionLabel_);
    // A colour printer gets its pages in colour: no dithering to show.
    const bool colour = LabelPreview::printsInColour(printer.makeConfig());
    auto* note = noteLabel(colour ? localised("Shows what this colour printer gets: a PDF’s page in colour after the "
                                              "printer’s colour profile, and the test label in black and white, as it "
                                              "prints. Darkness is applied by the printer and isn't shown.")
                                  : localised("Shows the black-and-white result after dithering, orientation, mirror "
                                              "and invert. Darkness is applied by the printer and isn't shown."),
                           TextStyle::caption2);
    note->setObjectName(QStringLiteral("previewNote"));
    note->setAlignment(Qt::AlignHCenter);
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    pdf_ = button(localised("Preview PDF…"), QStringLiteral("previewPDFButton"));
    test_ = button(localised("Show Test Label"), QStringLiteral("showTestLabelButton"));
    print_ = button(localised("Print Test Label"), QStringLiteral("printTestLabelButton"));
    done_ = button(localised("Done"), QStringLiteral("previewDoneButton"));
    // What the preview shows stays at the left; the sheet's own buttons are
    // the desktop's.
    buttons->addWidget(pdf_);
    buttons->addWidget(test_);
    buttons->addStretch(1);
    buttons->addWidget(dialogButtonBox({{print_, QDialogButtonBox::ActionRole}, {done_, QDialogButtonBox::AcceptRole}}, done_));
    layout->addLayout(buttons);
    connect(pdf_, &QPushButton::clicked, this, &LabelPreviewSheet::choosePDF);
    connect(test_, &QPushButton::clicked, this, &LabelPreviewSheet::previewTestLabel);
    connect(print_, &QPushButton::clicked, this, [this] {
        // The callback gets null when no size is selected, as for a printer without sizes.
        if (onPrintTest_) onPrintTest_(selectedSize());
    });
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);

    // The size row has to be laid out by now, since refreshSizes shows or hides the picker's
    // parent widget, and previewTestLabel needs the area and caption label once its result
    // arrives.
    refreshSizes();
    previewTestLabel();
    // Its natural size where the screen has room; on a small or scaled one
    // it scrolls, its buttons staying in view below.
    fitToScreen(this, QSize(), QSize(0, 0));
}

LabelPreviewSheet::~LabelPreviewSheet() = default;

// Options are identified by position rather than by name, so two sizes of the same name stay
// distinct. With fewer than two sizes there is nothing to choose, and the whole row is hidden,
// label included.
void LabelPreviewSheet::refreshSizes() {
    std::vector<MenuOption> options;
    if (printer_) {
        const auto& sizes = printer_->sizes();
        for (qsizetype i = 0; i < sizes.size(); ++i) options.push_back({sizes[i]->name(), QString::number(i)});
    }
    sizes_->present(options, QString::number(sizeIndex_));
    sizes_->parentWidget()->setVisible(options.size() >= 2);
}

// The index is checked against the current sizes at every call, because the printer's list can
// become shorter than sizeIndex_ or the printer can be gone. Callers must expect null.
LabelSize* LabelPreviewSheet::selectedSize() const {
    if (!printer_ || sizeIndex_ < 0 || sizeIndex_ >= printer_->sizes().size()) return nullptr;
    return printer_->sizes()[sizeIndex_];
}

void LabelPreviewSheet::setSizeIndex(int index) {
    // Choosing the size already shown starts no new rendering.
    if (index == sizeIndex_) return;
    sizeIndex_ = index;
    // present() blocks the picker's signals, so this refresh cannot lead back into setSizeIndex.
    refreshSizes();
    previewTestLabel();
}

void LabelPreviewSheet::previewTestLabel() {
    if (!printer_) return;
    // Everything the worker needs is taken from the printer here.
    const model::PrinterConfig config = printer_->makeConfig();
    const LabelSize* size = selectedSize();
    // Without a selected size the spec is made from the configuration alone, and the caption says
    // "default size" while still giving the spec's real dots.
    const TestLabelSpec spec = testLabelSpec(
        config, size ? std::optional(TestLabelSize{size->width(), size->height()}) : std::nullopt);
    const QString caption = (size ? size->name() : localised("default size")) + QStringLiteral(" · ") +
                            dotsText({spec.width, spec.height});
    const QString failed = localised("Couldn’t render the test label.");
    // The worker's function holds copies and neither the printer nor the LabelSize pointer, as
    // both belong to the main thread and may change or vanish during rendering. The texts are
    // localised beforehand for the same reason.
    request([render = renderTestLabel_, spec, caption, failed, options = config.makeJobSettings()] {
        std::optional<printing::PrintImage> label;
        // A missing renderer and one that returns no label end in the same error text.
        if (render) label = render(spec.width, spec.height, spec.caption, spec.dpiX, spec.dpiY);
        if (!label) return Outcome{std::nullopt, std::nullopt, QString(), failed};
        return Outcome{LabelPreview::asPrinted(*label, options), std::nullopt, caption, std::nullopt};
    });
}

void LabelPreviewSheet::choosePDF() {
    // One dialog at a time: dialog_ is a QPointer, which turns null when the dialog is destroyed
    // and so lets the next one open.
    if (dialog_) return;
    dialog_ = chooseFile(this, localised("Preview PDF…"), QStringLiteral("previewPDFDialog"),
                         localised("PDF documents") + QStringLiteral(" (*.pdf *.PDF)"),
                         [this](const QString& file) { previewPDFPage(file); });
}

void LabelPreviewSheet::previewPDFPage(const QString& file) {
    if (!printer_) return;
    const model::PrinterConfig config = printer_->makeConfig();
    const QString prefix = QFileInfo(file).fileName() + QStringLiteral(" · ") + localised("page 1") +
                           QStringLiteral(" · ");
    // The two kinds of printer differ in what comes back: a colour page arrives as a PNG and is
    // shown as prepared, while a one-colour page is a bitmap that still has to go through
    // asPrinted.
    if (LabelPreview::printsInColour(config)) {
        request([path = std::filesystem::path(file.toStdString()), config, prefix]() -> Outcome {
            auto page = LabelPreview::renderColourPDFPage(path, config);
            if (!page) {
                if (!page.error().message) return Outcome{}; // nothing changes
                return Outcome{std::nullopt, std::nullopt, QString(), localised(*page.error().message)};
            }
            // Decoding on the worker keeps a large page from stalling the window; QImage, unlike
            // QPixmap, may be used outside the main thread.
            QImage image = QImage::fromData(page->page.png.data(), static_cast<int>(page->page.png.size()), "PNG");
            // A picture that cannot be decoded gives an empty Outcome, which leaves the present
            // preview in place.
            if (image.isNull()) return Outcome{};
            return Outcome{std::nullopt, std::move(image), prefix + dotsText(page->size), std::nullopt};
        });
        return;
    }
    request([path = std::filesystem::path(file.toStdString()), r = resolutionOf(config), prefix,
             dithering = config.makeProcessingOptions(), options = config.makeJobSettings()]() -> Outcome {
        // Built at the first one-colour PDF and shared by later ones, which may run on different
        // workers; it is const, and the language guards its initialisation.
        static const printing::PackedBitmapProcessor processor;
        auto page = LabelPreview::renderPDFPage(path, r, dithering, processor);
        if (!page) {
            if (!page.error().message) return Outcome{}; // nothing changes
            return Outcome{std::nullopt, std::nullopt, QString(), localised(*page.error().message)};
        }
        // Orientation, mirror and invert come after dithering, so they act on finished dots, and
        // the dither pattern is moved along with the page.
        return Outcome{LabelPreview::asPrinted(page->page, options), std::nullopt, prefix + dotsText(page->size),
                       std::nullopt};
    });
}

// Numbers the request so that deliver can tell a late result from the current one. If a PDF is
// request 5 and a change of size makes request 6, the PDF's result arrives with 5 while latest_ is
// 6 and is not shown. Earlier work is not cancelled; it runs to its end and is counted in pending_
// until then.
void LabelPreviewSheet::request(std::function<Outcome()> work) {
    const unsigned token = ++latest_;
    ++pending_;
    QPointer<LabelPreviewSheet> guard(this);
    runInBackground([guard, token, work = std::move(work)] {
        // Behind a shared pointer the posted function can be copied without copying the pictures
        // inside the outcome.
        auto outcome = std::make_shared<Outcome>(work());
        // The guard is read on the main thread, where the sheet lives and dies.
        postToMainThread([guard, token, outcome] {
            if (guard) guard->deliver(std::move(*outcome), token);
        });
    });
}

void LabelPreviewSheet::deliver(Outcome outcome, unsigned token) {
    // Counted down for outdated results too, and before the signal below, so that a listener which
    // asks isRendering() after the last result gets false.
    --pending_;
    if (token == latest_) {
        // At most one branch applies. An Outcome with no picture and no error passes them all, and
        // the preview, caption and error stay as they were.
        if (outcome.colourPage) {
            preview_ = std::move(*outcome.colourPage);
            caption_ = outcome.caption;
            error_.reset();
        } else if (outcome.page) {
            QImage image = makePreviewImage(*outcome.page);
            // A null image is stored as no preview, so preview() never holds a picture from this
            // branch that cannot be drawn.
            preview_ = image.isNull() ? std::nullopt : std::optional(std::move(image));
            caption_ = outcome.caption;
            error_.reset();
        } else if (outcome.error) {
            preview_.reset();
            error_ = outcome.error;
        }
        captionLabel_->setText(caption_);
        captionLabel_->setAccessibleName(caption_);
        area_->present(preview_, error_);
    }
    // Emitted for outdated and empty results as well, so a listener hears one signal for each
    // request that returns while the sheet exists.
    Q_EMIT previewFinished();
}

LabelPreviewArea::LabelPreviewArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("labelPreviewArea"));
    fitToScreen(this, QSize(), QSize(400, 260));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    error_ = noteLabel(QString(), TextStyle::body);
    error_->setObjectName(QStringLiteral("previewError"));
    error_->setAlignment(Qt::AlignCenter);
    // The label stays hidden until present() has an error to show, leaving the area free for the
    // picture.
    error_->hide();
    layout->addWidget(error_);
}

// A picture takes precedence over an error: the text appears just when there is no picture. With
// neither, the plain grey area remains, and the accessible name is cleared so that it does not
// announce a preview.
void LabelPreviewArea::present(const std::optional<QImage>& image, const std::optional<QString>& error) {
    image_ = image;
    setAccessibleName(image_ ? localised("Preview of the label as it will print") : QString());
    const bool showError = !image_ && error;
    error_->setText(showError ? *error : QString());
    error_->setAccessibleName(error_->text());
    error_->setVisible(showError);
    // The picture is painted by this widget itself, so storing a new one changes nothing on screen
    // until a repaint is scheduled.
    update();
}

// Fits the picture inside a margin of 16 pixels, keeping its proportions and centring it. In an
// area of 520 × 360 the room is 488 × 328; a label of 812 × 1218 is limited by the height and
// becomes 218 × 328.
QRect LabelPreviewArea::imageRect() const {
    if (!image_ || image_->isNull()) return {};
    const QRect room = rect().adjusted(16, 16, -16, -16);
    QSize fitted = image_->size().scaled(room.size(), Qt::KeepAspectRatio);
    // A very long, narrow label can scale to a width of zero: 8 × 30000 dots in a height of 328
    // gives 0. One pixel keeps it visible.
    fitted = fitted.expandedTo(QSize(1, 1));
    QRect r(QPoint(0, 0), fitted);
    r.moveCenter(room.center());
    return r;
}

void LabelPreviewArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor grey(Qt::gray);
    grey.setAlphaF(0.15);
    painter.fillRect(rect(), grey);
    if (!image_) return;
    const QRect target = imageRect();
    // White goes under the picture so that transparent parts look like paper instead of the grey
    // area.
    painter.fillRect(target, Qt::white);
    // Smoothing would blend black and white dots into greys that the printer does not print.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, *image_);
    QColor border(Qt::gray);
    border.setAlphaF(0.5);
    painter.setPen(QPen(border, 1));
    // A one-pixel pen draws the right and bottom lines just outside the rectangle's size, so it is
    // made one smaller to keep the border on the picture's edge.
    painter.drawRect(target.adjusted(0, 0, -1, -1));
}

// Null when no file dialog exists.
QFileDialog* LabelPreviewSheet::openDialog() const { return dialog_; }

} // namespace brevanto::utility
