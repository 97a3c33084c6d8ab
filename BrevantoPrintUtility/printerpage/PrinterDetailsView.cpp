/*
 * Builds a printer's settings page and keeps its widgets in line with the PrinterPageController it
 * owns. Clicks and typing go to the controller, whose stateChanged leads through scheduleRefresh()
 * to a refresh() on a later turn of the event loop. refresh() sets buttons, status, banner and
 * sections, then has syncDialogs() and syncEditorSheets() open or close windows to match the
 * controller's flags. A window that finishes reports back to the controller, so the flags and not
 * the windows hold the state. Sections and sheets refer to the controller, which makes the order
 * of destruction matter.
 */
#include "BrevantoPrintUtility/model/ShownText.h"
#include "BrevantoPrintUtility/printerpage/PrinterDetailsView.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/UtilityRouter.h"
#include "BrevantoPrintUtility/icons/sheets/IconEditorSheet.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterIconWriter.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionsController.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionsSheet.h"
#include "BrevantoPrintUtility/printerpage/ConnectionSectionView.h"
#include "BrevantoPrintUtility/printerpage/DeviceSectionView.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/HandlingSectionView.h"
#include "BrevantoPrintUtility/printerpage/ImageSectionView.h"
#include "BrevantoPrintUtility/printerpage/InformationSectionView.h"
#include "BrevantoPrintUtility/printerpage/ListCardSectionView.h"
#include "BrevantoPrintUtility/printerpage/OptionsSectionView.h"
#include "BrevantoPrintUtility/printerpage/PdfOutputSectionView.h"
#include "BrevantoPrintUtility/printerpage/PresetsSectionView.h"
#include "BrevantoPrintUtility/printerpage/SizesSheet.h"
#include "BrevantoPrintUtility/printerpage/ToolsSectionView.h"
#include "BrevantoPrintUtility/printerpage/preview/LabelPreviewSheet.h"
#include "BrevantoPrintUtility/printerpage/testlabel/TestLabel.h"

namespace brevanto::utility {

namespace {

QPushButton* barButton(const QString& title, const QString& symbol, const QString& objectName) {
    auto* b = new QPushButton(title);
    b->setObjectName(objectName);
    b->setAccessibleName(title);
    b->setIcon(symbolIcon(symbol, 14, ViewColour::secondary));
    return b;
}

// The size a push button takes with `text` beside its symbol, worked out as
// the button itself does, so the bar knows it whichever the button shows.
QSize pushButtonSize(const QPushButton* b, const QString& text) {
    QStyleOptionButton option;
    option.initFrom(b);
    // A style may draw a default button with an extra frame, so Save can need more room than the
    // others.
    option.features = b->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
    option.icon = b->icon();
    option.iconSize = b->iconSize();
    option.text = text;
    // Icon, a gap of 4, then the text: a 16 by 16 icon with a text 50 wide and 14 high gives
    // contents of 70 by 16. The style adds its margins and frame below. Without text the gap still
    // counts, giving 20 by 16.
    int width = option.iconSize.width() + 4, height = option.iconSize.height();
    if (!text.isEmpty()) {
        const QSize shown = b->fontMetrics().size(Qt::TextShowMnemonic, text);
        width += shown.width();
        height = std::max(height, shown.height());
    }
    option.rect.setSize({width, height});
    return b->style()->sizeFromContents(QStyle::CT_PushButton, &option, {width, height}, b);
}

// The page's own buttons with their names where the bar has room for them,
// as their symbols only where it has not (a narrow window at 200 %): the
// names then show as tooltips and stay the buttons' accessible names.
class ButtonBar : public QWidget {
public:
    ButtonBar() : row_(new QHBoxLayout(this)) {
        row_->setContentsMargins(0, 0, 0, 0);
        // The least width is the bar's own: its buttons as symbols.
        row_->setSizeConstraint(QLayout::SetNoConstraint);
    }
    // The title is copied from the button now, because showNamesIfRoom() may empty the button's
    // text later. Give a button its final text before adding it.
    void addButton(QPushButton* b) {
        titles_.emplace_back(b, b->text());
        row_->addWidget(b);
    }
    void addWidget(QWidget* w, int stretch) { row_->addWidget(w, stretch); }

