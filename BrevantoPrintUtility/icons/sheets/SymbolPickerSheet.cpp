/*
 * Builds the symbol picker dialog and wires its widgets to the controller, which holds the
 * library, search and Filled state. Input goes from the widgets into the controller's setters; its
 * signals come back to update the sidebar, the Filled box and the count, while the grid follows
 * the filter model directly. A chosen reference is noted in chosen_ before the controller reports
 * that it has finished, and that decides whether the dialog is accepted or rejected.
 */
#include "BrevantoPrintUtility/icons/sheets/SymbolPickerSheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/DialogButtons.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/ScreenFit.h"
#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/icons/SymbolPickerCatalogue.h"
#include "BrevantoPrintUtility/icons/sheets/SheetParts.h"
#include "BrevantoPrintUtility/icons/sheets/SymbolGlyphDelegate.h"

namespace brevanto::utility {

using sheetparts::divider;

SymbolPickerSheet::SymbolPickerSheet(const QString& selection, QWidget* parent)
    : QDialog(parent), controller_(selection) {
    setObjectName(QStringLiteral("symbolPickerSheet"));
    setWindowTitle(localised("Choose Symbol"));
    setWindowModality(Qt::WindowModal);
    fitToScreen(this, QSize(620, 560), QSize(620, 560), true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The sidebar: one row per library.
    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("symbolPickerSidebar"));
    sidebar->setFixedWidth(140);
    sidebar->setAutoFillBackground(true);
    sidebar->setBackgroundRole(QPalette::Window);
    auto* libraries = new QVBoxLayout(sidebar);
    libraries->setContentsMargins(8, 8, 8, 8);
    libraries->setSpacing(2);
    libraryGroup_ = new QButtonGroup(this);
    // Exclusive, so checking one button in showLibrary() unchecks the one before.
    libraryGroup_->setExclusive(true);
    for (const auto& library : SymbolPickerController::libraries()) {
        auto* button = new QPushButton(library.title);
        button->setObjectName(QStringLiteral("symbolPickerLibrary_") + library.id);
        button->setAccessibleName(library.title);
        button->setCheckable(true);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 5px 8px; border: none; "
                                             "border-radius: 6px; } QPushButton:checked { background: "
                                             "rgba(0, 122, 255, 56); }"));
        libraryGroup_->addButton(button);
        libraries->addWidget(button);
        libraryButtons_.insert(library.id, button);
        // The id is captured by value because the list of libraries is gone after the loop.
        // clicked() is sent for the user's clicks but not for setChecked(), so showLibrary() does
        // not call back into the controller.
        connect(button, &QPushButton::clicked, this, [this, id = library.id] { controller_.setLibrary(id); });
    }
    libraries->addStretch(1);
    row->addWidget(sidebar);
    row->addWidget(divider(Qt::Vertical));

    auto* content = new QVBoxLayout;
    content->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 8);
    auto* magnifier = new QLabel;
    magnifier->setObjectName(QStringLiteral("symbolPickerSearchIcon"));
    // If no image comes back, the label simply stays empty and the search field works as before.
    if (auto glass = storedSymbolImage(QStringLiteral("magnifyingglass"), 14, true)) {
        magnifier->setPixmap(QPixmap::fromImage(tintedImage(palette().color(QPalette::PlaceholderText), *glass)));
    }
    top->addWidget(magnifier);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("symbolPickerSearch"));
    search_->setPlaceholderText(localised("Search"));
    search_->setAccessibleName(localised("Search"));
    search_->setClearButtonEnabled(true);
    top->addWidget(search_, 1);
    filled_ = new QCheckBox(localised("Filled"));
    filled_->setObjectName(QStringLiteral("symbolPickerFilled"));
    filled_->setAccessibleName(localised("Filled"));
    top->addWidget(filled_);
    done_ = new QPushButton(localised("Done"));
    done_->setObjectName(QStringLiteral("symbolPickerDone"));
    done_->setAccessibleName(localised("Done"));
    top->addWidget(dialogButtonBox({{done_, QDialogButtonBox::AcceptRole}}, done_));
    content->addLayout(top);
    content->addWidget(divider(Qt::Horizontal));

    grid_ = new QListView;
    grid_->setObjectName(QStringLiteral("symbolPickerGrid"));
    grid_->setAccessibleName(localised("Symbols"));
    grid_->setViewMode(QListView::IconMode);
    grid_->setMovement(QListView::Static);
    grid_->setResizeMode(QListView::Adjust);
    // Lets the view measure one item for all; this holds because the delegate's sizeHint() is the
    // same for every index.
    grid_->setUniformItemSizes(true);
    grid_->setGridSize(QSize(SymbolGlyphDelegate::gridEdge, SymbolGlyphDelegate::gridEdge));
    grid_->setSpacing(0);
    grid_->setFrameShape(QFrame::NoFrame);
    // With Adjust, a bar that came and went as the search changes the row count would alter the
    // width and could shift the columns.
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The view keeps no selection of its own: the delegate highlights the cell whose reference
    // equals the controller's, so the mark stays with the symbol when filtering moves its row.
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setMouseTracking(true);
    // The view does not own the model, which belongs to the controller. Its indexes are rows of
    // the filtered list, just what select() expects.
    grid_->setModel(&controller_.items());
    delegate_ = new SymbolGlyphDelegate([this] { return controller_.selection(); }, grid_);
    // setItemDelegate() takes no ownership; the delegate is freed as a child of the grid.
    grid_->setItemDelegate(delegate_);
    content->addWidget(grid_, 1);
    content->addWidget(divider(Qt::Horizontal));

    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("symbolPickerCount"));
    count_->setTextFormat(Qt::PlainText);
    QFont caption = count_->font();
    // A 10-point font gives an 8.5-point caption.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    count_->setFont(caption);
    count_->setForegroundRole(QPalette::PlaceholderText);
    count_->setContentsMargins(6, 6, 6, 6);
    content->addWidget(count_);
    row->addLayout(content, 1);

    connect(search_, &QLineEdit::textChanged, &controller_, &SymbolPickerController::setQuery);
    connect(filled_, &QCheckBox::toggled, &controller_, &SymbolPickerController::setFilled);
    connect(done_, &QPushButton::clicked, &controller_, &SymbolPickerController::done);
    connect(&controller_, &SymbolPickerController::libraryChanged, this, &SymbolPickerSheet::showLibrary);
    connect(&controller_, &SymbolPickerController::countChanged, this, &SymbolPickerSheet::showCount);
    // One click can send both clicked() and activated() where the platform activates on a single
    // click. Once chosen_ is set, the second signal is dropped, so the sheet does not choose and
    // close twice.
    auto choose = [this](const QModelIndex& index) {
        if (!chosen_ && index.isValid()) controller_.select(index.row());
    };
    connect(grid_, &QListView::clicked, this, choose);
    connect(grid_, &QListView::activated, this, choose);
    // Relies on select() sending selected() before finished(); in the other order a choice would
    // be taken for "Done" and rejected.
    connect(&controller_, &SymbolPickerController::selected, this, [this](const QString& stored) { chosen_ = stored; });
    connect(&controller_, &SymbolPickerController::finished, this, [this] {
        // "Done" leaves chosen_ unset, so it ends in reject() and the caller can tell it from a
        // choice, even a choice of the symbol already selected.
        if (chosen_) accept();
        else reject();
    });

    // The controller sends no signal for its starting state, so the first library and count are
    // shown by hand.
    showLibrary();
    showCount();
    search_->setFocus();
}

// An id without a button leaves the checked one as it is. Hiding the Filled box does not clear it:
// the controller keeps the value and passes it on with the next filter, and the box shows the same
// tick when it returns.
void SymbolPickerSheet::showLibrary() {
    if (auto* button = libraryButtons_.value(controller_.library())) button->setChecked(true);
    filled_->setVisible(controller_.showsFilledToggle());
}

void SymbolPickerSheet::showCount() {
    count_->setText(controller_.countText());
}

} // namespace brevanto::utility
