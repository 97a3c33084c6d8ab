/*
 * Builds the main window's content, a printer list beside a detail pane or a welcome panel when
 * there are no printers, and keeps it in step with the model, the controller and the availability
 * checks. Selections and buttons go to the controller, whose change signals come back to update
 * the list, the pane, the switch prompt and the setup sheet. The devices of the listed rows are
 * mirrored in a vector, index for row, so that network checks can be added and removed by
 * difference. That mirror is kept between show and hide; the services start once, when the list
 * face is first visible.
 */
#include "BrevantoPrintUtility/mainwindow/ContentView.h"

#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <iterator>
#include <utility>

#include "BrevantoPrintUtility/mainwindow/pieces/Divider.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/ScreenFit.h"
#include "BrevantoPrintUtility/app/SettingsRouter.h"
#include "BrevantoPrintUtility/app/UtilityRouter.h"
#include "BrevantoPrintUtility/mainwindow/JobsView.h"
#include "BrevantoPrintUtility/mainwindow/PrinterListModel.h"
#include "BrevantoPrintUtility/mainwindow/PrinterRowDelegate.h"
#include "BrevantoPrintUtility/mainwindow/ServerBanner.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardSurface.h"
#include "BrevantoPrintUtility/mainwindow/pieces/IconBadge.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ListBarButton.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PlainLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/services/devices/PrinterAvailability.h"
#include "BrevantoPrintUtility/services/health/ServerHealth.h"