    // Reports the width with symbols, even while names are shown. Were the names counted, the
    // window could not become narrow enough for the bar to drop them.
    QSize minimumSizeHint() const override { return {widthNeeded(false), row_->minimumSize().height()}; }

protected:
    bool event(QEvent* event) override {
        // A button shown or hidden changes what the names need.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) showNamesIfRoom();
        return QWidget::event(event);
    }

private:
    // Compares the bar's width with what the names would need, whether or not they show now, so
    // the choice does not swing back and forth. If the names need 400, the buttons turn to symbols
    // at 399 and get their names back at 400.
    void showNamesIfRoom() {
        const bool named = width() >= widthNeeded(true);
        for (const auto& [button, title] : titles_) {
            const QString text = named ? title : QString();
            // Changing a text makes the layout send another LayoutRequest, which leads back here;
            // skipping equal texts ends that round.
            if (button->text() == text) continue;
            button->setText(text);
            button->setToolTip(named ? QString() : title.toHtmlEscaped());
        }
    }
    // Adds up the items on show and the gaps between them. Three items 80, 40 and 60 wide with a
    // spacing of 6 need 180 + 2 × 6 = 192. With `named` false, buttons are measured without their
    // text.
    int widthNeeded(bool named) const {
        int width = 0, shown = 0;
        for (int i = 0; i < row_->count(); ++i) {
            QLayoutItem* item = row_->itemAt(i);
            // A hidden button counts neither for its width nor for a gap.
            if (item->isEmpty()) continue;
            ++shown;
            auto* button = qobject_cast<QPushButton*>(item->widget());
            // For the status label the cast gives null, which matches no entry in titles_, so its
            // own minimum width is used.
            auto title = std::find_if(titles_.begin(), titles_.end(), [button](const auto& t) { return t.first == button; });
            width += title == titles_.end() ? item->minimumSize().width()
                                            : pushButtonSize(button, named ? title->second : QString()).width();
        }
        // A negative spacing means that the layout leaves it to the style. The style may answer
        // with a negative number too, which then counts as 0.
        const int spacing = std::max(0, row_->spacing() >= 0 ? row_->spacing() : style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
        return width + std::max(0, shown - 1) * spacing;
    }

    QHBoxLayout* row_;
    std::vector<std::pair<QPushButton*, QString>> titles_;
};

} // namespace

// Pairs section ids with functions that make the sections; nothing is built until a page calls
// them. The order here does not set the order on the page, which follows settingsSections().
std::vector<FormSectionEntry> standardFormSections() {
    auto listCard = [](std::string_view id) {
        // Copies the string_view and not its characters, so the id must be a constant that
        // outlives the entry.
        return FormSectionEntry{id, [id](PrinterPageController& page, QWidget* parent) -> FormSection* {
                                    return new ListCardSectionView(id, page, parent);
                                }};
    };
    return {
        {SectionID::info, [](PrinterPageController& page, QWidget* parent) -> FormSection* {
             return new InformationSectionView(page, parent);
         }},
        listCard(SectionID::sizes),
        listCard(SectionID::extractions),
        listCard(SectionID::actions),
        {SectionID::connection, [](PrinterPageController& page, QWidget* parent) -> FormSection* {
             return new ConnectionSectionView(page, parent);
         }},
        {SectionID::pdf, [](PrinterPageController& page, QWidget* parent) -> FormSection* {
             return new PdfOutputSectionView(page, parent);
         }},
        {SectionID::presets, [](PrinterPageController& page, QWidget* parent) -> FormSection* {
             return new PresetsSectionView(page, parent);
         }},
        {SectionID::device, [](PrinterPageController& page, QWidget* parent) -> FormSection* {
             return new DeviceSectionView(page, parent);
         }},
        {SectionID::options, [](PrinterPageController& page, QWidget* parent) -> FormSection* {
             return new OptionsSectionView(page, parent);
         }},
        {SectionID::handling, [](PrinterPageController& page, QWidget* parent) -> FormSection* {
             return new HandlingSectionView(page, parent);
         }},
        {SectionID::image, [](PrinterPageController& page, QWidget* parent) -> FormSection* {
             return new ImageSectionView(page, parent);
         }},
        {SectionID::tools, [](PrinterPageController& page, QWidget* parent) -> FormSection* {
             return new ToolsSectionView(page, parent);
         }},
    };
}

// Creates the controller first, since the sections are built on it, then the widgets from top to
// bottom. Connections to the controller come after the sections exist, and the closing refresh()
// fills everything in before the page is first shown.
PrinterDetailsView::PrinterDetailsView(PrinterSettings& printer, ModelContext& context, PrinterPageServices services,
                                       std::function<void()> onRemoved, std::vector<FormSectionEntry> entries,
                                       QWidget* parent)
    : QWidget(parent), controller_(std::make_unique<PrinterPageController>(printer, context, std::move(services))),
      onRemoved_(std::move(onRemoved)) {
    setObjectName(QStringLiteral("printerDetailsView"));
    auto* layout = new QVBoxLayout(this);

    // The toolbar: Export (saved printers), Delete or Cancel, Save.
    auto* bar = new ButtonBar;
    bar->setObjectName(QStringLiteral("pageButtonBar"));
    export_ = barButton(localised("Export Settings"), QStringLiteral("square.and.arrow.up"), QStringLiteral("exportButton"));
    delete_ = barButton(localised("Delete"), QStringLiteral("trash"), QStringLiteral("deleteButton"));
    cancel_ = barButton(localised("Cancel"), QStringLiteral("xmark"), QStringLiteral("cancelButton"));
    save_ = barButton(localised("Save"), QStringLiteral("checkmark"), QStringLiteral("saveButton"));
    save_->setDefault(true);
    status_ = noteLabel(QString());
    status_->setObjectName(QStringLiteral("otherActionStatusLabel"));
    bar->addButton(export_);
    // The stretch gives the status the free width, which keeps Export at one end and the other
    // buttons at the far end.
    bar->addWidget(status_, 1);
    bar->addButton(delete_);
    bar->addButton(cancel_);
    bar->addButton(save_);
    layout->addWidget(bar);
    connect(export_, &QPushButton::clicked, this, [this] { controller_->setShowExportPanel(true); });
    connect(delete_, &QPushButton::clicked, this, [this] { controller_->setShowingDeleteConfirmation(true); });
    connect(cancel_, &QPushButton::clicked, this, [this] { controller_->setShowingCancelConfirmation(true); });
    connect(save_, &QPushButton::clicked, this, [this] {
        // Asked again at the click, because the button's enabled state dates from the last refresh
        // and a newer change may still be waiting for its own.
        if (controller_->canSave()) controller_->savePrinterAndInstall();
    });

    // The search row.
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(6);
    auto* glass = new SymbolLabel(QStringLiteral("magnifyingglass"), 14, ViewColour::secondary);
    glass->setObjectName(QStringLiteral("searchSymbol"));
    glass->setAccessibleName(QString());
    searchRow->addWidget(glass);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(localised("Search settings"));
    search_->setAccessibleName(localised("Search settings"));
    search_->setFrame(false);
    // Lets eventFilter() see Escape before the field does.
    search_->installEventFilter(this);
    searchRow->addWidget(search_, 1);
    clearSearch_ = new QToolButton;
    clearSearch_->setObjectName(QStringLiteral("clearSearchButton"));
    clearSearch_->setAccessibleName(localised("Clear search"));
    clearSearch_->setToolTip(localised("Clear search").toHtmlEscaped());
    clearSearch_->setAutoRaise(true);
    // A click on it leaves the keyboard focus where it was, so the user can go on typing in the
    // search field.
    clearSearch_->setFocusPolicy(Qt::NoFocus);
    clearSearch_->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), 14, ViewColour::secondary));
    clearSearch_->hide();
    searchRow->addWidget(clearSearch_);
    layout->addLayout(searchRow);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        controller_->setQuery(text);
        refresh(); // a keystroke shows its result in the same frame
    });
    connect(clearSearch_, &QToolButton::clicked, this, [this] { controller_->clearSearch(); });
    // Find (Ctrl+F) of the window's menu, from anywhere in the window.
    connect(&UtilityRouter::shared(), &UtilityRouter::findRequestChanged, this, [this] {
        // The router is shared, so a page that is not on screen must leave the request alone.
        if (!isVisible()) return;
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });

    // The offline banner.
    banner_ = new QWidget;
    banner_->setObjectName(QStringLiteral("offlineBanner"));
    {
        auto* b = new QVBoxLayout(banner_);
        b->setContentsMargins(0, 0, 0, 0);
        auto* head = new QHBoxLayout;
        auto* warn = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 14, ViewColour::orange);
        head->addWidget(warn);
        auto* title = noteLabel(localised("This printer appears to be offline"), TextStyle::body, ViewColour::orange);
        head->addWidget(title, 1);
        b->addLayout(head);
        b->addWidget(noteLabel(localised("Check that it's connected and powered on. Jobs will wait until it's back online.")));
    }
    banner_->hide();
    layout->addWidget(banner_);

    // The form.
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("printerForm"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("printerFormContent"));
    auto* column = new QVBoxLayout(content);
    column->setSpacing(18);
    // The outer loop sets the order on the page. A settings section without an entry is left out,
    // and an entry whose id is not among the settings sections makes nothing.
    for (const SettingsSection& s : settingsSections()) {
        for (const FormSectionEntry& e : entries) {
            if (e.id != s.id) continue;
            FormSection* section = e.make(*controller_, content);
            // Stays hidden until refresh() has filled it and found that it should be shown.
            section->hide();
            column->addWidget(section);
            sections_.emplace_back(s.id, section);
        }
    }
    noMatch_ = noteLabel(QString(), TextStyle::body);
    noMatch_->setObjectName(QStringLiteral("noMatchLabel"));
    noMatch_->hide();
    column->addWidget(noMatch_);
    column->addStretch(1);
    scroll_->setWidget(content);
    layout->addWidget(scroll_, 1);

    connect(controller_.get(), &PrinterPageController::stateChanged, this, &PrinterDetailsView::scheduleRefresh);
    connect(controller_.get(), &PrinterPageController::queryChanged, this, [this] {
        // The query can also change from the controller's side, as clearSearch() does. Setting the
        // text triggers textChanged and so setQuery() again; the comparison stops the round once
        // both agree.
        if (search_->text() != controller_->query()) search_->setText(controller_->query());
    });
    connect(controller_.get(), &PrinterPageController::removed, this, [this] {
        if (onRemoved_) onRemoved_();
    });
    // Sharing is switched in the settings window: its flags are read again
    // whenever a window of the app becomes the active one.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        // The window is null when the app loses the focus, and then there is nothing to read
        // again.
        if (window) controller_->loadSharingFlags();
    });
    // Read before the first refresh, so the sections start out with the current flags.
    controller_->loadSharingFlags();
    refresh();
}

