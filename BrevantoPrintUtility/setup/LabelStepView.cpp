/*
 * Draws label sizes to scale on clickable tiles and lets the user choose one or type a size of
 * their own. A click or a committed length goes to the controller, and refresh() brings tiles,
 * custom card and fields back in line with its state. The tiles depend on the chosen make and
 * model and are replaced when the list of sizes changes, while the custom card is one lasting
 * widget that is placed after them anew on each refresh. The same face widget serves the tiles and
 * the custom card, and adapts its text to the height it is given.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/setup/LabelStepView.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/TextRoom.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardSurface.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/setup/SetupAssistantController.h"

namespace brevanto::utility {

using namespace SetupAssistant;

namespace {
// The height kept for the drawing. Labels are scaled to at most 62 of it, which leaves 2 free
// above and below.
constexpr int drawingHeight = 66;
constexpr int tileInset = 10;
constexpr int customCardHeight = 176;
} // namespace

LabelFace::LabelFace(QWidget* parent) : QWidget(parent) {
    // The face lies on top of a tile or card, and clicks have to reach the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Width and height are in the unit that customHundredths() returns, since the custom card passes
// its values here too.
void LabelFace::setSize(const QString& title, std::int64_t width, std::int64_t height) {
    title_ = title;
    // A size named in millimetres shows them once.
    millimetres_ = QString::fromStdString(millimetreText(width, height));
    if (millimetres_ == title) millimetres_.clear();
    // paintEvent() divides by both, so zero or less becomes 1. The millimetre text above is made
    // from the values as given.
    width_ = std::max<std::int64_t>(width, 1);
    height_ = std::max<std::int64_t>(height, 1);
    setAccessibleName(title_);
    setAccessibleDescription(millimetres_);
    update();
}

// Has room for one line of name and one of millimetres. shownName() takes this height as its
// measure for whether a second line fits.
QSize LabelFace::sizeHint() const {
    const int text = lineHeight(textStyleFont(TextStyle::callout, QFont::Medium)) +
                     lineHeight(textStyleFont(TextStyle::caption));
    return {120, drawingHeight + 8 + text + 8};
}

// Returns one or two lines, each shortened with an ellipsis where it is too wide. A tile's face
// has a fixed height equal to the hint, so its name stays on one line; the custom card's face
// stretches with the card and can show two.
QStringList LabelFace::shownName() const {
    const QFont font = textStyleFont(TextStyle::callout, QFont::Medium);
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(title_) <= width() || height() < sizeHint().height() + lineHeight(font))
        return {metrics.elidedText(title_, Qt::ElideRight, width())};
    // Where the face has the room below, a name too long for one line takes
    // two, broken between words.
    const QStringList words = title_.split(QLatin1Char(' '));
    QString first = words.front();
    qsizetype next = 1;
    // The first line takes words for as long as they fit, and the remainder goes to the second
    // whole. The first word is taken without a test, so one that is too wide alone is elided
    // below.
    while (next < words.size() && metrics.horizontalAdvance(first + QLatin1Char(' ') + words[next]) <= width())
        first += QLatin1Char(' ') + words[next++];
    const QString rest = QStringList(words.mid(next)).join(QLatin1Char(' '));
    // A single long word leaves nothing for a second line.
    if (rest.isEmpty()) return {metrics.elidedText(first, Qt::ElideRight, width())};
    return {metrics.elidedText(first, Qt::ElideRight, width()), metrics.elidedText(rest, Qt::ElideRight, width())};
}

void LabelFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont nameFont = textStyleFont(TextStyle::callout, QFont::Medium);
    const QFont mmFont = textStyleFont(TextStyle::caption);
    const QStringList name = shownName();
    // The drawing and its lines in the middle of the face.
    const int content = drawingHeight + 8 + int(name.size()) * lineHeight(nameFont) + lineHeight(mmFont);
    // At the hinted height with a one-line name the offset is 0: the hint is the content plus 8. A
    // taller face moves the content down by half of what is left, and a lower one must not push it
    // above the top edge. The millimetre line is counted even when it is empty, so drawings side
    // by side stay level.
    p.translate(0, std::max(0, (height() - content - 8) / 2));

    // The smaller factor wins, so the label keeps its proportions and fits 96 by 62. A label of
    // 400 x 200 gives min(0.24, 0.31) = 0.24 and is drawn 96 x 48; one of 400 x 600 gives about
    // 0.103 and is drawn about 41 x 62.
    const double scale = std::min(96.0 / static_cast<double>(width_), 62.0 / static_cast<double>(height_));
    const QSizeF label(static_cast<double>(width_) * scale, static_cast<double>(height_) * scale);
    const QRectF box(QPointF((width() - label.width()) / 2.0, (drawingHeight - label.height()) / 2.0), label);
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    // Drawn first, one pixel lower, so the white label covers all but its lower edge.
    p.fillPath(shape.translated(0, 1), QColor(0, 0, 0, 40)); // the shadow below the label
    p.fillPath(shape, Qt::white);
    p.setPen(QPen(QColor(128, 128, 128, 102), 1));
    p.drawPath(shape);

    // Each line in a box of its font's full height, the marks above
    // capitals and below the line within it.
    int top = drawingHeight + 8;
    p.setFont(nameFont);
    p.setPen(palette().color(QPalette::WindowText));
    for (const QString& line : name) {
        // The box starts below the room that inkRoom() reports above the text, while top advances
        // by lineHeight(), the same measure that sizeHint() adds up.
        p.drawText(QRect(0, top + inkRoom(nameFont).above, width(), QFontMetrics(nameFont).height()),
                   Qt::AlignHCenter | Qt::AlignVCenter, line);
        top += lineHeight(nameFont);
    }
    if (millimetres_.isEmpty()) return;
    p.setFont(mmFont);
    p.setPen(secondaryColour(palette()));
    p.drawText(QRect(0, top + inkRoom(mmFont).above, width(), QFontMetrics(mmFont).height()),
               Qt::AlignHCenter | Qt::AlignTop, millimetres_);
}

// The face is created without a parent; adding it to the layout makes the tile its owner. It gets
// its size before its millimetre text is read for the accessible description.
SizeTile::SizeTile(const QString& title, std::int64_t width, std::int64_t height, std::function<void()> action,
                   QWidget* parent)
    : SurfaceButton(12, tileInset, std::move(action), parent), face_(new LabelFace) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(face_);
    face_->setSize(title, width, height);
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(face_->millimetres());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The inset is added on both sides, so a face hint 120 wide makes a tile 140 wide.
QSize SizeTile::sizeHint() const {
    const QSize face = face_->sizeHint();
    return {face.width() + 2 * tileInset, face.height() + 2 * tileInset};
}

// Allows a tile to become much narrower than its hint, so three fit side by side on a narrow
// sheet; the face then elides the name. The height does not give way.
QSize SizeTile::minimumSizeHint() const { return {40, sizeHint().height()}; }

// Builds what does not depend on the printer: the empty grid, and the custom card with its units
// and fields. The tiles, and the card's place in the grid, come with refresh().
LabelStepView::LabelStepView(SetupAssistantController* controller, QWidget* parent)
    : SetupStepView(controller, parent) {
    setObjectName(QStringLiteral("labelStep"));
    QVBoxLayout* column = scrollingColumn(12);
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(12);
    grid_->setVerticalSpacing(12);
    // Equal stretch gives the three columns the same width, even in a last row that is not full.
    for (int c = 0; c < 3; ++c) {
        grid_->setColumnStretch(c, 1);
        grid_->setColumnMinimumWidth(c, 10);
    }
    column->addLayout(grid_);

    customCard_ = new CardSurface(12, tileInset);
    customCard_->setObjectName(QStringLiteral("customSizeCard"));
    customCard_->setAccessibleName(localised("Custom size"));
    customCard_->setFixedHeight(customCardHeight);
    // The card holds controls of its own and has no click action here, so eventFilter() picks up
    // the click that selects it.
    customCard_->installEventFilter(this);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    customFace_ = new LabelFace;
    customFace_->setObjectName(QStringLiteral("customSizeFace"));
    // The card's whole height, where a long name can take a second line.
    customFace_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    row->addWidget(customFace_, 1);

    customControls_ = new QWidget;
    customControls_->setObjectName(QStringLiteral("customSizeControls"));
    auto* controls = new QVBoxLayout(customControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    auto* units = new QHBoxLayout;
    units->setSpacing(6);
    mm_ = new TileChoice(QStringLiteral("ruler"), localised("mm"), true, true,
                         [this] { this->controller()->setCustomInches(false); });
    mm_->setObjectName(QStringLiteral("millimetresTile"));
    inches_ = new TileChoice(QStringLiteral("ruler"), localised("inches"), false, true,
                             [this] { this->controller()->setCustomInches(true); });
    inches_->setObjectName(QStringLiteral("inchesTile"));
    units->addWidget(mm_);
    units->addWidget(inches_);
    controls->addLayout(units);
    // The field and unit parameters are references to the member pointers, so each call also fills
    // in the members that refresh() uses later.
    auto addLength = [&](const QString& title, const QString& name, QLineEdit*& field, QLabel*& unit, bool width) {
        auto* block = new QVBoxLayout;
        block->setSpacing(4);
        auto* caption = new CaptionLabel(title);
        block->addWidget(caption);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        field = new QLineEdit;
        field->setObjectName(name);
        field->setAccessibleName(title);
        field->setAlignment(Qt::AlignRight);
        caption->setBuddy(field);
        // The commit handler outlives this lambda, so it takes the pointer and the flag by value.
        QLineEdit* f = field;
        // Lengths are passed on when the field commits, not with each key, since a half-typed
        // number would already be a different size.
        onFieldCommitted(field, this, [this, f, width] { commitLength(f, width); });
        line->addWidget(field, 1);
        unit = new QLabel;
        unit->setTextFormat(Qt::PlainText);
        setForeground(unit, ViewColour::secondary);
        line->addWidget(unit);
        block->addLayout(line);
        controls->addLayout(block);
    };
    addLength(localised("Width"), QStringLiteral("customWidthField"), widthField_, widthUnit_, true);
    addLength(localised("Height"), QStringLiteral("customHeightField"), heightField_, heightUnit_, false);
    controls->addStretch(1);
    row->addWidget(customControls_, 1);
    customCard_->setLayout(row);
    column->addStretch(1);
    follow();
}

// Sees the releases that reach the card itself, which include those on the face because it lets
// the mouse through. The event ends here, so the card does not handle it a second time.
bool LabelStepView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == customCard_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        controller()->setSizeID(QString::fromStdString(customSizeID));
        return true;
    }
    return SetupStepView::eventFilter(watched, event);
}

// Reads the number in the user's locale and converts it from the unit shown to the one stored,
// then hands it to the controller as width or height. Text that does not parse changes nothing
// there.
void LabelStepView::commitLength(QLineEdit* field, bool width) {
    bool ok = false;
    const double typed = QLocale().toDouble(field->text(), &ok);
    const State& s = controller()->state();
    if (ok) {
        const double mm = storedLength(typed, s.customInches);
        if (width)
            controller()->setCustomWidth(mm);
        else
            controller()->setCustomHeight(mm);
    }
    refresh(); // text that does not parse shows the value again
}

// Compares the ids the current make and model offer with those of the tiles on show, and replaces
// the tiles on a difference. A refresh that comes from a click or from typing therefore keeps the
// existing tiles and their focus.
void LabelStepView::rebuildTiles() {
    const State& s = controller()->state();
    const auto choices = sizeChoices(s.make, s.model);
    std::vector<std::string> ids;
    for (const auto& c : choices) ids.push_back(c.id);
    if (ids != shownIDs_) {
        qDeleteAll(tiles_);
        tiles_.clear();
        int index = 0;
        for (const auto& c : choices) {
            // The click handler takes the id by value, because the list of choices is local to
            // this call.
            const QString id = QString::fromStdString(c.id);
            auto* tile = new SizeTile(QString::fromStdString(c.name), c.width, c.height,
                                      [this, id] { controller()->setSizeID(id); });
            tile->setObjectName(QStringLiteral("sizeTile_%1").arg(index));
            // Filled row by row, three to a row: index 4 goes to row 1, column 1.
            grid_->addWidget(tile, index / 3, index % 3, Qt::AlignTop);
            tile->show();
            tiles_.append(tile);
            ++index;
        }
        // Also serves refresh(), which finds the size of a tile by the same index.
        shownIDs_ = ids;
    }
}

// The tiles come first, because the selection and the custom card's row both depend on how many
// there are.
void LabelStepView::refresh() {
    rebuildTiles();
    const State& s = controller()->state();
    for (qsizetype i = 0; i < tiles_.size(); ++i)
        tiles_[i]->setSelected(s.sizeID == shownIDs_[static_cast<std::size_t>(i)]);
    const bool custom = s.sizeID == customSizeID;
    // Worked out before the card is marked selected further down. After that the change could no
    // longer be told, and the scrolling would not happen.
    const bool becameCustom = custom && !customCard_->selected();
    // Row and width in the grid can both change, so the card is taken out and put in again.
    grid_->removeWidget(customCard_);
    // Adding 2 before dividing rounds up to the first free row: 6 tiles fill rows 0 and 1 and give
    // row 2, and 7 tiles give row 3. When chosen, the card spans two columns to make room for its
    // controls.
    grid_->addWidget(customCard_, static_cast<int>((tiles_.size() + 2) / 3), 0, 1, custom ? 2 : 1, Qt::AlignTop);
    customCard_->setSelected(custom);
    customFace_->setSize(localised("Custom size"), customHundredths(s.customWidth), customHundredths(s.customHeight));
    customControls_->setVisible(custom);
    // The grown card may lie below the visible part. This happens just when the choice changes to
    // custom, so later refreshes do not pull the view back while the user scrolls.
    if (becameCustom && scroll()) scroll()->ensureWidgetVisible(customCard_, 0, 8);
    mm_->setSelected(!s.customInches);
    inches_->setSelected(s.customInches);
    const QString unit = s.customInches ? localised("in") : localised("mm");
    widthUnit_->setText(unit);
    heightUnit_->setText(unit);
    const QLocale locale;
    // The field with the focus is left out, or a refresh would overwrite what is being typed. The
    // other one still follows a change of unit. The format gives up to 12 significant digits
    // without trailing zeros, so a length of 100 shows as "100".
    if (!widthField_->hasFocus())
        showFieldText(widthField_, locale.toString(shownLength(s.customWidth, s.customInches), 'g', 12));
    if (!heightField_->hasFocus())
        showFieldText(heightField_, locale.toString(shownLength(s.customHeight, s.customInches), 'g', 12));
}

} // namespace brevanto::utility