namespace brevanto::utility {

namespace {

// Below 640 px across (1024 × 700 at 200 %) the sidebar keeps to a fifth of
// the window, so that the page beside it has the room for its fields; at
// ordinary widths it keeps the width it was given or dragged to.
class SidebarShare : public QObject {
public:
    // The splitter is the parent, so this object and its event filter last as long as the splitter
    // and nobody has to keep the pointer.
    SidebarShare(QSplitter* split, QWidget* sidebar) : QObject(split), split_(split), sidebar_(sidebar) {
        split->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == split_ && event->type() == QEvent::Resize) {
            constexpr int narrowBelow = 640;
            const int width = split_->width();
            // At 512 px across the cap is 512 / 5 = 102, or the sidebar's minimum hint where that
            // is larger. From 640 px on QWIDGETSIZE_MAX takes the cap away again.
            const int most = width < narrowBelow ? std::max(sidebar_->minimumSizeHint().width(), width / 5) : QWIDGETSIZE_MAX;
            // At ordinary widths the cap stays the same from one resize to the next, so dragging
            // the window's edge there queues nothing.
            if (sidebar_->maximumWidth() != most) {
                sidebar_->setMaximumWidth(most);
                // Once the splitter has shared out its new width: the page
                // takes what the sidebar no longer may.
                QMetaObject::invokeMethod(this, [this] { giveBackRoom(); }, Qt::QueuedConnection);
            }
        }
        // The base class returns false, so the splitter still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    // Moves the sidebar's surplus to the page and keeps the sum. With a cap of 102, sizes of 240
    // and 272 become 102 and 410, since the surplus of 138 goes across.
    void giveBackRoom() {
        QList<int> sizes = split_->sizes();
        // The size check guards the two indexes below; a sidebar already within its cap is left at
        // the width it has.
        if (sizes.size() != 2 || sizes[0] <= sidebar_->maximumWidth()) return;
        sizes[1] += sizes[0] - sidebar_->maximumWidth();
        sizes[0] = sidebar_->maximumWidth();
        split_->setSizes(sizes);
    }

private:
    QSplitter* split_;
    QWidget* sidebar_;
};

} // namespace

// Members are initialised in the order the class declares them, not the order written here. env_
// has to come first, because `environment` is moved into it and the others read env_;
// ownAvailability_ has to precede availability_, which refers to the object it owns when the
// environment supplies none. The list model's callback reads availability_, so that must be bound
// before the model can ask.
ContentView::ContentView(ModelContext& context, Environment environment, QWidget* parent)
    : QWidget(parent), context_(context), env_(std::move(environment)),
      health_(env_.health ? *env_.health : ServerHealth::shared()),
      ownAvailability_(env_.availability ? nullptr : std::make_unique<PrinterAvailability>()),
      availability_(env_.availability ? *env_.availability : *ownAvailability_),
      controller_(new MainWindowController(context, env_.controller, this)),
      printers_(new PrinterListModel(context, health_,
                                     [this](const PrinterSettings& p) { return availability_.isAvailable(p); }, this)),
      faces_(new QStackedWidget) {
    setObjectName(QStringLiteral("contentView"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(faces_);

    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("mainSplit"));
    split->setChildrenCollapsible(false);
    QWidget* sidebar = makeSidebar();
    split->addWidget(sidebar);
    new SidebarShare(split, sidebar);
    split->addWidget(makeDetail());
    // Extra width goes to the page; the sidebar has stretch 0 and keeps its own.
    split->setStretchFactor(1, 1);
    split->setSizes({240, 660});
    // The splitter is face 0 and the welcome face 1. updateFace() and showsFirstRun() use these
    // numbers, so the order of the two addWidget calls matters.
    faces_->addWidget(split);
    // On a small or scaled screen the welcome scrolls rather than pushing the
    // window past the screen's edge.
    faces_->addWidget(scrollingArea(makeFirstRun()));

    connect(&availability_, &PrinterAvailability::bonjourPrintersChanged, printers_,
            &PrinterListModel::availabilityChanged);
    connect(&availability_, &PrinterAvailability::usbPrintersChanged, printers_,
            &PrinterListModel::availabilityChanged);
    connect(&availability_, &PrinterAvailability::networkPrintersChanged, printers_,
            &PrinterListModel::networkAnswersChanged);
    // The checks follow the rows that changed, never the whole list: a
    // load of tens of thousands of printers inserts a batch at a time.
    connect(printers_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { watchInsertedRows(first, last); });
    connect(printers_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { unwatchRemovedRows(first, last); });
    connect(printers_, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                moveWatchedRows(first, last, to);
            });
    // After a reset or a new layout the old row numbers say nothing about the new ones, so the
    // mirror is built afresh. While hidden there is no mirror to keep, and showEvent() builds it.
    const auto watchAllAgain = [this] {
        if (watching_) watchListedPrinters();
    };
    connect(printers_, &QAbstractItemModel::modelReset, this, watchAllAgain);
    connect(printers_, &QAbstractItemModel::layoutChanged, this, watchAllAgain);
    // A row's printer may have moved to another address; a change of rows'
    // statuses moves none.
    connect(printers_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                // Only a role list equal to statusRoles() is skipped. One that names a further
                // role is looked at, and rewatchChangedRows() then drops the rows whose address is
                // the same.
                if (roles != PrinterListModel::statusRoles()) rewatchChangedRows(from.row(), to.row());
            });
    // Qt calls slots in the order they were connected, so the mirror has taken in the rows before
    // updateFace() may start the services.
    connect(printers_, &QAbstractItemModel::rowsInserted, this, &ContentView::updateFace);
    connect(printers_, &QAbstractItemModel::rowsRemoved, this, &ContentView::updateFace);
    connect(&context_, &ModelContext::loaded, this, &ContentView::updateFace);
    connect(controller_, &MainWindowController::selectedPrinterChanged, this, [this] {
        updateSelectionInList();
        updateDetail();
    });
    connect(controller_, &MainWindowController::showJobsChanged, this, &ContentView::updateDetail);
    connect(controller_, &MainWindowController::showSwitchPromptChanged, this, &ContentView::presentSwitchPrompt);
    connect(controller_, &MainWindowController::showSetupChanged, this, &ContentView::presentSetup);
    connect(&health_, &ServerHealth::recordsChanged, this, &ContentView::updateJobsBadge);
    // Subscribed after the connections above: a change that this sets off at once would otherwise
    // find no slot here to act on it.
    controller_->subscribe(UtilityRouter::shared());
    // The signals report later changes only, so the first state is set by hand.
    updateFace();
    updateDetail();
    updateJobsBadge();
}