PrinterDetailsView::~PrinterDetailsView() {
    // The sheets and sections refer to the controller: they go first.
    for (QPointer<QDialog>* sheet : {&sizesSheet_, &extractionsSheet_, &actionsSheet_, &iconSheet_}) {
        // Cut first, so that nothing a sheet emits while it goes away runs this page's handlers.
        if (*sheet) QObject::disconnect(*sheet, nullptr, this, nullptr);
        delete sheet->data();
    }
    // The sections are children of the form, and QWidget's destructor would delete them only after
    // the members, controller_ among them, are gone. Deleting them here also takes them out of
    // their parent, so they are not deleted twice.
    for (auto& [id, section] : sections_) delete section;
    sections_.clear();
}

// Finds a section by id whether or not it is shown now; null when the page was made without an
// entry for it.
FormSection* PrinterDetailsView::section(std::string_view id) const {
    for (const auto& [sid, section] : sections_)
        if (sid == id) return section;
    return nullptr;
}

QFileDialog* PrinterDetailsView::exportDialog() const { return exportDialog_; }

// Looks at the delete, discard and installation boxes in that order. Visibility is tested too,
// because a closed box can live on until the event loop deletes it.
QMessageBox* PrinterDetailsView::openAlert() const {
    for (const QPointer<QMessageBox>& d : {deleteDialog_, cancelDialog_, installDialog_})
        if (d && d->isVisible()) return d;
    return nullptr;
}

