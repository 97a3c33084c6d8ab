#pragma once
// Small row builders the sections share: a label beside its control (the
// control's accessible name is the label's text and the label its buddy), a
// secondary or caption note, and the grid the tiles stand in.
#include <QLabel>
#include <QWidget>

class QFileDialog;

#include <functional>
#include <vector>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

// A plain-text label in a text style and colour.
QLabel* noteLabel(const QString& text, TextStyle style = TextStyle::caption, ViewColour colour = ViewColour::secondary);
// A status line made by noteLabel: its note's look, or for a failure the
// body text in red, so that an error does not pass as a remark.
void showStatusAs(QLabel* label, bool failed);

// A row: the title, then the control taking the rest of the width (and
// whatever else the caller adds to the returned row's layout); on a card too
// narrow for them side by side, the title above the control.
QWidget* labelledRow(const QString& title, QWidget* control, const QString& objectName);

// A folder chooser opened window-modally (never exec()); `chosen` gets the
// folder's path, and nothing happens when the user cancels.
void chooseFolder(QWidget* parent, const QString& title, const QString& objectName,
                  std::function<void(const QString&)> chosen);

// A dialog for one existing file, opened window-modally over `parent`'s
// window, listing only the files of `nameFilter` ("Profiles (*.icc *.ICC)");
// `chosen` gets the file's path. Deletes itself when closed.
QFileDialog* chooseFile(QWidget* parent, const QString& title, const QString& objectName, const QString& nameFilter,
                        std::function<void(const QString&)> chosen);

// Tiles in adaptive columns 112 to 170 wide, 6 apart, rows 6 apart, from the
// leading edge.
class TileGrid : public QWidget {
    Q_OBJECT
public:
    explicit TileGrid(QWidget* parent = nullptr);
    // Takes the tiles (deleting those it held).
    void setTiles(const std::vector<QWidget*>& tiles);
    const std::vector<QWidget*>& tiles() const { return tiles_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columns(int width) const;
    void place();

    std::vector<QWidget*> tiles_;
};

// A "Type" or "Command Set" block: the header in the secondary style above
// a TileGrid.
QWidget* tileBlock(const QString& header, TileGrid* grid, const QString& objectName);

} // namespace brevanto::utility
