/*
 * Makes the labels, labelled rows, file dialogs and tile grid that the sections are put together
 * from. The dialogs return at once and deliver the chosen path later through a callback. TileGrid
 * lays out its tiles itself: place() sets their geometry after a change of tiles or size, and
 * heightForWidth() uses the same column and height arithmetic, so the height asked of the parent
 * layout fits what place() then fills.
 */
#include "BrevantoPrintUtility/printerpage/FormRows.h"

#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SideBySide.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace brevanto::utility {

namespace {
// minTile decides how many columns fit, and maxTile caps the width a tile is stretched to.
constexpr int minTile = 112;
constexpr int maxTile = 170;
constexpr int gap = 6;
} // namespace

QLabel* noteLabel(const QString& text, TextStyle style, ViewColour colour) {
    auto* label = new QLabel(text);
    // Keeps Qt from reading text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textStyleFont(style));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour.resolve(p));
    label->setPalette(p);
    label->setAccessibleName(text);
    return label;
}

void showStatusAs(QLabel* label, bool failed) {
    const bool was = label->property("showsFailure").toBool();
    // A property that was never set also reads as false. Without isValid(), a first call with
    // failed = false would return here and leave the label in whatever style it was made with.
    if (was == failed && label->property("showsFailure").isValid()) return;
    label->setProperty("showsFailure", failed);
    label->setFont(textStyleFont(failed ? TextStyle::body : TextStyle::caption));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ViewColour(failed ? ViewColour::red : ViewColour::secondary).resolve(p));
    label->setPalette(p);
}

QWidget* labelledRow(const QString& title, QWidget* control, const QString& objectName) {
    auto* row = new SideBySide;
    row->setObjectName(objectName);
    QBoxLayout* layout = row->row();
    auto* label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(objectName + QStringLiteral("Label"));
    label->setBuddy(control);
    label->setAccessibleName(title);
    CardGroup::markFieldLabel(label);
    control->setAccessibleName(title);
    layout->addWidget(label);
    layout->addWidget(control, 1);
    return row;
}

void chooseFolder(QWidget* parent, const QString& title, const QString& objectName,
                  std::function<void(const QString&)> chosen) {
    // The dialog belongs to the row that asked: when the row goes (another
    // printer, the page rebuilt in a new language) the dialog goes with it,
    // and its answer never reaches a row that is gone.
    auto* dialog = new QFileDialog(parent, title);
    dialog->setObjectName(objectName);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The connection needs a context object; without a parent the dialog serves as its own.
    QObject* context = parent ? static_cast<QObject*>(parent) : dialog;
    QObject::connect(dialog, &QFileDialog::fileSelected, context, [chosen = std::move(chosen)](const QString& path) {
        if (!path.isEmpty()) chosen(path);
    });
    dialog->open();
}

// `parent` is the connection's context and must not be null. The returned pointer is good only
// until the dialog closes, because the dialog then deletes itself.
QFileDialog* chooseFile(QWidget* parent, const QString& title, const QString& objectName, const QString& nameFilter,
                        std::function<void(const QString&)> chosen) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setObjectName(objectName);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, [chosen = std::move(chosen)](const QString& path) {
        if (!path.isEmpty()) chosen(path);
    });
    dialog->open();
    return dialog;
}

TileGrid::TileGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Agrees with hasHeightForWidth(): a narrower grid has fewer columns and so more rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TileGrid::setTiles(const std::vector<QWidget*>& tiles) {
    // A tile that is also in the new list is kept and reused. The others go through deleteLater(),
    // so a tile whose own signal led here is not destroyed while it is still running.
    for (QWidget* t : tiles_)
        if (std::find(tiles.begin(), tiles.end(), t) == tiles.end()) t->deleteLater();
    tiles_ = tiles;
    for (QWidget* t : tiles_) {
        t->setParent(this);
        // setParent() hides a widget that gets a new parent, so it has to be shown again.
        t->show();
    }
    // New tiles at an unchanged size bring no resize event, so they are placed here;
    // updateGeometry() then tells the parent layout that the size hints changed.
    place();
    updateGeometry();
}

int TileGrid::columns(int width) const {
    // n columns take n * 112 + (n - 1) * 6, so adding one gap to the width makes each column count
    // 118. A width of 230 gives 236 / 118 = 2 columns, 229 gives 1.
    return std::max(1, (width + gap) / (minTile + gap));
}

int TileGrid::heightForWidth(int width) const {
    if (tiles_.empty()) return 0;
    const int cols = columns(width);
    // Rounds up so that a part-filled last row counts: 5 tiles in 2 columns make 3 rows. With a
    // tallest tile of 40 the height is 3 * 40 + 2 * 6 = 132.
    const int rows = int((tiles_.size() + std::size_t(cols) - 1) / std::size_t(cols));
    int tileHeight = 0;
    for (QWidget* t : tiles_) tileHeight = std::max(tileHeight, t->sizeHint().height());
    return rows * tileHeight + (rows - 1) * gap;
}

QSize TileGrid::sizeHint() const {
    const int n = int(tiles_.size());
    // The preferred width puts all tiles on one line at full width: 3 tiles give 3 * 176 - 6 =
    // 522. An empty grid comes to -6 and is raised to minTile below.
    const int width = n * (maxTile + gap) - gap;
    return {std::max(width, minTile), heightForWidth(std::max(width, minTile))};
}

// One column fits at minTile, so this is the height of all tiles stacked.
QSize TileGrid::minimumSizeHint() const { return {minTile, heightForWidth(minTile)}; }

void TileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void TileGrid::place() {
    if (tiles_.empty()) return;
    const int cols = columns(width());
    // At 400 wide there are 3 columns and a tile gets (400 - 12) / 3 = 129. The cap matters only
    // for a single column: at 229 wide the tile stays 170.
    const int tileWidth = std::min(maxTile, (width() - (cols - 1) * gap) / cols);
    int tileHeight = 0;
    for (QWidget* t : tiles_) tileHeight = std::max(tileHeight, t->sizeHint().height());
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        // Fills row by row: with 3 columns, tile 4 lands in column 1 of row 1.
        const int c = int(i % std::size_t(cols));
        const int r = int(i / std::size_t(cols));
        tiles_[i]->setGeometry(c * (tileWidth + gap), r * (tileHeight + gap), tileWidth, tileHeight);
    }
}

QWidget* tileBlock(const QString& header, TileGrid* grid, const QString& objectName) {
    auto* block = new QWidget;
    block->setObjectName(objectName);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(noteLabel(header, TextStyle::body));
    layout->addWidget(grid);
    return block;
}

} // namespace brevanto::utility