// Defined here, where PrinterAvailability is a complete type, as the unique_ptr needs in order to
// delete it.
ContentView::~ContentView() = default;

QWidget* ContentView::makeSidebar() {
    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("printerList"));
    list_->setAccessibleName(localised("Printers"));
    list_->setModel(printers_);
    list_->setItemDelegate(new PrinterRowDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    // The view measures one row and takes that size for the rest, which keeps long lists quick.
    // The delegate therefore has to give all rows the same size.
    list_->setUniformItemSizes(true);
    column->addWidget(list_, 1);
    // The list writes the selection through the controller, which may keep
    // the current printer (the switch prompt): the list then shows it again.
    // Only a selection counts: the current row the view moves on focus does not.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // updateSelectionInList() changes the selection too, and that comes back through this
        // slot. Without the check, showing the controller's choice would count as a new choice by
        // the user.
        if (syncingSelection_) return;
        const QModelIndexList rows = list_->selectionModel()->selectedRows();
        // An empty selection is passed on as nullptr, meaning no printer.
        controller_->choose(rows.isEmpty() ? nullptr : printers_->printer(rows.first().row()));
        updateSelectionInList();
    });
    column->addWidget(new Divider);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 8);
    jobsButton_ = new QToolButton;
    jobsButton_->setObjectName(QStringLiteral("jobsButton"));
    jobsButton_->setAutoRaise(true);
    jobsButton_->setToolTip(localised("Jobs"));
    jobsButton_->setAccessibleName(localised("Jobs"));
    auto* jobsRow = new QHBoxLayout(jobsButton_);
    jobsRow->setContentsMargins(4, 2, 4, 2);
    jobsRow->setSpacing(4);
    auto* jobsSymbol = new SymbolLabel(QStringLiteral("list.bullet.rectangle"), 14, ViewColour::text);
    // The symbol and the badge lie on top of the button. Letting mouse events through makes the
    // button itself the target over its whole area.
    jobsSymbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    jobsRow->addWidget(jobsSymbol);
    jobsBadge_ = new QLabel;
    jobsBadge_->setObjectName(QStringLiteral("jobsBadge"));
    jobsBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    jobsBadge_->setFont(textStyleFont(TextStyle::caption2, QFont::Bold));
    jobsBadge_->setAlignment(Qt::AlignCenter);
    jobsBadge_->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: %1; border-radius: 7px; padding: 0px 5px; }")
            .arg(underWhiteText(ViewColour(ViewColour::red).resolve(palette())).name()));
    jobsRow->addWidget(jobsBadge_);
    // QToolButton works out its size from its own icon and text and takes no notice of a layout
    // inside it, so the layout's hint is set as the minimum. It never falls under 24 × 20: a hint
    // of 18 × 22 gives 24 × 22. updateJobsBadge() repeats this whenever the count changes.
    jobsButton_->setMinimumSize(jobsRow->sizeHint().expandedTo(QSize(24, 20)));
    connect(jobsButton_, &QToolButton::clicked, controller_, [this] { controller_->setShowJobs(true); });
    bar->addWidget(jobsButton_);
    auto* settings = new ListBarButton(QStringLiteral("gearshape"), localised("Settings"), [this] {
        if (env_.openSettings) env_.openSettings();
    });
    settings->setObjectName(QStringLiteral("settingsButton"));
    bar->addWidget(settings);
    bar->addStretch(1);
    auto* add = new ListBarButton(QStringLiteral("plus"), localised("Add a Printer"),
                                  [this] { controller_->setShowSetup(true); });
    add->setObjectName(QStringLiteral("addPrinterButton"));
    bar->addWidget(add);
    column->addLayout(bar);
    return sidebar;
}