// Gathers changes into one refresh: three signals from one click start one timer, which fires
// after the click has been handled. A direct refresh() in between clears refreshPending_, and the
// timer then finds nothing to do. With `this` as its context the timer does not fire once the page
// is destroyed.
void PrinterDetailsView::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshPending_) refresh();
    });
}

void PrinterDetailsView::refresh() {
    refreshPending_ = false;
    PrinterPageController& page = *controller_;
    PrinterSettings* printer = page.printer();
    // A saved printer gets Export and Delete, an unsaved one gets Cancel, and when the controller
    // has no printer the three are hidden.
    const bool saved = printer && printer->saved();
    export_->setVisible(saved);
    export_->setEnabled(page.canSave());
    delete_->setVisible(saved);
    cancel_->setVisible(printer && !saved);
    save_->setEnabled(page.canSave());
    status_->setText(page.otherActionStatus().value_or(QString()));
    showStatusAs(status_, page.otherActionFailed());
    status_->setAccessibleName(status_->text());

    clearSearch_->setVisible(!page.query().isEmpty());
    banner_->setVisible(page.showsOfflineBanner());
    for (auto& [id, section] : sections_) {
        const bool shown = page.sectionShown(id);
        // Refreshed before it is made visible, so it does not appear with old values. Hidden
        // sections are skipped and catch up when they are next shown.
        if (shown) section->refresh();
        // isHidden() tells the section's own flag. isVisible() would be false for each section
        // while the page itself is off screen, so it could not be used for this comparison.
        if (section->isHidden() == shown) section->setVisible(shown);
    }
    const bool nothing = page.search().nothingMatches();
    if (nothing) {
        noMatch_->setText(page.search().noMatchText());
        noMatch_->setAccessibleName(noMatch_->text());
    }
    noMatch_->setVisible(nothing);
    // Comes last, so that a dialog opens over a page that already shows the new state.
    syncDialogs();
}

