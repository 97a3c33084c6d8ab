#include "BrevantoPrintUtility/mainwindow/JobsView.h"

#include <algorithm>
#include <vector>

#include <QBoxLayout>
#include <QEvent>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/JobCardDelegate.h"
#include "BrevantoPrintUtility/mainwindow/JobListAccessibility.h"
#include "BrevantoPrintUtility/mainwindow/JobListModel.h"
#include "BrevantoPrintUtility/mainwindow/JobPresentation.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardSurface.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ElidedLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/IconBadge.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/model/UtilityLog.h"
#include "BrevantoPrintUtility/services/health/ServerHealth.h"

namespace brevanto::utility {

namespace {

struct TileSpec {
    const char* objectName;
    const char* label;
    const char* symbol;
    ViewColour::Kind colour;
};
constexpr TileSpec kTiles[3] = {
    {"printingTile", "Printing", "printer.fill", ViewColour::blue},
    {"waitingTile", "Waiting", "clock.fill", ViewColour::orange},
    {"failedTile", "Failed", "exclamationmark.triangle.fill", ViewColour::red},
};

// The list of cards, telling the page whenever its rows may have moved on
// screen: after each layout, a resize and a scroll.
class CardList final : public QListView {
public:
    std::function<void()> rowsMoved;
    // Lays the rows out now if a change is waiting for it.
    void layOutNow() { executeDelayedItemsLayout(); }

protected:
    void updateGeometries() override {
        QListView::updateGeometries();
        if (rowsMoved) rowsMoved();
    }
    void scrollContentsBy(int dx, int dy) override {
        QListView::scrollContentsBy(dx, dy);
        if (rowsMoved) rowsMoved();
    }
};

// The count tiles above the list, laid out so that no title is shortened:
// side by side with their badges where the width allows, without the
// badges where only that fits (the colour and the title still tell them
// apart), and beyond that in as many rows as it takes.
class TileRow final : public QWidget {
public:
    static constexpr int gap = 12;