QWidget* ContentView::makeDetail() {
    auto* detail = new QWidget;
    detail->setObjectName(QStringLiteral("detailPane"));
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    banner_ = new ServerBanner(health_);
    // Outside the stack, so the banner keeps its place above whichever page is shown.
    column->addWidget(banner_);
    detail_ = new QStackedWidget;
    jobs_ = new JobsView(health_);
    placeholder_ = new QWidget;
    placeholder_->setObjectName(QStringLiteral("selectPrinterPlaceholder"));
    auto* centre = new QVBoxLayout(placeholder_);
    centre->addStretch(1);
    centre->addWidget(new SymbolLabel(QStringLiteral("printer.fill"), 48, ViewColour::secondary), 0, Qt::AlignHCenter);
    auto* select = plainLabel(localised("Select a Printer"), "selectPrinterLabel");
    select->setFont(textStyleFont(TextStyle::title3));
    setForeground(select, ViewColour::secondary);
    centre->addWidget(select, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    // An empty host: updateDetail() puts the selected printer's page into its layout and takes it
    // away again. The stack is switched by widget and not by index, so the order in which the
    // three pages are added is free.
    pageHost_ = new QWidget;
    pageHost_->setObjectName(QStringLiteral("printerPageHost"));
    auto* host = new QVBoxLayout(pageHost_);
    host->setContentsMargins(0, 0, 0, 0);
    detail_->addWidget(jobs_);
    detail_->addWidget(pageHost_);
    detail_->addWidget(placeholder_);
    column->addWidget(detail_, 1);
    return detail;
}

QWidget* ContentView::makeFirstRun() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("firstRunPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(18);
    column->addStretch(1);
    column->addWidget(new IconBadge(QStringLiteral("printer.fill"), 84, ViewColour::accent, true), 0, Qt::AlignHCenter);
    auto* title = plainLabel(localised("Set up your first printer"), "firstRunTitle");
    title->setFont(textStyleFont(TextStyle::largeTitle, QFont::Bold));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* intro = plainLabel(localised("Connect a label or receipt printer and the assistant will find it, match the "
                                       "model and print a test label."),
                             "firstRunIntro");
    intro->setFont(textStyleFont(TextStyle::title3));
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignHCenter);
    // At most 440 wide, every line shown: a wrapped label in a centred
    // column is otherwise given one line's height.
    intro->setFixedWidth(440);
    // Measured after the font and the word wrap are set, since heightForWidth() depends on both. A
    // longer translation wraps to more lines and gets a larger minimum.
    intro->setMinimumHeight(intro->heightForWidth(440));
    setForeground(intro, ViewColour::secondary);
    column->addWidget(intro, 0, Qt::AlignHCenter);
    auto* card = new CardSurface(12, 16);
    card->setObjectName(QStringLiteral("firstRunFeatures"));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(10);
    const std::pair<const char*, const char*> features[] = {
        {"cable.connector", "Finds USB and network printers"},
        {"checkmark.seal.fill", "Matches the make and model"},
        {"square.grid.2x2.fill", "Cuts labels out of larger pages"},
    };
    for (auto [symbol, text] : features) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* s = new SymbolLabel(QString::fromLatin1(symbol), 16, ViewColour::accent);
        // A fixed width, so that the three texts start at the same edge however wide their symbols
        // are.
        s->setFixedWidth(22);
        row->addWidget(s);
        row->addWidget(plainLabel(localised(text), "firstRunFeature"));
        row->addStretch(1);
        lines->addLayout(row);
    }
    card->setLayout(lines);
    column->addWidget(card, 0, Qt::AlignHCenter);
    auto* setUp = new QPushButton(localised("Set Up a Printer"));
    setUp->setObjectName(QStringLiteral("setUpPrinterButton"));
    setUp->setAccessibleName(setUp->text());
    setUp->setIcon(symbolIcon(QStringLiteral("plus"), 16, ViewColour::white));
    setProminent(setUp);
    setUp->setFont(textStyleFont(TextStyle::title3));
    setUp->setMinimumHeight(32);
    setUp->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 12px; }"));
    connect(setUp, &QPushButton::clicked, controller_, [this] { controller_->setShowSetup(true); });
    column->addWidget(setUp, 0, Qt::AlignHCenter);
    auto* blank = new QPushButton(localised("Start with a Blank Printer"));
    blank->setObjectName(QStringLiteral("startBlankPrinterButton"));
    blank->setAccessibleName(blank->text());
    blank->setFlat(true);
    blank->setCursor(Qt::PointingHandCursor);
    setForeground(blank, ViewColour::accent);
    connect(blank, &QPushButton::clicked, controller_, [this] { controller_->startBlankPrinter(); });
    column->addWidget(blank, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return panel;
}

