#pragma once
// The "Command Set" row of the Device section: a tile per language when the
// printer's model speaks several, else the one language in a capsule that
// cannot be tapped. A tile stores its language and nothing else; the page's
// handler of the command set does the rest.
#include <QWidget>

#include <vector>

class QLabel;

namespace brevanto::utility {

class PrinterPageController;
class TileGrid;

class CommandSetRow : public QWidget {
    Q_OBJECT
public:
    explicit CommandSetRow(PrinterPageController& page, QWidget* parent = nullptr);

    // Follows the printer's make, model and language.
    void refresh();

    TileGrid* tiles() const { return tiles_; }
    // The capsule's text; empty while tiles are shown.
    QString fixedLanguage() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void colourCapsule();

    PrinterPageController& page_;
    QWidget* tileBlock_;
    TileGrid* tiles_;
    QWidget* fixedRow_;
    QLabel* capsule_;
    std::vector<QString> shown_;
};

} // namespace brevanto::utility