    TileRow() {
        setObjectName(QStringLiteral("jobTiles"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void addTile(QWidget* tile, QWidget* badge) {
        tile->setParent(this);
        tiles_.push_back({tile, badge});
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int rows = arrangement(width).rows;
        return rows * tileHeight() + (rows - 1) * gap;
    }
    // The tiles share the width equally: the widest decides.
    QSize sizeHint() const override {
        int widest = 0;
        for (const Tile& t : tiles_) widest = std::max(widest, withBadge(t));
        const int n = int(tiles_.size());
        return {std::max(n * (widest + gap) - gap, 0), tileHeight()};
    }
    QSize minimumSizeHint() const override {
        int width = 0;
        for (const Tile& t : tiles_) width = std::max(width, withoutBadge(t));
        return {width, heightForWidth(width)};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
    bool event(QEvent* event) override {
        // A tile's text changed its size: the row may need another
        // arrangement.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }

private:
    struct Tile {
        QWidget* tile;
        QWidget* badge;
    };
    struct Arrangement {
        bool badges = true;
        int columns = 1;
        int rows = 1;
    };

    static int badgeRoom(const Tile& t) {
        return t.badge->sizeHint().width() + std::max(0, t.tile->layout()->spacing());
    }
    static int withoutBadge(const Tile& t) {
        return t.tile->sizeHint().width() - (t.badge->isVisibleTo(t.tile) ? badgeRoom(t) : 0);
    }
    static int withBadge(const Tile& t) { return withoutBadge(t) + badgeRoom(t); }
    int tileHeight() const {
        int height = 0;
        for (const Tile& t : tiles_) height = std::max(height, t.tile->sizeHint().height());
        return height;
    }

    Arrangement arrangement(int width) const {
        const int n = int(tiles_.size());
        if (n == 0) return {true, 1, 0};
        if (sizeHint().width() <= width) return {true, n, 1};
        int widest = 0;
        for (const Tile& t : tiles_) widest = std::max(widest, withoutBadge(t));
        const int columns = std::clamp((width + gap) / (widest + gap), 1, n);
        return {false, columns, (n + columns - 1) / columns};
    }

    void place() {
        if (tiles_.empty()) return;
        const Arrangement a = arrangement(width());
        for (const Tile& t : tiles_)
            if (t.badge->isVisibleTo(t.tile) != a.badges) t.badge->setVisible(a.badges);
        const int cell = (width() - (a.columns - 1) * gap) / a.columns;
        const int height = tileHeight();
        for (int i = 0; i < int(tiles_.size()); ++i)
            tiles_[std::size_t(i)].tile->setGeometry((i % a.columns) * (cell + gap), (i / a.columns) * (height + gap),
                                                     cell, height);
    }

    std::vector<Tile> tiles_;
};

} // namespace

bool JobsView::postToSharedStore(server::JobHistoryStore::Command command, const std::string& jobID) {
    if (!isSafeMarkerID(jobID)) {
        std::string shown;
        for (char c : jobID) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        utilityLog("[Jobs] Not posting \"" + std::string(server::toRaw(command)) + "\" for the job id \"" + shown +
                   "\": it cannot name a marker file");
        return false;
    }
    auto posted = server::JobHistoryStore::shared().postCommand(command, jobID);
    if (!posted) utilityLog("[Jobs] Couldn't post \"" + std::string(server::toRaw(command)) + "\": " + posted.error().message);
    return posted.has_value();
}

JobsView::JobsView(ServerHealth& health, Environment environment, QWidget* parent)
    : QWidget(parent), health_(health), env_(std::move(environment)), model_(new JobListModel(this)),
      clear_(new QPushButton(localised("Clear Finished"))),
      commandNotice_(new QLabel(localised("Couldn’t write the request for the server, so it was not sent."))),
      body_(new QStackedWidget), listPage_(new QWidget),
      emptyCard_(new CardSurface(12, 20)), list_(new CardList) {
    setObjectName(QStringLiteral("jobsView"));
    setWindowTitle(localised("Jobs"));
    if (!env_.postCommand) env_.postCommand = &JobsView::postToSharedStore;
    delegate_ = new JobCardDelegate(
        *model_,
        [this](server::JobHistoryStore::Command command, const std::string& jobID) {
            commandNotice_->setVisible(!env_.postCommand(command, jobID));
        },
        this);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 24, 24, 24);
    page->setSpacing(16);
    // Its least width is its own (see minimumSizeHint), not that of the
    // heading's row as it stands.
    page->setSizeConstraint(QLayout::SetNoConstraint);

    headerRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
    header_ = new PanelHeader(QStringLiteral("list.bullet.rectangle"), localised("Jobs"),
                              localised("Jobs sent to your printers appear here, with the reason if one fails."));
    header_->setObjectName(QStringLiteral("jobsHeader"));
    headerRow_->addWidget(header_, 1, Qt::AlignTop);
    clear_->setObjectName(QStringLiteral("clearFinishedButton"));
    clear_->setAccessibleName(clear_->text());
    clear_->setFlat(true);
    headerRow_->addWidget(clear_, 0, Qt::AlignTop);
    page->addLayout(headerRow_);
    commandNotice_->setObjectName(QStringLiteral("commandNotice"));
    commandNotice_->setAccessibleName(commandNotice_->text());
    commandNotice_->setWordWrap(true);
    setForeground(commandNotice_, ViewColour::red);
    commandNotice_->hide();
    page->addWidget(commandNotice_);

    // The tiles and the list, or the empty card.
    auto* listColumn = new QVBoxLayout(listPage_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(16);
    auto* tiles = new TileRow;
    for (int i = 0; i < 3; ++i) {
        const TileSpec& spec = kTiles[i];
        auto* tile = new CardSurface(12, 10);
        tile->setObjectName(QString::fromLatin1(spec.objectName));
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* badge = new IconBadge(QString::fromLatin1(spec.symbol), 34, spec.colour, false);
        row->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        counts_[i] = new QLabel(QStringLiteral("0"));
        counts_[i]->setObjectName(tile->objectName() + QStringLiteral("Count"));
        counts_[i]->setFont(withMonospacedDigits(textStyleFont(TextStyle::title3, QFont::Bold)));
        // Whole: the row gives each tile the room for it.
        auto* label = new ElidedLabel(localised(spec.label));
        label->setObjectName(tile->objectName() + QStringLiteral("Title"));
        label->setFont(textStyleFont(TextStyle::caption));
        setForeground(label, ViewColour::secondary);
        texts->addWidget(counts_[i]);
        texts->addWidget(label);
        row->addLayout(texts);
        row->addStretch(1);
        tile->setLayout(row);
        tile->setAccessibleName(label->text());
        tiles->addTile(tile, badge);
    }
    listColumn->addWidget(tiles);

    // Before anything asks for the list's accessible interface (a change of
    // its name does).
    exposeCardButtons(list_);
    list_->setObjectName(QStringLiteral("jobList"));
    list_->setAccessibleName(localised("Jobs"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::StrongFocus);
    announceCurrentCard(list_);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    list_->setSpacing(5); // 10 between cards
    // However narrow the page, a card keeps room for some fourteen letters
    // of text beside its badge.
    list_->setMinimumWidth(JobCardDelegate::leastWidth() + 14 * list_->fontMetrics().averageCharWidth() +
                           2 * list_->spacing() + list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // The cards stand on the page's own background; only this one role is
    // the list's, so a new palette still reaches the cards' texts.
    QPalette clear = list_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    list_->setPalette(clear);
    list_->viewport()->setAutoFillBackground(false);
    listColumn->addWidget(list_, 1);
    // A card's texts are drawn, not labels: its menu copies them (an action
    // issue's detail included) for the user to paste elsewhere.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = list_->indexAt(at);
        if (!index.isValid()) return;
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* copy = menu->addAction(localised("Copy"));
        copy->setObjectName(QStringLiteral("copyJobAction"));
        const QString text = index.data(Qt::AccessibleTextRole).toString();
        connect(copy, &QAction::triggered, this, [text] { QGuiApplication::clipboard()->setText(text); });
        menu->popup(list_->viewport()->mapToGlobal(at));
    });

    emptyCard_->setObjectName(QStringLiteral("noJobsCard"));
    emptyCard_->setMinimumHeight(220);
    auto* empty = new QVBoxLayout;
    empty->setSpacing(10);
    empty->addStretch(1);
    empty->addWidget(new SymbolLabel(QStringLiteral("tray"), 34, ViewColour::secondary), 0, Qt::AlignHCenter);
    auto* noJobs = new QLabel(localised("No Jobs Yet"));
    noJobs->setObjectName(QStringLiteral("noJobsLabel"));
    noJobs->setFont(textStyleFont(TextStyle::headline));
    noJobs->setAccessibleName(noJobs->text());
    empty->addWidget(noJobs, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    emptyCard_->setLayout(empty);
    auto* emptyPage = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->addWidget(emptyCard_);
    emptyColumn->addStretch(1);

    body_->addWidget(listPage_);
    body_->addWidget(emptyPage);
    page->addWidget(body_, 1);

    // The buttons are real widgets, kept open only on the cards in view (and
    // a row beyond at each end): 200 cards' worth would be placed again on
    // every layout.
    static_cast<CardList*>(list_)->rowsMoved = [this] { syncEditors(); };
    connect(model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& a, const QModelIndex& b) {
        for (int row = a.row(); row <= b.row(); ++row) Q_EMIT delegate_->sizeHintChanged(model_->index(row));
    });
    connect(clear_, &QPushButton::clicked, this, &JobsView::clearFinished);
    connect(&health_, &ServerHealth::recordsChanged, this, &JobsView::refresh);
    refresh();
}

void JobsView::refresh() {
    const auto& records = health_.records();
    model_->setRecords(records);
    // The cards stand where they belong, and have their buttons, once the
    // records are shown (a hidden list lays out when it is shown).
    if (list_->isVisible()) static_cast<CardList*>(list_)->layOutNow();
    const JobStateCounts counts = jobStateCounts(records);
    const int values[3] = {counts.printing, counts.waiting, counts.failed};
    for (int i = 0; i < 3; ++i) {
        const QString text = QLocale().toString(values[i]);
        if (counts_[i]->text() != text) counts_[i]->setText(text);
        counts_[i]->setAccessibleName(text);
    }
    clear_->setEnabled(hasFinishedJobs(records));
    body_->setCurrentIndex(records.empty() ? 1 : 0);
}

std::pair<int, int> JobsView::rowsInView() const {
    const QRect area = list_->viewport()->rect();
    if (model_->rowCount() == 0 || area.isEmpty()) return {0, -1};
    // The row under a point near the edge, stepping over the gap between cards.
    const auto rowNear = [&](int y, int step) {
        for (int i = 0; i < 4 * list_->spacing() + 2 && y >= area.top() && y <= area.bottom(); ++i, y += step)
            if (const QModelIndex index = list_->indexAt(QPoint(area.center().x(), y)); index.isValid())
                return index.row();
        return -1;
    };
    const int first = rowNear(area.top(), 1);
    const int last = rowNear(area.bottom(), -1);
    if (first < 0 && last < 0) return {0, -1};
    return {std::max(0, (first < 0 ? last : first) - 1),
            std::min(model_->rowCount() - 1, (last < 0 ? model_->rowCount() - 1 : last) + 1)};
}

void JobsView::syncEditors() {
    if (syncing_) return;
    syncing_ = true;
    const auto [first, last] = rowsInView();
    // Closing an editor lets the view lay out again, which asks once more.
    std::vector<QPersistentModelIndex> keep;
    for (const QPersistentModelIndex& index : openEditors_) {
        if (!index.isValid()) continue;
        const int row = index.row();
        if (row >= first && row <= last && !jobButtons(model_->record(row)).empty()) keep.push_back(index);
        else list_->closePersistentEditor(index);
    }
    openEditors_ = std::move(keep);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model_->index(row);
        if (jobButtons(model_->record(row)).empty() || list_->isPersistentEditorOpen(index)) continue;
        list_->openPersistentEditor(index);
        openEditors_.emplace_back(index);
    }
    syncing_ = false;
}

QString JobsView::tileCount(const QString& tileName) const {
    for (int i = 0; i < 3; ++i)
        if (tileName == QLatin1String(kTiles[i].objectName)) return counts_[i]->text();
    return {};
}

bool JobsView::showsEmptyCard() const { return body_->currentIndex() == 1; }

void JobsView::clearFinished() {
    if (env_.clearFinished) env_.clearFinished();
    else if (server::JobHistoryStore::shared().clearFinishedIfReadable() ==
             server::JobHistoryStore::ClearOutcome::unreadable)
        utilityLog("[Jobs] history.json cannot be read; Clear Finished left it as it is");
    health_.poll();
}

int JobsView::headerLeastWidth() const {
    // The badge, and beside it room for the title and a few words of the
    // subtitle on each line.
    const int words = header_->badge()->sizeHint().width() + header_->layout()->spacing() +
                      16 * header_->subtitleLabel()->fontMetrics().averageCharWidth();
    return std::max(header_->minimumSizeHint().width(), words);
}

void JobsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // "Clear Finished" beside the heading while that leaves the heading its
    // room, else under it at the trailing edge: a narrow page keeps its title
    // whole and its subtitle on a few lines.
    const int room = layout()->contentsRect().width();
    const bool beside = room - clear_->sizeHint().width() - headerRow_->spacing() >= headerLeastWidth();
    const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // A page too short for the heading's subtitle (a small screen at a large
    // scale) leaves it out, which tells what the cards show anyway: the list
    // keeps room for its cards. The button beside the title alone stands
    // level with it.
    const bool tall = height() >= 26 * fontMetrics().lineSpacing();
    const Qt::Alignment at = !beside ? Qt::AlignTop | Qt::AlignTrailing : tall ? Qt::AlignTop : Qt::AlignVCenter;
    if (headerRow_->direction() == direction && header_->subtitleLabel()->isVisibleTo(header_) == tall &&
        headerRow_->itemAt(1)->alignment() == at)
        return;
    headerRow_->setDirection(direction);
    headerRow_->setAlignment(clear_, at);
    header_->subtitleLabel()->setVisible(tall);
}

QSize JobsView::minimumSizeHint() const {
    // As narrow as the page can be with "Clear Finished" under the heading,
    // whichever way it stands now.
    const QMargins margins = layout()->contentsMargins();
    const int across = std::max({header_->minimumSizeHint().width(), clear_->sizeHint().width(),
                                 body_->minimumSizeHint().width(), commandNotice_->minimumSizeHint().width()});
    return {across + margins.left() + margins.right(), QWidget::minimumSizeHint().height()};
}

void JobsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    health_.poll();
}

} // namespace brevanto::utility
