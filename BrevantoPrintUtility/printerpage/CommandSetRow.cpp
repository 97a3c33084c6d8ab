#include "BrevantoPrintUtility/printerpage/CommandSetRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/ConnectionRules.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"

namespace brevanto::utility {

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
    const QColor accent = accentColour(palette());
    capsule_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 3px 8px; }")
                                .arg(accent.name(), withOpacity(accent, 0.14).name(QColor::HexArgb)));
    row->addWidget(capsule_);
    layout->addWidget(fixedRow_);
    refresh();
}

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
        return;
    }
    if (choices.tiles != shown_) {
        std::vector<QWidget*> tiles;
        for (const QString& language : choices.tiles) {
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
    for (QWidget* w : tiles_->tiles()) {
        auto* tile = static_cast<TileChoice*>(w);
        tile->setSelected(tile->title() == p->language());
    }
}

} // namespace brevanto::utility