bool ContentView::showsFirstRun() const { return faces_->currentIndex() == 1; }

// Read from the stack and not from the controller, so it tells what updateDetail() settled on. A
// selected printer without a page, for example, gives "placeholder".
QString ContentView::detailShown() const {
    if (detail_->currentWidget() == jobs_) return QStringLiteral("jobs");
    if (detail_->currentWidget() == pageHost_) return QStringLiteral("printer");
    return QStringLiteral("placeholder");
}

void ContentView::updateFace() {
    // While the stored printers are still being read the list fills in; the
    // welcome is for a store without any.
    const bool any = printers_->rowCount() > 0 || context_.loading();
    faces_->setCurrentIndex(any ? 0 : 1);
    // The constructor calls this before the window is visible, and showEvent() starts the services
    // then. This path serves a window that is already open on the welcome when its first printer
    // arrives.
    if (any && isVisible()) startServicesOnce();
}

void ContentView::startServicesOnce() {
    // Reached from both updateFace() and showEvent(), and again at each later show. The flag is
    // set before the starts, so a call that comes back here while they run does nothing.
    if (servicesStarted_) return;
    servicesStarted_ = true;
    availability_.start();
    health_.start();
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The settings opener of this window, for menu commands and links that
    // cannot reach it; a request that came first is honoured now.
    SettingsRouter& router = SettingsRouter::shared();
    router.setOpenSettings(env_.openSettings);
    if (router.wantsSettings()) {
        // Cleared before the opener runs, so that another show event during it does not open the
        // settings a second time.
        router.setWantsSettings(false);
        if (env_.openSettings) env_.openSettings();
    }
    if (!showsFirstRun()) startServicesOnce();
    // Row changes were not followed while hidden, so the mirror is read anew from the list at each
    // show.
    watching_ = true;
    watchListedPrinters();
}

void ContentView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // From here on the row slots return at once. The empty list below replaces what was being
    // watched for this window, and the mirror stays empty until the next show.
    watching_ = false;
    watchedDevices_.clear();
    availability_.watchNetworkPrinters(this, {});
}

// Both bounds are inclusive. A row without a printer still yields an empty device, because leaving
// it out would shift the later entries away from their rows. For an empty list the call is (0,
// -1): nothing is reserved and the loop does not run.
std::vector<PrinterDevice> ContentView::listedDevices(int first, int last) const {
    std::vector<PrinterDevice> devices;
    devices.reserve(std::size_t(std::max(0, last - first + 1)));
    for (int row = first; row <= last; ++row) {
        const PrinterSettings* p = printers_->printer(row);
        devices.push_back(p ? deviceOf(*p) : PrinterDevice{});
    }
    return devices;
}

// The full rebuild, replacing the whole watched list. The slots below fall back on it when the
// mirror turns out shorter than the rows they are told about.
void ContentView::watchListedPrinters() {
    watchedDevices_ = listedDevices(0, printers_->rowCount() - 1);
    availability_.watchNetworkPrinters(this, watchedDevices_);
}

void ContentView::watchInsertedRows(int first, int last) {
    if (!watching_) return;
    // Equal is allowed and appends: with 5 entries, rows 5 to 7 go in at the end. A first row of 7
    // would leave a gap, so the mirror is rebuilt instead.
    if (std::size_t(first) > watchedDevices_.size()) return watchListedPrinters();
    std::vector<PrinterDevice> added = listedDevices(first, last);
    watchedDevices_.insert(watchedDevices_.begin() + first, added.begin(), added.end());
    availability_.addWatchedNetworkPrinters(this, added);
}