// Makes and opens a warning with a destructive button and Cancel, and returns at once without
// waiting for the answer. One of the two callbacks runs when the box finishes: `confirmed` for the
// destructive button, `closed` for whatever else ends it, including a close() from syncDialogs().
QMessageBox* PrinterDetailsView::confirmation(const QString& title, const QString& destructive,
                                              const QString& objectName, std::function<void()> confirmed,
                                              std::function<void()> closed) {
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    box->setObjectName(objectName);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* yes = box->addButton(destructive, QMessageBox::DestructiveRole);
    yes->setObjectName(objectName + QStringLiteral("Confirm"));
    yes->setAccessibleName(destructive);
    QPushButton* no = box->addButton(localised("Cancel"), QMessageBox::RejectRole);
    no->setObjectName(objectName + QStringLiteral("Cancel"));
    no->setAccessibleName(no->text());
    // Pressing Enter on the box as it opens cancels and does not destroy anything.
    box->setDefaultButton(no);
    connect(box, &QMessageBox::finished, this, [box, yes, confirmed = std::move(confirmed), closed = std::move(closed)] {
        if (box->clickedButton() == yes) confirmed();
        else closed();
    });
    box->open();
    return box;
}

// Empty when the controller has no printer, so the titles can be built without a test at each use.
std::string PrinterDetailsView::printerName() const {
    PrinterSettings* printer = controller_->printer();
    return printer ? shownName(printer->name()).toStdString() : std::string();
}

// Compares each flag with its dialog pointer: up without a dialog opens one, down with a dialog
// closes it, and agreement does nothing. That makes it fit to run at each refresh. The pointers
// are QPointers and the dialogs delete themselves on closing, so a pointer returns to null by
// itself and the next request makes a new dialog.
void PrinterDetailsView::syncDialogs() {
    PrinterPageController& page = *controller_;
    if (page.isShowingDeleteConfirmation() && !deleteDialog_) {
        deleteDialog_ = confirmation(localised("Delete “%@”?", printerName()), localised("Delete Printer"),
                                     QStringLiteral("deleteConfirmation"), [this] { controller_->deletePrinter(); },
                                     [this] { controller_->setShowingDeleteConfirmation(false); });
    } else if (!page.isShowingDeleteConfirmation() && deleteDialog_) {
        deleteDialog_->close();
    }
    if (page.isShowingCancelConfirmation() && !cancelDialog_) {
        cancelDialog_ = confirmation(localised("Discard the changes to “%@”?", printerName()), localised("Discard Changes"),
                                     QStringLiteral("discardConfirmation"), [this] { controller_->discardDraft(); },
                                     [this] { controller_->setShowingCancelConfirmation(false); });
    } else if (!page.isShowingCancelConfirmation() && cancelDialog_) {
        cancelDialog_->close();
    }
    if (page.installAlert() && !installDialog_) {
        auto* box = new QMessageBox(QMessageBox::Warning, localised("Printer Installation"), *page.installAlert(),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("installAlert"));
        box->setTextFormat(Qt::PlainText); // the installer's text, not markup
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->button(QMessageBox::Ok)->setText(localised("OK"));
        box->button(QMessageBox::Ok)->setAccessibleName(localised("OK"));
        connect(box, &QMessageBox::finished, this, [this] { controller_->dismissInstallAlert(); });
        installDialog_ = box;
        box->open();
    } else if (!page.installAlert() && installDialog_) {
        installDialog_->close();
    }
    if (page.showExportPanel() && !exportDialog_) {
        auto* dialog = new QFileDialog(this, localised("Export Settings"));
        dialog->setObjectName(QStringLiteral("exportDialog"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setNameFilter(QStringLiteral("JSON (*.json)"));
        // A name typed without an ending gets one: "office" is saved as "office.json".
        dialog->setDefaultSuffix(QStringLiteral("json"));
        dialog->selectFile(page.proposedExportName());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
            controller_->exportPrinterSettings(file.toStdString());
        });
        // Runs after a choice and after Cancel alike, while fileSelected comes only with a chosen
        // file. Left up, the flag would bring the dialog back at a later refresh.
        connect(dialog, &QFileDialog::finished, this, [this] { controller_->setShowExportPanel(false); });
        exportDialog_ = dialog;
        dialog->open();
    } else if (!page.showExportPanel() && exportDialog_) {
        exportDialog_->close();
    }
    syncEditorSheets();
}

