#include "BrevantoPrintUtility/mainwindow/JobCardDelegate.h"

#include <QApplication>
#include <QHash>
#include <QListView>
#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>

#include <algorithm>
#include <array>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/TextRoom.h"
#include "BrevantoPrintUtility/mainwindow/JobListModel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/IconBadge.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/model/ShownText.h"

namespace brevanto::utility {

using State = server::JobRecord::State;

namespace {

constexpr int kColumnGap = JobCardDelegate::columnGap;
constexpr int kLeastSpace = 8;
constexpr int kLineGap = 3;
constexpr int kStateGap = 8;
constexpr int kButtonGap = 6;
// The characters the texts beside the state must leave room for (a name of
// a file with a date or a number in it, a printer and a time); on a card
// narrower than that the state goes under the name.
constexpr int kTellingCharacters = 28;

QFont smallButtonFont() { return textStyleFont(TextStyle::callout); }

const char* buttonObjectName(JobButton b) {
    switch (b) {
    case JobButton::tryNow: return "jobTryNowButton";
    case JobButton::retry: return "jobRetryButton";
    case JobButton::reprint: return "jobReprintButton";
    case JobButton::cancel: return "jobCancelButton";
    }
    return "jobCancelButton";
}

// The card's faces, made once: a layout asks for them many times.
struct CardFonts {
    QFont name = [] {
        QFont f = QApplication::font();
        f.setWeight(QFont::Medium);
        return f;
    }();
    QFont caption = textStyleFont(TextStyle::caption);
    QFont caption2 = textStyleFont(TextStyle::caption2);
    QFont capsule = textStyleFont(TextStyle::caption, QFont::Bold);
    QFontMetrics nameMetrics{name}, captionMetrics{caption}, caption2Metrics{caption2}, capsuleMetrics{capsule};
};

const CardFonts& cardFonts() {
    static const CardFonts fonts;
    return fonts;
}

QSize capsuleSize(const QString& title) {
    const QFontMetrics& fm = cardFonts().capsuleMetrics;
    return {fm.horizontalAdvance(title) + 16, fm.height() + 6};
}

// Lines of `text` wrapped at `width`, at most `maxLines`, the last one
// shortened (at `elide`) when more would follow.
QStringList wrapped(const QString& text, const QFont& font, int width, int maxLines,
                    Qt::TextElideMode elide = Qt::ElideRight) {
    QStringList out;
    if (width <= 0) return out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (out.size() == maxLines - 1) {
            // The last line allowed takes the rest, shortened.
            const QString rest = text.mid(line.textStart()).simplified();
            out << QFontMetrics(font).elidedText(rest, elide, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

} // namespace

// One line of the text column: its text, font and colour, and whether a
// warning symbol leads it; `gapAfter` separates it from the next.
struct JobCardDelegate::TextLine {
    QString text;
    QFont font;
    ViewColour colour;
    bool warning = false;
    int gapAfter = kLineGap;
};

// --- the buttons ----------------------------------------------------------------

JobCardButtons::JobCardButtons(Post post, QWidget* parent) : QWidget(parent), post_(std::move(post)) {
    setObjectName(QStringLiteral("jobCardButtons"));
    setAutoFillBackground(false);
    for (JobButton b : {JobButton::tryNow, JobButton::retry, JobButton::reprint, JobButton::cancel}) {
        auto* button = new QPushButton(localised(jobButtonTitle(b)));
        button->setObjectName(QString::fromLatin1(buttonObjectName(b)));
        button->setAccessibleName(button->text());
        button->setFont(smallButtonFont());
        button->setAutoDefault(false);
        if (b == JobButton::tryNow || b == JobButton::retry) {
            setProminent(button);
        }
        button->setParent(this);
        button->hide();
        all_.push_back(button);
        connect(button, &QPushButton::clicked, this, [this, b] {
            if (post_) post_(jobButtonCommand(b), jobID_);
        });
    }
}

QPushButton* JobCardButtons::button(JobButton which) const { return all_[std::size_t(which)]; }

void JobCardButtons::setRecord(const server::JobRecord& record) {
    jobID_ = record.id;
    const auto wanted = jobButtons(record);
    if (wanted == shown_) return;
    shown_ = wanted;
    for (std::size_t i = 0; i < all_.size(); ++i)
        all_[i]->setVisible(std::find(shown_.begin(), shown_.end(), JobButton(i)) != shown_.end());
    place();
}

void JobCardButtons::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void JobCardButtons::place() {
    const std::vector<QRect> places = placesFor(shown_, width());
    for (std::size_t i = 0; i < shown_.size(); ++i) button(shown_[i])->setGeometry(places[i]);
}

std::vector<QRect> JobCardButtons::placesFor(const std::vector<JobButton>& buttons, int width) {
    // Measured once per title on a button like the real ones.
    static QPushButton* probe = [] {
        auto* b = new QPushButton;
        b->setFont(smallButtonFont());
        b->ensurePolished();
        return b;
    }();
    static QHash<QString, QSize> sizes;
    // In rows, each as full as the width allows (a button wider than it
    // alone in its row).
    std::vector<std::vector<QSize>> rows;
    int rowWidth = 0;
    for (JobButton b : buttons) {
        const QString title = localised(jobButtonTitle(b));
        auto it = sizes.find(title);
        if (it == sizes.end()) {
            probe->setText(title);
            it = sizes.insert(title, probe->sizeHint());
        }
        if (rows.empty() || rowWidth + kButtonGap + it->width() > width) {
            rows.emplace_back();
            rowWidth = -kButtonGap;
        }
        rows.back().push_back(*it);
        rowWidth += kButtonGap + it->width();
    }
    // Each row at the trailing edge of the widest.
    const auto widthOf = [](const std::vector<QSize>& row) {
        int w = -kButtonGap;
        for (const QSize& s : row) w += kButtonGap + s.width();
        return w;
    };
    int widest = 0;
    for (const auto& row : rows) widest = std::max(widest, widthOf(row));
    std::vector<QRect> out;
    int y = 0;
    for (const auto& row : rows) {
        int x = widest - widthOf(row), height = 0;
        for (const QSize& s : row) {
            out.emplace_back(QPoint(x, y), s);
            x += s.width() + kButtonGap;
            height = std::max(height, s.height());
        }
        y += height + kButtonGap;
    }
    return out;
}

QSize JobCardButtons::sizeFor(const std::vector<JobButton>& buttons, int width) {
    QRect bounds;
    for (const QRect& r : placesFor(buttons, width)) bounds |= r;
    return bounds.size();
}

QSize JobCardButtons::sizeHint() const { return sizeFor(shown_); }

// --- the card -------------------------------------------------------------------

JobCardDelegate::JobCardDelegate(const JobListModel& model, JobCardButtons::Post post, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), post_(std::move(post)) {}

// One measured text: what it was measured from, at which width (a card's
// text column narrows when its state brings buttons) and in which form of
// the card, and what came of it.
template <class Result>
struct MeasuredText {
    QString source;
    int width = -1;
    bool stacked = false;
    Result result;

    template <class Make>
    const Result& of(const QString& text, int atWidth, bool inStacked, Make make) {
        if (width != atWidth || stacked != inStacked || source != text) {
            source = text;
            width = atWidth;
            stacked = inStacked;
            result = make(text);
        }
        return result;
    }
};

struct JobCardDelegate::Measured {
    MeasuredText<QStringList> name;
    MeasuredText<QStringList> submitted;
    MeasuredText<QStringList> reason;
    MeasuredText<QStringList> message;
    struct Issue {
        MeasuredText<QString> head;
        MeasuredText<QStringList> detail;
    };
    std::vector<Issue> issues;
};

std::vector<JobCardDelegate::TextLine> JobCardDelegate::textLines(const server::JobRecord& r, int width, bool stacked,
                                                                   Measured& m) const {
    std::vector<TextLine> lines;
    const CardFonts& fonts = cardFonts();
    const QFont& name = fonts.name;
    const QFont& caption = fonts.caption;
    const QFont& caption2 = fonts.caption2;
    const JobStateLook look = jobStateLook(r);
    // The name on one line, shortened in the middle, where it keeps its
    // start and its end (a date, a number, the file's type); on a stacked
    // card, which has little room across, on two.
    for (const QString& l : m.name.of(shownName(r.name), width, stacked, [&](const QString& t) {
             if (stacked && fonts.nameMetrics.horizontalAdvance(t) > width) return wrapped(t, name, width, 2, Qt::ElideMiddle);
             return QStringList{fonts.nameMetrics.elidedText(t, Qt::ElideMiddle, width)};
         }))
        lines.push_back({l, name, ViewColour::text});
    // One line each, shortened where the column is narrower than the text.
    const auto captionLine = [&](const QString& text) {
        return QStringList{fonts.captionMetrics.elidedText(text, Qt::ElideRight, width)};
    };
    // The printer and the time; on a stacked card that has no room for both
    // on a line, each on its own, the time wrapped rather than cut off.
    const QString printer = shownName(r.printerName);
    const QString submitted = jobSubmittedText(r);
    for (const QString& l : m.submitted.of(printer + QStringLiteral(" · ") + submitted, width, stacked, [&](const QString& t) {
             if (!stacked || fonts.captionMetrics.horizontalAdvance(t) <= width) return captionLine(t);
             return captionLine(printer) + wrapped(submitted, caption, width, 2);
         }))
        lines.push_back({l, caption, ViewColour::secondary});
    if (auto reason = jobReasonText(r.reason))
        for (const QString& l : m.reason.of(localised(*reason), width, stacked, [&](const QString& t) {
                 return stacked ? wrapped(t, caption, width, 3) : captionLine(t);
             }))
            lines.push_back({l, caption, look.colour});
    if (!r.message.empty() && r.state != State::completed)
        for (const QString& l : m.message.of(jobMessageText(r.message), width, stacked,
                                             [&](const QString& t) { return wrapped(t, caption2, width, 2); }))
            lines.push_back({l, caption2, ViewColour::secondary});
    if (r.actionIssues) {
        const int symbol = fonts.captionMetrics.height();
        m.issues.resize(r.actionIssues->size());
        for (std::size_t i = 0; i < r.actionIssues->size(); ++i) {
            const ActionIssueParts issue = actionIssueParts((*r.actionIssues)[i]);
            Measured::Issue& measured = m.issues[i];
            TextLine head{measured.head.of(localised(actionIssueHeadline(issue.kind), shownName(issue.name).toStdString()), width,
                                           stacked,
                                           [&](const QString& t) {
                                               return fonts.captionMetrics.elidedText(t, Qt::ElideRight,
                                                                                      width - symbol - 4);
                                           }),
                          caption, ViewColour::orange, true};
            if (!issue.detail.empty()) head.gapAfter = 1;
            lines.push_back(head);
            if (!issue.detail.empty())
                for (const QString& l :
                     measured.detail.of(jobMessageText(issue.detail, ServerTextSource::actionIssue), width, stacked,
                                        [&](const QString& t) { return wrapped(t, caption2, width, 3); }))
                    lines.push_back({l, caption2, ViewColour::secondary});
        }
    }
    // Lines of one text stand closer than the texts do.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].font == lines[i + 1].font && lines[i].colour == lines[i + 1].colour && !lines[i + 1].warning &&
            (lines[i].font == caption2 || stacked))
            lines[i].gapAfter = 0;
    lines.back().gapAfter = 0;
    return lines;
}

int JobCardDelegate::widestCapsule() const {
    if (widestCapsule_ < 0) {
        widestCapsule_ = 0;
        for (State state : {State::printing, State::waiting, State::held, State::completed, State::failed, State::cancelled}) {
            server::JobRecord r;
            r.state = state;
            widestCapsule_ = std::max(widestCapsule_, capsuleSizeOf(jobStateLook(r)).width());
        }
    }
    return widestCapsule_;
}

QSize JobCardDelegate::capsuleSizeOf(const JobStateLook& look) const {
    auto it = capsuleSizes_.find(look.title);
    if (it == capsuleSizes_.end()) it = capsuleSizes_.emplace(look.title, capsuleSize(localised(look.title))).first;
    return it->second;
}

const QPixmap& JobCardDelegate::surfaceOf(const QSize& size, const QPalette& palette, qreal ratio) const {
    const auto key = std::make_tuple(size.width(), size.height(), accentColour(palette).rgba(),
                                     secondaryColour(palette).rgba(), ratio);
    auto it = surfaces_.find(key);
    if (it != surfaces_.end()) return it->second;
    if (surfaces_.size() > 64) surfaces_.clear();
    QPixmap surface(size * ratio);
    surface.setDevicePixelRatio(ratio);
    surface.fill(Qt::transparent);
    QPainter painter(&surface);
    paintCardSurface(painter, QRectF(QPointF(0, 0), QSizeF(size)), palette, 0, 12);
    painter.end();
    return surfaces_.emplace(key, std::move(surface)).first->second;
}

QSize JobCardDelegate::buttonsSizeOf(const std::vector<JobButton>& buttons) const {
    auto it = buttonSizes_.find(buttons);
    if (it == buttonSizes_.end()) it = buttonSizes_.emplace(buttons, JobCardButtons::sizeFor(buttons)).first;
    return it->second;
}

struct JobCardDelegate::Layout {
    Geometry geometry;
    std::vector<TextLine> lines;
};

// What the delegate keeps of one job: at each of the last two widths the
// view asked for (size hints and painting may differ), the layout of the
// revision it was made for, and the measured texts, which outlive revisions.
struct JobCardDelegate::RowCache {
    struct AtWidth {
        int width = -1;
        quint64 revision = 0;
        Layout layout;
        Measured measured;
    };
    std::array<AtWidth, 2> widths;
    std::size_t next = 0;
};

const JobCardDelegate::Layout& JobCardDelegate::layoutFor(int row, int width) const {
    const server::JobRecord& record = model_.record(row);
    auto it = rows_.find(record.id);
    if (it == rows_.end()) {
        // What jobs long gone left behind is forgotten now and then.
        if (rows_.size() > 2 * std::size_t(model_.rowCount()) + 64) rows_.clear();
        it = rows_.emplace(record.id, std::make_unique<RowCache>()).first;
    }
    RowCache& cache = *it->second;
    RowCache::AtWidth* slot = nullptr;
    for (auto& w : cache.widths)
        if (w.width == width) slot = &w;
    if (!slot) {
        slot = &cache.widths[cache.next];
        cache.next = (cache.next + 1) % cache.widths.size();
        *slot = RowCache::AtWidth{};
        slot->width = width;
    }
    // A revision is never reused, so a hit needs no compare.
    const quint64 revision = model_.revision(row);
    if (slot->revision != revision) {
        slot->layout.geometry = computeGeometry(record, width, slot->measured, slot->layout.lines);
        slot->revision = revision;
    }
    return slot->layout;
}

JobCardDelegate::~JobCardDelegate() = default;

JobCardDelegate::Geometry JobCardDelegate::placed(Geometry g, const QPoint& at) {
    for (QRect* rect : {&g.card, &g.badge, &g.text, &g.capsule})
        rect->translate(at);
    if (!g.buttons.isEmpty()) g.buttons.translate(at);
    for (QRect& line : g.lines) line.translate(at);
    return g;
}

JobCardDelegate::Geometry JobCardDelegate::geometry(int row, const QRect& cell) const {
    return placed(layoutFor(row, cell.width()).geometry, cell.topLeft());
}

QStringList JobCardDelegate::lines(int row, int width) const {
    QStringList out;
    for (const TextLine& line : layoutFor(row, width).lines) out << line.text;
    return out;
}

JobCardDelegate::Geometry JobCardDelegate::computeGeometry(const server::JobRecord& r, int width, Measured& measured,
                                                           std::vector<TextLine>& lines) const {
    const QRect cell(0, 0, width, 0);
    Geometry g;
    const QSize capsule = capsuleSizeOf(jobStateLook(r));
    QSize buttons = buttonsSizeOf(jobButtons(r));
    const int left = cell.left() + inset;
    const int right = cell.right() - inset;
    g.badge = QRect(left, cell.top() + inset, badgeSize, badgeSize);
    const int textLeft = g.badge.right() + 1 + kColumnGap;
    // The buttons stand under the state, beside the texts; on a narrow card
    // (a small screen, a large scale, long button titles) that would leave the
    // texts less than half their room, and the buttons go under the texts.
    // Narrower still, the state beside them would leave the name a few
    // letters: it goes under the name, and the texts take the card's width.
    // Whether it does is the same for every card of a list: that of the
    // state with the longest title decides.
    const int besideCapsule = right - capsule.width() - kLeastSpace - textLeft;
    const bool stacked =
        right - widestCapsule() - kLeastSpace - textLeft < kTellingCharacters * cardFonts().nameMetrics.averageCharWidth();
    const bool buttonsBelow =
        !buttons.isEmpty() &&
        (stacked || right - std::max(capsule.width(), buttons.width()) - kLeastSpace - textLeft < besideCapsule / 2);
    // Under the texts, in as many rows as the card's width takes.
    if (buttonsBelow && buttons.width() > right + 1 - left) buttons = JobCardButtons::sizeFor(jobButtons(r), right + 1 - left);
    const int stateWidth = buttonsBelow ? capsule.width() : std::max(capsule.width(), buttons.width());
    const int stateHeight =
        stacked ? 0 : capsule.height() + (buttons.isEmpty() || buttonsBelow ? 0 : kStateGap + buttons.height());
    const int textWidth = stacked ? std::max(1, right + 1 - textLeft) : std::max(40, right - stateWidth - kLeastSpace - textLeft);
    lines = textLines(r, textWidth, stacked, measured);
    // Line by line; on a stacked card the state after the name's lines.
    const int nameLines = int(std::count_if(lines.begin(), lines.end(),
                                            [](const TextLine& l) { return l.font == cardFonts().name; }));
    int y = cell.top() + inset;
    g.capsule = QRect(right - capsule.width() + 1, cell.top() + inset, capsule.width(), capsule.height());
    for (int i = 0; i < int(lines.size()); ++i) {
        const TextLine& line = lines[std::size_t(i)];
        g.lines.emplace_back(textLeft, y, textWidth, lineHeight(line.font));
        y += lineHeight(line.font) + line.gapAfter;
        if (stacked && i == nameLines - 1) {
            y += kLineGap;
            g.capsule = QRect(textLeft, y, std::min(capsule.width(), textWidth), capsule.height());
            y += capsule.height() + kLineGap + (i + 1 < int(lines.size()) ? 0 : -kLineGap);
        }
    }
    const int textHeight = y - (cell.top() + inset);
    g.text = QRect(textLeft, cell.top() + inset, textWidth, textHeight);
    const int above = std::max({badgeSize, textHeight, stateHeight});
    if (buttonsBelow)
        g.buttons = QRect(right - buttons.width() + 1, cell.top() + inset + above + kStateGap, buttons.width(),
                          buttons.height());
    else if (!buttons.isEmpty())
        g.buttons = QRect(right - buttons.width() + 1, g.capsule.bottom() + 1 + kStateGap, buttons.width(),
                          buttons.height());
    g.height = inset * 2 + above + (buttonsBelow ? kStateGap + buttons.height() : 0);
    g.card = QRect(cell.left(), cell.top(), cell.width(), g.height);
    return g;
}

QSize JobCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= model_.rowCount()) return {};
    // The width the card is drawn at: the list's, less its spacing.
    int width = option.rect.width();
    if (auto* list = qobject_cast<const QListView*>(option.widget))
        width = list->viewport()->width() - 2 * list->spacing();
    // The card takes the width it is given: it sets itself out for it.
    width = std::max(width, leastWidth());
    return {width, layoutFor(index.row(), width).geometry.height};
}

void JobCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= model_.rowCount()) return;
    const auto& r = model_.record(index.row());
    const Layout& layout = layoutFor(index.row(), option.rect.width());
    const Geometry g = placed(layout.geometry, option.rect.topLeft());
    const QPalette& palette = option.palette;
    const JobStateLook look = jobStateLook(r);
    const QColor stateColour = ViewColour(look.colour).resolve(palette);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const qreal ratio = painter->device()->devicePixelRatioF();
    painter->drawPixmap(g.card.topLeft(), surfaceOf(g.card.size(), palette, ratio));
    // The card the keyboard is on, ringed as a focused tile is.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(withOpacity(accentColour(palette), 0.5), 2));
        painter->drawRoundedRect(QRectF(g.card).adjusted(1, 1, -1, -1), 12, 12);
        painter->setPen(Qt::NoPen);
    }

    // The badge, as IconBadge draws it (not filled).
    QPainterPath square;
    square.addRoundedRect(QRectF(g.badge), IconBadge::cornerRadius(badgeSize), IconBadge::cornerRadius(badgeSize));
    painter->fillPath(square, withOpacity(stateColour, 0.14));
    const qreal glyph = IconBadge::symbolSize(badgeSize);
    const QPixmap symbol = symbolPixmap(QString::fromLatin1(look.symbol.data(), qsizetype(look.symbol.size())), glyph,
                                        stateColour, ratio);
    if (!symbol.isNull())
        painter->drawPixmap(QPointF(g.badge.center().x() + 0.5 - glyph / 2, g.badge.center().y() + 0.5 - glyph / 2),
                            symbol);

    // The text column; every text is drawn as plain text.
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const TextLine& line = layout.lines[i];
        const QRect& at = g.lines[i];
        const QFontMetrics fm(line.font);
        const int y = at.top() + inkRoom(line.font).above;
        int x = at.left();
        const QColor colour = ViewColour(line.colour).resolveText(palette);
        if (line.warning) {
            const int side = fm.height();
            const QPixmap warn =
                symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), side * 0.85, colour, ratio);
            if (!warn.isNull()) painter->drawPixmap(QPointF(x, y + side * 0.075), warn);
            x += side + 4;
        }
        painter->setFont(line.font);
        painter->setPen(colour);
        painter->drawText(QRect(x, y, at.right() - x + 1, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line.text);
    }

    // The state capsule.
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(stateColour, 0.15));
    painter->drawRoundedRect(QRectF(g.capsule), g.capsule.height() / 2.0, g.capsule.height() / 2.0);
    painter->setFont(cardFonts().capsule);
    painter->setPen(readableOn(stateColour, {composited(withOpacity(stateColour, 0.15), textSurfaces(palette)[2])}, palette));
    painter->drawText(g.capsule, Qt::AlignCenter, localised(look.title));
    painter->restore();
}

QWidget* JobCardDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    return new JobCardButtons(post_, parent);
}

void JobCardDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* buttons = qobject_cast<JobCardButtons*>(editor); buttons && index.row() < model_.rowCount())
        buttons->setRecord(model_.record(index.row()));
}

void JobCardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    if (index.row() >= model_.rowCount()) return;
    // The room the card leaves has the size of its record's buttons; the
    // editor may not know its record yet (the view places a new editor
    // before it hands it the record).
    editor->setGeometry(geometry(index.row(), option.rect).buttons);
}

} // namespace brevanto::utility
