/*
 * Lays out the icon editor as a scrolled column of cards and ties its controls to the controller.
 * The widgets are made once in the constructor; afterwards refresh fills, shows and hides them
 * from the controller's answers. An edit travels from a control through the controller into the
 * printer, and comes back as iconChanged, which calls refresh. The symbol, colour and image
 * dialogs open without blocking and hand their results over by signal. A flag set during refresh
 * keeps the slider from storing values that the refresh itself caused.
 */
#include "BrevantoPrintUtility/icons/sheets/IconEditorSheet.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/DialogButtons.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/ScreenFit.h"
#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/icons/SymbolPickerCatalogue.h"
#include "BrevantoPrintUtility/icons/sheets/SheetParts.h"
#include "BrevantoPrintUtility/icons/sheets/SymbolPickerSheet.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"

namespace brevanto::utility {

namespace {

using sheetparts::divider;
using Colour = IconEditorController::Colour;

// Returns the symbol tinted and fitted into a square, or a null pixmap when nothing draws it. It
// accepts the fallback glyph, so refresh first checks the controller's thumbnail, which does not.
QPixmap glyphPixmap(const QString& symbol, double size, const QColor& colour) {
    auto image = storedSymbolImage(symbol, size, true);
    if (!image) return {};
    QImage box{int(size), int(size), QImage::Format_ARGB32_Premultiplied};
    // A new QImage holds undefined pixels, so it is cleared before a glyph that may cover just
    // part of it is drawn.
    box.fill(Qt::transparent);
    QPainter p(&box);
    drawAspectFit(p, tintedImage(colour, *image), QRectF(0, 0, size, size));
    // The painter is ended by hand because it would otherwise still be active on the image while
    // the pixmap is made from it.
    p.end();
    return QPixmap::fromImage(box);
}

// The button has no parent yet; the layout or card it is added to takes it over.
QPushButton* button(const QString& text, const QString& objectName) {
    auto* b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setAccessibleName(text);
    // Enter stays the sheet's Done while the keyboard is on this button
    // (the sheet opens on its first control); Space presses it.
    b->setAutoDefault(false);
    return b;
}

// Names both the row and the switch inside it, so "iconShadow" also gives "iconShadowSwitch". The
// row starts off, and refresh sets its real state.
CardToggleRow* toggleRow(const QString& text, const QString& objectName) {
    auto* row = new CardToggleRow(text, std::nullopt, false);
    row->setObjectName(objectName);
    row->toggle()->setObjectName(objectName + QStringLiteral("Switch"));
    return row;
}

QIcon swatch(const QColor& colour) {
    QPixmap pixmap(28, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(colour);
    // The half-pixel inset puts the one-pixel outline exactly on whole pixels: a stroke centred on
    // 0.5 and 27.5 covers 0 to 28, the full width, and the height works the same way from 0 to 16.
    // Without it the outline would blur or be cut at the edges.
    p.drawRoundedRect(QRectF(0.5, 0.5, 27, 15), 3, 3);
    p.end();
    return QIcon(pixmap);
}

} // namespace

// Builds the widgets without their current values, connects them, and lets the closing refresh
// fill them in. The printer and the writer are held by reference through the controller, so both
// must outlive the sheet's use of them.
IconEditorSheet::IconEditorSheet(PrinterSettings& printer, PrinterIconWriter& writer, QWidget* parent)
    : QDialog(parent), controller_(printer, writer) {
    setObjectName(QStringLiteral("iconEditorSheet"));
    setWindowTitle(localised("Printer Icon"));
    // Blocks the parent window while leaving other windows usable. Qt takes a change of modality
    // into account when the window is next shown, so it is set before that.
    setWindowModality(Qt::WindowModal);
    fitToScreen(this, QSize(480, 640), QSize(480, 640), true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new PanelHeader(QStringLiteral("paintbrush.pointed.fill"), localised("Printer Icon"));
    header->setObjectName(QStringLiteral("iconEditorHeader"));
    header->setContentsMargins(24, 22, 24, 12);
    column->addWidget(header);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("iconEditorScroll"));
    // Makes the body follow the width of the viewport, which is why the horizontal scroll bar can
    // be switched off below.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* body = new QWidget;
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(24, 8, 24, 8);
    stack->setSpacing(16);

    // The preview, on a faint rounded box as wide as the stack.
    auto* previewBox = new QFrame;
    previewBox->setObjectName(QStringLiteral("iconPreviewBox"));
    previewBox->setFixedHeight(120);
    // The selector names this one frame. A bare QFrame rule would also reach the preview label
    // inside, since QLabel is a QFrame, and give it the same background and corners.
    previewBox->setStyleSheet(QStringLiteral("QFrame#iconPreviewBox { border-radius: 14px; "
                                             "background: rgba(128, 128, 128, 18); }"));
    auto* previewLayout = new QHBoxLayout(previewBox);
    preview_ = new QLabel;
    preview_->setObjectName(QStringLiteral("iconPreview"));
    preview_->setAccessibleName(localised("Printer Icon"));
    preview_->setFixedSize(84, 84);
    // The preview image is rendered at 96 points and scaled down to this 84 by 84 label.
    preview_->setScaledContents(true);
    previewLayout->addWidget(preview_, 0, Qt::AlignCenter);
    stack->addWidget(previewBox);

    // Symbol card.
    {
        symbolCard_ = new CardGroup(localised("Symbol"), QStringLiteral("star.square.fill"));
        symbolCard_->setObjectName(QStringLiteral("iconSymbolCard"));
        auto* rowWidget = new QWidget;
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        thumbnail_ = new QLabel;
        thumbnail_->setObjectName(QStringLiteral("iconSymbolThumbnail"));
        thumbnail_->setFixedSize(22, 22);
        thumbnail_->setAlignment(Qt::AlignCenter);
        row->addWidget(thumbnail_);
        symbolText_ = new QLabel;
        symbolText_->setObjectName(QStringLiteral("iconSymbolName"));
        // Keeps Qt from guessing at rich text, so characters such as angle brackets show as they
        // are.
        symbolText_->setTextFormat(Qt::PlainText);
        // A palette role instead of a fixed colour lets the text follow a light or dark theme.
        symbolText_->setForegroundRole(QPalette::PlaceholderText);
        symbolText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(symbolText_, 1);
        auto* choose = button(localised("Choose Symbol…"), QStringLiteral("iconChooseSymbol"));
        // The click does not open the picker itself. It sets the controller's flag, whose change
        // signal calls showPicker, so a picker asked for through the controller opens the same
        // way.
        connect(choose, &QPushButton::clicked, &controller_, &IconEditorController::chooseSymbol);
        row->addWidget(choose);
        symbolCard_->addRow(rowWidget);
        stack->addWidget(symbolCard_);
    }

    // Image card.
    {
        // This card and the symbol card take turns: refresh shows this one when the printer has a
        // custom image and the other when it has none.
        imageCard_ = new CardGroup(localised("Image"), QStringLiteral("photo.fill"),
                                   localised("Tints a monochrome image and lets you style it like a symbol."));
        imageCard_->setObjectName(QStringLiteral("iconImageCard"));
        imageCard_->footerLabel()->setObjectName(QStringLiteral("iconImageCardFooter"));
        imageTemplate_ = toggleRow(localised("Use image as a template"), QStringLiteral("iconImageTemplate"));
        connect(imageTemplate_, &CardToggleRow::toggled, &controller_, &IconEditorController::setImageTemplate);
        imageCard_->addRow(imageTemplate_);
        imageCard_->addRow(divider());
        auto* remove = button(localised("Remove Custom Image"), QStringLiteral("iconRemoveImage"));
        connect(remove, &QPushButton::clicked, &controller_, &IconEditorController::removeCustomImage);
        imageCard_->addRow(remove);
        stack->addWidget(imageCard_);
    }

    // Style card.
    {
        styleCard_ = new CardGroup(localised("Style"), QStringLiteral("paintpalette.fill"));
        styleCard_->setObjectName(QStringLiteral("iconStyleCard"));
        auto* tilesWidget = new QWidget;
        auto* tiles = new QHBoxLayout(tilesWidget);
        tiles->setContentsMargins(0, 0, 0, 0);
        tiles->setSpacing(6);
        // Each tile has the glyph it shows, its title before translation, and the style text that
        // is stored in the printer. The value must stay as it is spelt, whatever the language.
        struct Tile {
            const char* symbol;
            const char* title;
            const char* value;
        };
        for (const Tile& t : {Tile{"square.dashed", "Plain", "plain"}, Tile{"circle.fill", "Circle", "circle"},
                              Tile{"app.fill", "Rounded Square", "roundedSquare"}}) {
            const QString value = QString::fromLatin1(t.value);
            // The value is captured as a copy, since the click comes long after the loop's tiles
            // are gone.
            auto* tile = new TileChoice(QLatin1String(t.symbol), localised(t.title), false, true,
                                        [this, value] { controller_.setStyle(value); });
            tile->setObjectName(QStringLiteral("iconStyle_") + value);
            // Keeps the plain style text on the tile, so refresh can compare it with the printer's
            // style without taking the object name apart.
            tile->setProperty("iconStyle", value);
            styles_.push_back(tile);
            tiles->addWidget(tile);
        }
        styleCard_->addRow(tilesWidget);
        styleCard_->addRow(divider());
        // No label text is set here, unlike in the two other colour rows: it depends on whether an
        // image is in use, so refresh writes it.
        symbolColour_ = makeColourRow(Colour::symbol, QStringLiteral("iconSymbolColour"));
        styleCard_->addRow(symbolColour_.row);
        background_ = makeColourRow(Colour::background, QStringLiteral("iconBackgroundColour"));
        background_.label->setText(localised("Background"));
        background_.well->setAccessibleName(localised("Background"));
        styleCard_->addRow(background_.row);
        gradient_ = toggleRow(localised("Gradient background"), QStringLiteral("iconGradient"));
        connect(gradient_, &CardToggleRow::toggled, &controller_, &IconEditorController::setGradient);
        styleCard_->addRow(gradient_);
        gradientTo_ = makeColourRow(Colour::gradient, QStringLiteral("iconGradientColour"));
        gradientTo_.label->setText(localised("Gradient To"));
        gradientTo_.well->setAccessibleName(localised("Gradient To"));
        styleCard_->addRow(gradientTo_.row);
        styleCard_->addRow(divider());
        auto* sizeWidget = new QWidget;
        auto* sizeRow = new QHBoxLayout(sizeWidget);
        sizeRow->setContentsMargins(0, 0, 0, 0);
        auto* sizeLabel = new QLabel(localised("Icon Size"));
        sizeLabel->setObjectName(QStringLiteral("iconSizeLabel"));
        sizeRow->addWidget(sizeLabel);
        size_ = new QSlider(Qt::Horizontal);
        size_->setObjectName(QStringLiteral("iconSize"));
        size_->setAccessibleName(localised("Icon Size"));
        sizeLabel->setBuddy(size_);
        CardGroup::markFieldLabel(sizeLabel);
        connect(size_, &QSlider::valueChanged, this, [this](int value) {
            // Setting the range or value in refresh also emits valueChanged. If the stored scale
            // were 90 and a new style allowed 60, the slider would move to 60, and without this
            // test that 60 would overwrite the 90.
            if (!refreshing_) controller_.setSliderValue(value);
        });
        sizeRow->addWidget(size_, 1);
        styleCard_->addRow(sizeWidget);
        shadow_ = toggleRow(localised("Shadow"), QStringLiteral("iconShadow"));
        connect(shadow_, &CardToggleRow::toggled, &controller_, &IconEditorController::setShadow);
        styleCard_->addRow(shadow_);
        stack->addWidget(styleCard_);
    }

    // Stands outside the cards because the image card is hidden for as long as there is no image
    // to show in it.
    customImage_ = button(localised("Use a Custom Image…"), QStringLiteral("iconUseCustomImage"));
    connect(customImage_, &QPushButton::clicked, this, &IconEditorSheet::chooseImage);
    stack->addWidget(customImage_, 0, Qt::AlignHCenter);
    // Takes up the spare height, so the cards stay at the top when others are hidden.
    stack->addStretch(1);
    // The scroll area takes ownership of the body and, through it, of the cards added above.
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    column->addWidget(divider());

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 14, 24, 14);
    auto* done = button(localised("Done"), QStringLiteral("iconEditorDone"));
    done->setMinimumHeight(32);
    done->setMinimumWidth(88);
    // Done goes to the controller and not straight to accept, so the icon files are written before
    // the sheet closes.
    connect(done, &QPushButton::clicked, &controller_, &IconEditorController::finish);
    footer->addWidget(dialogButtonBox({{done, QDialogButtonBox::AcceptRole}}, done));
    column->addLayout(footer);