// The rule of syncDialogs() for one editor sheet: `make` builds it when it is wanted and not
// there, and `closed` lowers the controller's flag when it finishes. `make` is called before this
// returns, while the connection keeps its own copy of `closed`, so callers can pass temporary
// lambdas.
void PrinterDetailsView::presentSheet(QPointer<QDialog>& sheet, bool wanted, const std::function<QDialog*()>& make,
                                      const std::function<void()>& closed) {
    if (wanted && !sheet) {
        QDialog* made = make();
        if (!made) {
            // No sheet could be made, so the flag is lowered now; otherwise each later refresh
            // would try again.
            closed();
            return;
        }
        made->setWindowModality(Qt::WindowModal);
        made->setAttribute(Qt::WA_DeleteOnClose);
        connect(made, &QDialog::finished, this, closed);
        sheet = made;
        made->open();
    } else if (!wanted && sheet) {
        sheet->close();
    }
}

// Each sheet is wanted only while there is a printer, so one that is open closes when the
// controller no longer has it. The lambdas take the printer as it is at this call, and an open
// sheet keeps the one it was made with.
void PrinterDetailsView::syncEditorSheets() {
    PrinterPageController& page = *controller_;
    PrinterSettings* printer = page.printer();
    presentSheet(
        sizesSheet_, printer && page.showSizes(),
        [this, printer]() -> QDialog* { return new SizesSheet(*printer, controller_->context(), this); },
        [this] { controller_->setShowSizes(false); });
    presentSheet(
        extractionsSheet_, printer && page.showExtractions(),
        [this, printer]() -> QDialog* {
            // The sheet keeps this callback for later. Should the context be destroyed first, the
            // QPointer is null and saving does nothing.
            QPointer<ModelContext> context(&controller_->context());
            auto* list = new ExtractionsController(printer, [context] {
                if (context) (void)context->save();
            });
            return new ExtractionsSheet(list, this);
        },
        [this] { controller_->setShowExtractions(false); });
    presentSheet(
        actionsSheet_, printer && page.showActions(),
        [this, printer]() -> QDialog* {
            // An empty actionsEditor gives null, which presentSheet() answers by lowering the
            // flag, so the request ends without a sheet.
            const auto& make = controller_->services().actionsEditor;
            return make ? make(*printer, controller_->context(), this) : nullptr;
        },
        [this] { controller_->setShowActions(false); });
    presentSheet(
        iconSheet_, printer && page.showIconEditor(),
        [this, printer]() -> QDialog* {
            // The services may hold no icon writer; noIconWriter() then takes its place, so that a
            // null pointer is not dereferenced.
            PrinterIconWriter* writer = controller_->services().change.icons;
            return new IconEditorSheet(*printer, writer ? *writer : noIconWriter(), this);
        },
        [this] { controller_->setShowIconEditor(false); });
    presentSheet(
        previewSheet_, printer && page.showPreview(),
        [this, printer]() -> QDialog* {
            // The sheet gets two functions: one builds the test label of a size through the
            // controller, the other draws an image from the measures and resolutions it is given
            // and needs nothing from this page.
            return new LabelPreviewSheet(
                *printer, [this](const LabelSize* size) { controller_->buildTestLabel(size); },
                [](std::int64_t width, std::int64_t height, std::string_view caption, double dpiX, double dpiY) {
                    return renderTestLabel(width, height, caption, dpiX, dpiY);
                },
                this);
        },
        [this] { controller_->setShowPreview(false); });
}

// Tells the controller that the page is on screen, then refreshes directly instead of through the
// timer, so that changes made while it was hidden show at once.
void PrinterDetailsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    controller_->setPageVisible(true);
    refresh();
}

void PrinterDetailsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    controller_->setPageVisible(false);
}

// Escape in the search field clears the query through the controller, whose queryChanged then
// empties the field. Returning true ends the key there, so that neither the field nor a window
// around it acts on it as well.
bool PrinterDetailsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        controller_->clearSearch();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace brevanto::utility