void ContentView::unwatchRemovedRows(int first, int last) {
    if (!watching_) return;
    // `last` is inclusive and so has to be an index the mirror has; with 5 entries the highest is
    // 4.
    if (std::size_t(last) >= watchedDevices_.size()) return watchListedPrinters();
    const auto from = watchedDevices_.begin() + first, to = watchedDevices_.begin() + last + 1;
    // The entries are taken out before erase() destroys them, because the availability checks need
    // to be told which devices to drop.
    const std::vector<PrinterDevice> removed(std::make_move_iterator(from), std::make_move_iterator(to));
    watchedDevices_.erase(from, to);
    availability_.removeWatchedNetworkPrinters(this, removed);
}

// The availability checks are not told: a move changes the order of the devices and not which ones
// are watched. The order still has to follow, or later removals would drop the wrong device.
void ContentView::moveWatchedRows(int first, int last, int to) {
    if (!watching_) return;
    if (std::size_t(std::max(last + 1, to)) > watchedDevices_.size()) return watchListedPrinters();
    // `to` counts the rows before the move, the moved ones among them.
    const auto begin = watchedDevices_.begin();
    // Among A B C D E, moving rows 1 to 2 down to 5 gives A D E B C. Moving rows 3 to 4 up to 1
    // takes the other branch and gives the same order. A target inside the moved rows changes
    // nothing.
    if (to > last) std::rotate(begin + first, begin + last + 1, begin + to);
    else if (to < first) std::rotate(begin + to, begin + first, begin + last + 1);
}

// Swaps the watched device for the rows whose network address differs, and leaves the rest alone,
// so editing a printer's other settings does not restart its check. An entry that is skipped keeps
// its earlier contents, which means the mirror is current as regards the address.
void ContentView::rewatchChangedRows(int first, int last) {
    if (!watching_) return;
    if (std::size_t(last) >= watchedDevices_.size()) return watchListedPrinters();
    std::vector<PrinterDevice> left, came;
    for (int row = first; row <= last; ++row) {
        const PrinterSettings* p = printers_->printer(row);
        PrinterDevice now = p ? deviceOf(*p) : PrinterDevice{};
        PrinterDevice& before = watchedDevices_[std::size_t(row)];
        if (PrinterAvailability::networkAddress(now) == PrinterAvailability::networkAddress(before)) continue;
        // exchange() hands out the old device for removal and copies the new one into the mirror;
        // `now` is still whole and can be moved into the list of additions.
        left.push_back(std::exchange(before, now));
        came.push_back(std::move(now));
    }
    availability_.removeWatchedNetworkPrinters(this, left);
    availability_.addWatchedNetworkPrinters(this, came);
}

// The selection model signals at once, within select() or clearSelection(), so the flag covers the
// slot in makeSidebar() for just that time. A row below 0 means that the selected printer is not
// in the list, or that there is none.
void ContentView::updateSelectionInList() {
    syncingSelection_ = true;
    const int row = printers_->rowOf(controller_->selectedPrinter());
    if (row < 0) list_->selectionModel()->clearSelection();
    else list_->selectionModel()->select(printers_->index(row), QItemSelectionModel::ClearAndSelect);
    syncingSelection_ = false;
}

void ContentView::updateDetail() {
    PrinterSettings* selected = controller_->selectedPrinter();
    // Jobs goes before a selected printer. The printer's page is kept behind it, so closing Jobs
    // with the same printer selected brings that page back as it was.
    if (controller_->showJobs()) {
        detail_->setCurrentWidget(jobs_);
    } else if (selected && env_.makePrinterPage) {
        // A page of its own for each printer: its search, sheets and
        // messages start afresh.
        if (pagePrinter_ != selected || !page_) {
            if (page_) {
                // Later: the old page may be the one whose signal led here.
                page_->hide();
                page_->deleteLater();
            }
            page_ = env_.makePrinterPage(*selected, availability_, [this] { controller_->printerRemovedByPage(); });
            pagePrinter_ = selected;
            if (page_) pageHost_->layout()->addWidget(page_);
        }
        // The factory may return no page. The placeholder stands in then, and as page_ is still
        // null the next update asks the factory again.
        detail_->setCurrentWidget(page_ ? pageHost_ : placeholder_);
    } else {
        detail_->setCurrentWidget(placeholder_);
    }
    // Outside the choice above, so that it also runs while Jobs is shown. The page was handed a
    // reference to its printer and should not stay once nothing is selected. hide() takes effect
    // now, the deletion when control is back in the event loop.
    if (!selected && page_) {
        page_->hide();
        page_->deleteLater();
        page_ = nullptr;
        pagePrinter_ = nullptr;
    }
}