    // Connected after the widgets exist, because refresh touches nearly all of them and would meet
    // unset pointers before that.
    connect(&controller_, &IconEditorController::iconChanged, this, &IconEditorSheet::refresh);
    connect(&controller_, &IconEditorController::showsSymbolPickerChanged, this, &IconEditorSheet::showPicker);
    connect(&controller_, &IconEditorController::finished, this, &QDialog::accept);
    // A printer that goes away closes the sheet without writing files. QObject emits destroyed
    // from its own destructor, when the printer's settings are already gone, so nothing on this
    // path may read them.
    connect(&printer, &QObject::destroyed, this, &QDialog::reject);
    // Nothing has been signalled yet, so the first values are filled in by hand.
    refresh();
}

SymbolPickerSheet* IconEditorSheet::symbolPicker() const {
    return picker_;
}
QColorDialog* IconEditorSheet::colourPanel() const {
    return colourPanel_;
}
QFileDialog* IconEditorSheet::imagePanel() const {
    return imagePanel_;
}

// Returns the row with its label and well, so that the caller can set the texts and refresh can
// change the swatch. The label is left empty, and the row has no parent until it is added to a
// card.
IconEditorSheet::ColourRow IconEditorSheet::makeColourRow(Colour which, const QString& objectName) {
    ColourRow r;
    r.row = new QWidget;
    r.row->setObjectName(objectName + QStringLiteral("Row"));
    auto* layout = new QHBoxLayout(r.row);
    layout->setContentsMargins(0, 0, 0, 0);
    r.label = new QLabel;
    r.label->setObjectName(objectName + QStringLiteral("Label"));
    // The well in the card's column of fields, as the size's slider.
    CardGroup::markFieldLabel(r.label);
    layout->addWidget(r.label);
    r.well = new QPushButton;
    r.well->setObjectName(objectName);
    r.well->setIconSize(QSize(28, 16));
    r.well->setFixedWidth(52);
    // Ties the label to the well, so a shortcut letter in the label's text would move the keyboard
    // there.
    r.label->setBuddy(r.well);
    // The row remembers which colour it edits, so one slot serves the three wells.
    connect(r.well, &QPushButton::clicked, this, [this, which] { chooseColour(which); });
    layout->addWidget(r.well);
    layout->addStretch(1);
    return r;
}

void IconEditorSheet::chooseColour(Colour which) {
    // A colour panel left open for another well is removed first, so two panels do not compete.
    // deleteLater waits for the event loop, which allows for a panel that is still handling an
    // event.
    if (colourPanel_) colourPanel_->deleteLater();
    auto* panel = new QColorDialog(controller_.colour(which), this);
    panel->setObjectName(QStringLiteral("iconColourPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The controller stores colours without alpha, so an alpha field would promise something that
    // is not kept.
    panel->setOption(QColorDialog::ShowAlphaChannel, false);
    panel->setOption(QColorDialog::DontUseNativeDialog, true);
    // Emitted when the dialog is accepted, not while colours are tried out, so cancelling leaves
    // the stored colour as it was.
    connect(panel, &QColorDialog::colorSelected, this, [this, which](const QColor& c) { controller_.setColour(which, c); });
    colourPanel_ = panel;
    // Returns at once. The panel lives on the heap and deletes itself when closed, and the result
    // arrives through the connection above.
    panel->open();
}

void IconEditorSheet::chooseImage() {
    if (imagePanel_) imagePanel_->deleteLater();
    QStringList patterns;
    // Builds the wildcards for the name filter, so "png" and "jpg" become "*.png *.jpg" inside the
    // parentheses after "Images". Qt takes the patterns from those parentheses.
    for (const QString& ext : iconImageFileExtensions()) patterns << QStringLiteral("*.") + ext;
    auto* panel = new QFileDialog(this, localised("Use a Custom Image…"));
    panel->setObjectName(QStringLiteral("iconImagePanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Lets the user pick one file that exists, in keeping with the single path that the slot below
    // receives.
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setNameFilter(localised("Images") + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                         QStringLiteral(")"));
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) { controller_.useImageFile(path); });
    imagePanel_ = panel;
    panel->open();
}

void IconEditorSheet::showPicker() {
    // The signal comes both when the flag is set and when it is cleared. On clearing, the picker
    // is already closing and there is nothing to open.
    if (!controller_.showsSymbolPicker()) return;
    auto* picker = new SymbolPickerSheet(controller_.symbol(), this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // QDialog emits finished for accepting and rejecting alike, so the controller's flag is
    // cleared either way and the picker can be opened again. The choice can still be read here,
    // because deletion on close is deferred to the event loop.
    connect(picker, &QDialog::finished, this, [this, picker] { controller_.symbolPickerClosed(picker->chosen()); });
    picker_ = picker;
    picker->open();
}

// Reads everything anew instead of asking what changed, because one property can affect several
// controls: a new style moves the tile selection, the background rows and the slider's range.
void IconEditorSheet::refresh() {
    refreshing_ = true;
    const PrinterSettings& p = controller_.printer();
    preview_->setPixmap(QPixmap::fromImage(controller_.preview()));
    symbolCard_->setVisible(controller_.showsSymbolCard());
    const QImage thumb = controller_.symbolThumbnail();
    // The controller's thumbnail is black and would be hard to see on a dark background, so it
    // serves as the test alone and the glyph is drawn again in the palette's text colour.
    thumbnail_->setPixmap(thumb.isNull() ? QPixmap()
                                         : glyphPixmap(controller_.symbol(), 18, palette().color(QPalette::Text)));
    symbolText_->setText(controller_.symbolText());
    imageCard_->setVisible(controller_.showsImageCard());
    imageTemplate_->setOn(p.iconImageTemplate());
    styleCard_->setVisible(controller_.showsStyleCard());
    // The tile values differ, so at most one tile is selected; a stored style that matches none
    // leaves all three unselected.
    for (TileChoice* tile : styles_) tile->setSelected(tile->property("iconStyle").toString() == controller_.style());
    // The caption changes with the kind of icon, and the well's accessible name follows it so a
    // screen reader says the same as the label.
    symbolColour_.label->setText(controller_.colourLabel());
    symbolColour_.well->setAccessibleName(controller_.colourLabel());
    symbolColour_.well->setIcon(swatch(controller_.colour(Colour::symbol)));
    // Hidden rows keep their stored colours, so switching to "plain" and back brings the earlier
    // background again.
    background_.row->setVisible(controller_.showsBackgroundRows());
    background_.well->setIcon(swatch(controller_.colour(Colour::background)));
    gradient_->setVisible(controller_.showsBackgroundRows());
    gradient_->setOn(p.iconGradient());
    gradientTo_.row->setVisible(controller_.showsGradientTo());
    gradientTo_.well->setIcon(swatch(controller_.colour(Colour::gradient)));
    // The range first: a stored scale above the new maximum stays stored.
    size_->setRange(controller_.sliderMinimum(), controller_.sliderMaximum());
    // A slider clamps a value to the range it has at that moment. With an old maximum of 60 and a
    // new one of 90, setting 80 before the range would leave it at 60.
    size_->setValue(int(controller_.sliderValue()));
    shadow_->setOn(p.iconShadow());
    customImage_->setVisible(controller_.showsCustomImageButton());
    // Cleared after the last control is set. A return added above this line would leave the flag
    // on and the slider's moves would no longer be stored.
    refreshing_ = false;
}

} // namespace brevanto::utility
