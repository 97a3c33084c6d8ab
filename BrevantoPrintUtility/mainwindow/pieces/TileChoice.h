#pragma once
// One option of a choice as a tile, for rows and grids of options:
//   regular: the symbol over the title (one line, shortened), at least 62 high;
//   compact: symbol and title in one row at the title's natural width, at least 24 high.
//   auto* tile = new TileChoice("cable.connector", "USB", current == usb, /*compact*/ false,
//                               [this] { choose(usb); });
//   tile->setObjectName("usbTile");
//   tile->setSelected(current == usb); // after the caller's state changed
// Tiles stretch to the width of their column. The caller owns the choice;
// clicking only runs the action (selection changes inside it blend).
#include "BrevantoPrintUtility/mainwindow/pieces/SurfaceButton.h"

class QLabel;

namespace brevanto::utility {

class ElidedLabel;
class SymbolLabel;

class TileChoice : public SurfaceButton {
    Q_OBJECT
public:
    TileChoice(QString icon, const QString& title, bool selected, bool compact, std::function<void()> action,
               QWidget* parent = nullptr);

    // The least height of the tile's content, inside the surface's inset.
    static constexpr int regularContentHeight = 62;
    static constexpr int compactContentHeight = 24;

    bool compact() const { return compact_; }
    void setIcon(const QString& icon);
    void setTitle(const QString& title);
    const QString& title() const { return titleText_; }
    // The title as drawn (shortened in the regular form when narrow).
    QString displayedTitle() const;
    SymbolLabel* symbol() const { return symbol_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void selectionUpdated() override;

private:
    bool compact_;
    QString titleText_;
    SymbolLabel* symbol_;
    QLabel* compactTitle_ = nullptr;
    ElidedLabel* regularTitle_ = nullptr;
};

} // namespace brevanto::utility
