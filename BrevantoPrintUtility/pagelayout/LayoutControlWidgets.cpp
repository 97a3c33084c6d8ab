/*
 * Provides the controls around the page layout editor and keeps their text, colour and geometry in
 * step with their state. Values set by an owner go through present() or the setters and are only
 * displayed, while choices made by the user update the widget first and then leave as signals. The
 * drop highlight instead follows its parent area through an event filter.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/pagelayout/LayoutControlWidgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PlainLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/pagelayout/RoundedFill.h"

namespace brevanto::utility {

PageKindTile::PageKindTile(QString icon, const QString& title, const QString& subtitle, bool selected,
                           std::function<void()> action, QWidget* parent)
    : SurfaceButton(14, 14, std::move(action), parent), symbol_(new SymbolLabel(std::move(icon), 28)) {
    // The tiles share a row of the sheet's width; a longer title or subtitle
    // wraps onto more lines and the tile grows taller instead of wider.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Layouts ask the tile's own layout for its height at a width, so the
    // floor is set on the tile, where they look for it.
    setMinimumHeight(minimumHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addStretch(1);
    // The symbol and the labels let the mouse through, so that a click anywhere on them reaches
    // the tile itself.
    symbol_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    for (auto [text, style] : {std::pair{title, TextStyle::headline}, std::pair{subtitle, TextStyle::caption}}) {
        QLabel* label = plainLabel(text, style);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        // A word longer than the tile is cut at its edge rather than pushing
        // the row past the sheet.
        label->setMinimumWidth(1);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (style == TextStyle::caption) setForeground(label, ViewColour::secondary);
        column->addWidget(label);
    }
    column->addStretch(1);
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setSelected(selected);
    // Called directly so that the symbol has its colour from the start, whether or not
    // setSelected() saw a change.
    selectionUpdated();
}

// The layout's own hint leaves out the tile's contents margins, so they are added here before the
// 124 floor is applied.
QSize PageKindTile::sizeHint() const {
    const QSize s = layout()->sizeHint();
    const QMargins m = contentsMargins();
    return {s.width() + m.left() + m.right(), std::max(minimumHeight, s.height() + m.top() + m.bottom())};
}

// The height is asked for at the narrowest width, where the texts wrap onto the most lines. If the
// symbol and margins need only 64, the tile still asks for 110.
QSize PageKindTile::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const int width = std::max(minimumTileWidth, symbol_->sizeHint().width() + m.left() + m.right());
    return {width, heightForWidth(width)};
}

bool PageKindTile::hasHeightForWidth() const { return true; }

// The layout's total counts the tile's own margins.
int PageKindTile::heightForWidth(int width) const { return std::max(minimumHeight, layout()->totalHeightForWidth(width)); }

void PageKindTile::selectionUpdated() { symbol_->setColour(selected() ? ViewColour::accent : ViewColour::secondary); }

AddAsPopup::AddAsPopup(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* caption = new CaptionLabel(localised("Add as"));
    column->addWidget(caption);
    popup_ = new StretchPopup;
    popup_->setObjectName(QStringLiteral("addAsPopup"));
    popup_->setAccessibleName(localised("Add as"));
    caption->setBuddy(popup_);
    column->addWidget(popup_);
    note_ = plainLabel({}, TextStyle::caption);
    note_->setObjectName(QStringLiteral("addAsNote"));
    note_->setWordWrap(true);
    setForeground(note_, ViewColour::secondary);
    column->addWidget(note_);
    // The state and the note are updated before the signal goes out, so a listener that reads
    // installAsSize() gets the new choice. setInstallAsSize() itself emits nothing, which lets an
    // owner call it from the handler without starting a loop.
    connect(popup_, &StretchPopup::selectionChosen, this, [this](const QString& title) {
        const bool asSize = installAsSizeFor(title);
        setInstallAsSize(asSize);
        Q_EMIT installAsSizeChosen(asSize);
    });
    present();
}

QString AddAsPopup::selectionText(bool installAsSize) {
    return installAsSize ? localised("A paper size") : localised("A separate printer");
}

// The inverse of selectionText(), comparing translated text. Both must use the same key, and the
// two choices need different translations to be told apart; any text other than the paper size
// counts as a separate printer.
bool AddAsPopup::installAsSizeFor(const QString& selection) { return selection == localised("A paper size"); }

void AddAsPopup::setInstallAsSize(bool installAsSize) {
    installAsSize_ = installAsSize;
    present();
}

// Refreshes the popup and the note together from installAsSize_, so the explanation cannot lag
// behind the selection.
void AddAsPopup::present() {
    popup_->present(selectionText(installAsSize_), {localised("A paper size"), localised("A separate printer")});
    note_->setText(installAsSize_ ? localised("All the labels print together when this paper size is chosen.")
                                  : localised("Appears as its own printer that prints all the labels together."));
}

ExtractionNameCard::ExtractionNameCard(QWidget* parent)
    : CardGroup(localised("Name"), QStringLiteral("textformat"), std::nullopt, parent) {
    setObjectName(QStringLiteral("extractionNameCard"));
    auto* box = new QWidget;
    // The whole content is a single row of the card; addBelow() extends this inner column, so
    // added rows share its spacing of 8.
    column_ = new QVBoxLayout(box);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("extractionNameField"));
    name_->setAccessibleName(localised("Name"));
    onFieldEdited(name_, this, [this](const QString& t) { Q_EMIT nameEdited(t); });
    column_->addWidget(name_);
    addAs_ = new AddAsPopup;
    addAs_->setObjectName(QStringLiteral("addAsChoice"));
    connect(addAs_, &AddAsPopup::installAsSizeChosen, this, &ExtractionNameCard::installAsSizeChosen);
    column_->addWidget(addAs_);
    addRow(box);
}

// Rows appear under the "Add as" choice in the order they are added, and the box that holds the
// column becomes their parent.
void ExtractionNameCard::addBelow(QWidget* row) { column_->addWidget(row); }

void ExtractionNameCard::present(const QString& name, const QString& placeholder, bool installAsSize) {
    showFieldText(name_, name);
    name_->setPlaceholderText(placeholder);
    // This does not emit installAsSizeChosen, so presenting stored values is not mistaken for a
    // choice by the user.
    addAs_->setInstallAsSize(installAsSize);
}

LabelPDFHint::LabelPDFHint(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(new SymbolLabel(QStringLiteral("doc.badge.plus"), 22), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = plainLabel(localised("Drop a PDF of your label here to position it"), TextStyle::callout,
                               QFont::Medium);
    title->setWordWrap(true); // in a narrow sheet a line of its own would widen it
    texts->addWidget(title);
    note_ = plainLabel({}, TextStyle::caption);
    note_->setObjectName(QStringLiteral("pdfHintNote"));
    note_->setWordWrap(true);
    setForeground(note_, ViewColour::secondary);
    texts->addWidget(note_);
    // The texts take all the spare width, so the button keeps its natural size and the two lines
    // wrap beside it.
    row->addLayout(texts, 1);
    choose_ = new QPushButton(localised("Choose PDF…"));
    choose_->setObjectName(QStringLiteral("choosePDFButton"));
    choose_->setAccessibleName(choose_->text());
    row->addWidget(choose_, 0, Qt::AlignVCenter);
    connect(choose_, &QPushButton::clicked, this, &LabelPDFHint::chooseRequested);
    setNote(std::nullopt);
}

// Only nullopt brings back the default sentence; a note that is present but empty leaves the line
// blank.
void LabelPDFHint::setNote(const std::optional<QString>& note) {
    note_->setText(note.value_or(
        localised("The page size is read from the PDF and the label area is found automatically where possible.")));
}

void LabelPDFHint::paintEvent(QPaintEvent*) { paintSecondaryFill(*this, 10, 0.07); }

// The highlight is a child of the area, which owns it, but it is in no layout, so its size has to
// be kept in step by hand through the event filter.
DropTargetHighlight::DropTargetHighlight(QWidget* area) : QWidget(area) {
    setObjectName(QStringLiteral("dropTargetHighlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(this);
    area->installEventFilter(this);
    setGeometry(area->rect());
    hide();
}

void DropTargetHighlight::setTargeted(bool targeted) {
    if (targeted) {
        // The area may have gained children since the last drag, so the frame is fitted again and
        // raised above its siblings before it shows.
        setGeometry(parentWidget()->rect());
        raise();
    }
    setVisible(targeted);
}

bool DropTargetHighlight::eventFilter(QObject* watched, QEvent* event) {
    // The resize is only observed: the event still goes on to the area, which handles it as usual.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DropTargetHighlight::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColour(palette());
    // The inset is a gap of 8 plus half the pen width, because a stroke is centred on its path. In
    // an area 200 wide the path runs from 9.5 to 190.5 and the stroke covers 8 to 192.
    const QRectF r = QRectF(rect()).adjusted(8 + 1.5, 8 + 1.5, -8 - 1.5, -8 - 1.5);
    QPainterPath path;
    path.addRoundedRect(r, 14, 14);
    p.fillPath(path, withOpacity(accent, 0.08));
    // Flat caps keep the dashes at their stated length; square caps would add 1.5 at each end and
    // shrink the gaps from 8 to 5.
    QPen pen(accent, 3, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({8.0 / 3, 8.0 / 3}); // in pen widths: 8 on, 8 off
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.drawPath(path);
}

} // namespace brevanto::utility