void ContentView::updateJobsBadge() {
    const int count = health_.attentionCount();
    jobsBadge_->setText(QString::number(count));
    jobsBadge_->setVisible(count >= 1);
    // Comes after the text and the visibility, as both change the layout's hint: going from 9 to
    // 10 widens the badge, and at 0 the hidden badge takes up no room.
    jobsButton_->setMinimumSize(jobsButton_->layout()->sizeHint().expandedTo(QSize(24, 20)));
}

void ContentView::presentSwitchPrompt(bool show) {
    if (!show) {
        // Closing ends in the finished handler below, which finds the controller's prompt flag
        // already down and does not cancel.
        if (prompt_) prompt_->close();
        return;
    }
    auto* box = new QMessageBox(this);
    prompt_ = box;
    box->setObjectName(QStringLiteral("switchPrompt"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    // A title with characters such as < or & is shown as typed and not read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(controller_->switchPromptTitle());
    box->setInformativeText(localised("This printer has changes that haven't been applied yet."));
    auto* save = box->addButton(localised("Save"), QMessageBox::AcceptRole);
    auto* discard = box->addButton(localised("Discard Changes"), QMessageBox::DestructiveRole);
    auto* cancel = box->addButton(localised("Cancel"), QMessageBox::RejectRole);
    save->setObjectName(QStringLiteral("switchSaveButton"));
    discard->setObjectName(QStringLiteral("switchDiscardButton"));
    cancel->setObjectName(QStringLiteral("switchCancelButton"));
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(save), static_cast<QAbstractButton*>(discard),
                               static_cast<QAbstractButton*>(cancel)})
        b->setAccessibleName(b->text());
    // Enter saves and Escape cancels, so neither key discards changes.
    box->setDefaultButton(save);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, save, discard](QAbstractButton* b) {
        // The buttons are told apart by pointer, and whatever is neither Save nor Discard counts
        // as Cancel.
        if (b == save) controller_->finishPrinterSwitch(MainWindowController::SwitchStep::save);
        else if (b == discard) controller_->finishPrinterSwitch(MainWindowController::SwitchStep::discard);
        else controller_->cancelSwitch();
    });
    // Closed any other way it is a Cancel.
    connect(box, &QDialog::finished, this, [this] {
        // finished also follows a button or a close by the controller. The check keeps a switch
        // that is already settled from being cancelled again.
        if (controller_->showSwitchPrompt()) controller_->cancelSwitch();
    });
    box->setWindowModality(Qt::WindowModal);
    // open() returns at once and the answer arrives through the two signals, so the controller's
    // signal that led here is not held up in a nested event loop.
    box->open();
}

void ContentView::presentSetup(bool show) {
    // Nothing is closed from here: the sheet ends by itself, and its finished handler lowers the
    // flag, which may bring this call with false.
    if (!show) return;
    if (!env_.makeSetupAssistant) {
        // No assistant in this build: the request has nothing to open.
        controller_->setShowSetup(false);
        return;
    }
    // A further request while the assistant is open keeps the sheet with what has been entered so
    // far.
    if (setupSheet_ && setupSheet_->isVisible()) return;
    QDialog* sheet = env_.makeSetupAssistant(
        this, [this](PrinterSettings* printer) { controller_->addAssistantPrinter(printer); },
        [this] { controller_->startBlankPrinter(); });
    if (!sheet) {
        // The factory may decline. The flag is lowered so that the controller does not go on
        // counting the assistant as open.
        controller_->setShowSetup(false);
        return;
    }
    setupSheet_ = sheet;
    // finished comes for accept, reject and close alike, so the flag falls however the sheet ends.
    // The sheet is still emitting this signal, hence deleteLater() and not delete.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        controller_->setShowSetup(false);
        sheet->deleteLater();
    });
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

} // namespace brevanto::utility
