/*
 * Shows a printer's command set either as tiles to choose from or, when there is no choice, as a
 * fixed row with the language in a capsule. The constructor builds both blocks once, and refresh()
 * shows one and hides the other according to commandSetChoices. A click on a tile only passes its
 * language to the page controller; the selection mark follows the printer's own language at the
 * next refresh(). The capsule takes its colours from the palette and works them out again when
 * that changes.
 */
#include "BrevantoPrintUtility/printerpage/CommandSetRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/ConnectionRules.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"

namespace brevanto::utility {

// The page is kept by reference and must outlive the row. colourCapsule() needs the capsule and
// refresh() needs both blocks, so each is called only once those exist.
CommandSetRow::CommandSetRow(PrinterPageController& page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName(QStringLiteral("commandSetRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tiles_ = new TileGrid;
    tiles_->setObjectName(QStringLiteral("commandSetTiles"));
    tileBlock_ = tileBlock(localised("Command Set"), tiles_, QStringLiteral("commandSetTileBlock"));
    layout->addWidget(tileBlock_);

    fixedRow_ = new QWidget;
    fixedRow_->setObjectName(QStringLiteral("commandSetFixedRow"));
    auto* row = new QHBoxLayout(fixedRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(noteLabel(localised("Command Set"), TextStyle::body));
    row->addStretch(1);
    capsule_ = new QLabel;
    capsule_->setObjectName(QStringLiteral("commandSetCapsule"));
    capsule_->setTextFormat(Qt::PlainText);
    capsule_->setFont(textStyleFont(TextStyle::caption, QFont::DemiBold));
    colourCapsule();
    row->addWidget(capsule_);
    layout->addWidget(fixedRow_);
    refresh();
}

void CommandSetRow::colourCapsule() {
    // The accent as text on its own faint fill over the card, where the
    // accent as it fills a selected row read at 2.5 : 1 in the dark; set
    // again as the appearance changes, a style sheet's colours staying put.
    const QPalette& pal = palette();
    const QColor accent = accentColour(pal);
    const QColor fill = withOpacity(accent, 0.14);
    // The fill is translucent, so what lies behind the text depends on the surface below. It is
    // laid over each possible surface, and readableOn picks a text colour against all of the
    // results.
    QList<QColor> under;
    for (const QColor& surface : textSurfaces(pal)) under << composited(fill, surface);
    // HexArgb keeps the fill's alpha; the plain colour name would drop it and paint the capsule
    // solid.
    const QString sheet = QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 3px 8px; }")
                              .arg(readableOn(accent, under, pal).name(), fill.name(QColor::HexArgb));
    if (capsule_->styleSheet() != sheet) capsule_->setStyleSheet(sheet);
}

// The queued call runs once the current event is done, and with this as its context it is dropped
// if the row is destroyed first.
void CommandSetRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) colourCapsule();
    // The application's new palette reaches the row's own after this event.
    if (event->type() == QEvent::ApplicationPaletteChange)
        QMetaObject::invokeMethod(this, [this] { colourCapsule(); }, Qt::QueuedConnection);
    QWidget::changeEvent(event);
}

// Empty while the tiles are in use. isHidden() keeps the answer right even before the window is
// shown.
QString CommandSetRow::fixedLanguage() const { return fixedRow_->isHidden() ? QString() : capsule_->text(); }

void CommandSetRow::refresh() {
    PrinterSettings* p = page_.printer();
    if (!p) return;
    const CommandSetChoices choices = commandSetChoices(*p);
    const bool useTiles = !choices.tiles.empty();
    tileBlock_->setVisible(useTiles);
    fixedRow_->setVisible(!useTiles);
    if (!useTiles) {
        capsule_->setText(choices.fixed);
        fixedRow_->setAccessibleName(localised("Command Set") + QStringLiteral(" ") + choices.fixed);
        capsule_->setAccessibleName(choices.fixed);
        // shown_ and the tiles are left alone here, so a return to the same choices finds them
        // ready.
        return;
    }
    // Tiles are built anew only when the list of languages differs; a mere change of selection
    // keeps the existing widgets.
    if (choices.tiles != shown_) {
        std::vector<QWidget*> tiles;
        for (const QString& language : choices.tiles) {
            // The language is captured by value, as the click comes long after the loop variable
            // is gone.
            auto* tile = new TileChoice(QStringLiteral("chevron.left.forwardslash.chevron.right"), language, false, true,
                                        [this, language] {
                                            page_.chooseLanguage(language);
                                        });
            tile->setObjectName(QStringLiteral("commandSetTile_") + language);
            tile->setAccessibleName(language);
            tiles.push_back(tile);
        }
        tiles_->setTiles(tiles);
        shown_ = choices.tiles;
    }
    // Runs without a rebuild too, since the printer's language can change while the choices stay
    // the same. The cast holds because the loop above puts nothing but TileChoice widgets into the
    // grid.
    for (QWidget* w : tiles_->tiles()) {
        auto* tile = static_cast<TileChoice*>(w);
        tile->setSelected(tile->title() == p->language());
    }
}

} // namespace brevanto::utility
