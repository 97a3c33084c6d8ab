/*
 * Shows a printer's extraction groups as a column of cards and opens the dialogs that add, edit
 * and delete them. Control runs in a circle: a click opens the assistant or a confirmation, the
 * answer goes to the controller, and its groupsChanged signal makes rebuild() replace the cards.
 * The dialogs are opened without waiting, so their results arrive later through callbacks. Cards
 * know their group only by the position they were built with, which is why a change to the list
 * has to be followed by a rebuild.
 */
#include "BrevantoPrintUtility/pagelayout/ExtractionsSheet.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/DialogButtons.h"
#include "BrevantoPrintUtility/actions/BeforeActionsPreview.h"
#include "BrevantoPrintUtility/actions/PageImage.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/ScreenFit.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PlainLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantController.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantSheet.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionRules.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionsController.h"
#include "BrevantoPrintUtility/pagelayout/PageDiagramWidget.h"
#include "BrevantoPrintUtility/model/ShownText.h"

namespace brevanto::utility {

namespace {

// The empty state and each card on the one card look.
class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the edge on pixel centres: a panel 200 pixels wide gets a
        // surface from 0.5 to 199.5, so a one-pixel line along it is not cut off.
        paintCardSurface(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), palette(), 0, 12);
    }
};

// The card's body: a flat button over the thumbnail and the texts.
class CardButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // Drawing nothing lets the card surface show through behind the child widgets, while the
    // clicks and the accessible role of a button remain.
    void paintEvent(QPaintEvent*) override {}
};

// A plain label that lets clicks through to the row under it.
QLabel* plain(const QString& text, TextStyle style, QFont::Weight weight = QFont::Normal) {
    QLabel* l = plainLabel(text, style, weight);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace

ExtractionsSheet::ExtractionsSheet(ExtractionsController* controller, QWidget* parent,
                                   std::shared_ptr<PDFFileChooser> chooser)
    : QDialog(parent), controller_(controller), chooser_(std::move(chooser)) {
    // Reparenting gives the sheet ownership: the controller must have been made with new, and it
    // is destroyed together with the sheet.
    controller_->setParent(this);
    setObjectName(QStringLiteral("extractionsSheet"));
    setWindowTitle(localised("Label Extractions"));
    setAccessibleName(localised("Label Extractions"));
    fitToScreen(this, QSize(), QSize(520, 520));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // The content follows the width of the viewport, so the wrapping labels break their lines to
    // fit it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new PanelHeader(QStringLiteral("square.grid.2x2.fill"), localised("Label Extractions"),
                                      localised("Use this if your labels are part of a larger page")));

    empty_ = new Panel;
    empty_->setObjectName(QStringLiteral("noExtractionsPanel"));
    empty_->setMinimumHeight(152);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(16, 16, 16, 16);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new SymbolLabel(QStringLiteral("square.dashed"), 30, ViewColour::secondary), 0,
                           Qt::AlignHCenter);
    QLabel* emptyText = plain(localised("No extractions yet. Add one to crop regions from a page onto labels."),
                              TextStyle::body);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyText->setWordWrap(true);
    setForeground(emptyText, ViewColour::secondary);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    column->addWidget(empty_);

    // The cards get a layout of their own between the empty panel and the footer, so rebuild() can
    // simply append to it without working out an index in the outer column.
    cardColumn_ = new QVBoxLayout;
    cardColumn_->setSpacing(10);
    column->addLayout(cardColumn_);
    QLabel* footer = plain(localised("Each extraction can install as its own printer, or as a selectable paper size."),
                           TextStyle::caption);
    footer->setWordWrap(true);
    setForeground(footer, ViewColour::secondary);
    column->addWidget(footer);
    add_ = new QPushButton(localised("Add Extraction"));
    add_->setObjectName(QStringLiteral("addExtractionButton"));
    add_->setAccessibleName(add_->text());
    add_->setIcon(symbolIcon(QStringLiteral("plus"), 14, ViewColour::text));
    // Push buttons in a QDialog are auto-default, which would let Enter open the assistant from
    // here.
    add_->setAutoDefault(false);
    // No position means a new group.
    connect(add_, &QPushButton::clicked, this, [this] { openAssistant(std::nullopt); });
    column->addWidget(add_, 0, Qt::AlignLeft);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // The bar lies outside the scroll area, so Done stays in view however long the list grows.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(24, 8, 24, 16);
    done_ = new QPushButton(localised("Done"));
    done_->setObjectName(QStringLiteral("doneButton"));
    done_->setAccessibleName(done_->text());
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(dialogButtonBox({{done_, QDialogButtonBox::AcceptRole}}, done_));
    outer->addLayout(bar);

    connect(controller_, &ExtractionsController::groupsChanged, this, &ExtractionsSheet::rebuild);
    // The signal only reports later changes, so this first call shows what the controller already
    // holds.
    rebuild();
}

void ExtractionsSheet::showEvent(QShowEvent* event) {
    // Loading emits groupsChanged, and rebuild() runs within this call, so the cards are up to
    // date before the base class handles the event. The list is read again on later show events
    // too.
    controller_->loadGroups();
    QDialog::showEvent(event);
}

void ExtractionsSheet::rebuild() {
    for (QWidget* c : cards_) {
        // Hiding takes the old card out of the layout at once, while deleteLater leaves the object
        // alive until control returns to the event loop, in case one of its handlers is still
        // running.
        c->hide();
        c->deleteLater();
    }
    cards_.clear();
    const auto& groups = controller_->groups();
    empty_->setVisible(groups.empty());
    for (int i = 0; i < static_cast<int>(groups.size()); ++i) {
        QWidget* c = card(i);
        cards_ << c;
        cardColumn_->addWidget(c);
        // This has to follow addWidget, which gives the card its parent; a widget shown without a
        // parent opens as a window of its own.
        c->show();
    }
}

QWidget* ExtractionsSheet::card(int position) {
    // The position must be valid, as nothing here checks it. The reference is used only while the
    // card is built; the click handlers capture the position instead, because a change to the list
    // can leave the reference dangling.
    const model::ExtractionGroupConfig& group = controller_->groups()[static_cast<std::size_t>(position)];
    auto* panel = new Panel;
    panel->setObjectName(QStringLiteral("extractionCard%1").arg(position));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    auto* body = new CardButton;
    body->setObjectName(QStringLiteral("editExtractionButton%1").arg(position));
    body->setFlat(true);
    body->setCursor(Qt::PointingHandCursor);
    const QString name = shownName(group.name);
    const QString summary = QString::fromStdString(extraction::groupSummary(group));
    // The button has no text of its own, so assistive technologies would find it unnamed without
    // this.
    body->setAccessibleName(name);
    body->setAccessibleDescription(summary);
    auto* bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(12);
    auto* thumbnail = new PageDiagramWidget;
    thumbnail->setObjectName(QStringLiteral("extractionThumbnail"));
    thumbnail->setFixedSize(54, 68);
    thumbnail->setInput(extraction::thumbnail(group));
    // Clicks pass to the button underneath, so pressing the thumbnail opens the group like the
    // rest of the card.
    thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    bodyRow->addWidget(thumbnail);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(plain(name, TextStyle::body, QFont::Medium));
    QLabel* summaryLabel = plain(summary, TextStyle::caption);
    summaryLabel->setObjectName(QStringLiteral("extractionSummary"));
    setForeground(summaryLabel, ViewColour::secondary);
    texts->addWidget(summaryLabel);
    bodyRow->addLayout(texts, 1);
    auto* chevron = new SymbolLabel(QStringLiteral("chevron.right"), 11, ViewColour::secondary);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    bodyRow->addWidget(chevron);
    // A push button takes its size hint from its own text and icon, not from the layout inside it.
    // Without this minimum the row could become lower than the 68-pixel thumbnail.
    body->setMinimumHeight(68);
    connect(body, &QPushButton::clicked, this, [this, position] { openAssistant(position); });
    row->addWidget(body, 1);

    // The trash button sits beside the body instead of inside it, so pressing it does not open the
    // assistant as well.
    auto* trash = new QToolButton;
    trash->setObjectName(QStringLiteral("deleteExtractionButton%1").arg(position));
    trash->setAutoRaise(true);
    trash->setIcon(symbolIcon(QStringLiteral("trash"), 14, ViewColour::secondary));
    trash->setToolTip(plainToolTip(localised("Delete")));
    trash->setAccessibleName(localised("Delete"));
    connect(trash, &QToolButton::clicked, this, [this, position] { askToDelete(position); });
    row->addWidget(trash);

    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    // A child that ignores the context-menu event passes it to its parent, so a right-click on the
    // body arrives here too, with the point in panel coordinates.
    connect(panel, &QWidget::customContextMenuRequested, this, [this, panel, position](const QPoint& at) {
        auto* menu = new QMenu(panel);
        // popup() returns at once, so the menu has to delete itself on closing; otherwise each
        // right-click would leave one more menu on the panel.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* remove = menu->addAction(
            symbolIcon(QStringLiteral("trash"), 14, ViewColour::red),
            localised("Delete"));
        remove->setObjectName(QStringLiteral("deleteExtractionMenuItem"));
        connect(remove, &QAction::triggered, this, [this, position] { askToDelete(position); });
        menu->popup(panel->mapToGlobal(at));
    });
    return panel;
}

void ExtractionsSheet::openAssistant(std::optional<int> editPosition) {
    const auto& groups = controller_->groups();
    // With two groups only positions 0 and 1 open the assistant; others do nothing.
    if (editPosition && (*editPosition < 0 || *editPosition >= static_cast<int>(groups.size()))) return;
    ExtractionAssistantController::Inputs inputs;
    inputs.sizes = controller_->assistantSizes();
    // The group is copied, so the assistant keeps its starting values even if the list changes
    // while it is open.
    if (editPosition) inputs.existing = groups[static_cast<std::size_t>(*editPosition)];
    inputs.printerName = controller_->printer()->name();
    inputs.hasBeforeActions = controller_->printerHasBeforeActions();
    // The cut-out labels show what the printer's before-print actions make of
    // the page; the actions are read when the page is analysed.
    QPointer<PrinterSettings> printer(controller_->printer());
    inputs.beforeActionsPreview = [printer](const QImage& page, QSizeF points) -> std::optional<QImage> {
        // The QPointer becomes null when the printer object is destroyed, and the preview then
        // gives no image instead of reading a dead object.
        if (!printer) return std::nullopt;
        return previewBeforeActions(page, points, printer->actions(), watermarkFolder());
    };
    // The position is the one the sheet was opened with, whatever happens to
    // the list meanwhile.
    QPointer<ExtractionsController> list(controller_);
    if (editPosition)
        inputs.onCreate = [list, p = *editPosition](model::ExtractionGroupConfig g) {
            // replaceGroup checks the position again at this moment, so a group that has since
            // left the end of the list is not written.
            if (list) list->replaceGroup(p, g);
        };
    else
        inputs.onCreate = [list](model::ExtractionGroupConfig g) {
            if (list) list->appendGroup(g);
        };
    auto* assistant = new ExtractionAssistantSheet(new ExtractionAssistantController(std::move(inputs)), this, chooser_);
    // open() below returns immediately and nothing here waits for the result, so the sheet must
    // free itself when it closes.
    assistant->setAttribute(Qt::WA_DeleteOnClose);
    assistant_ = assistant;
    assistant->open();
}

void ExtractionsSheet::askToDelete(int position) {
    // The controller has to hold the position before the box is answered, because confirmDelete
    // takes no argument and reads it from there.
    controller_->requestDelete(position);
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("deleteExtractionConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    const auto& groups = controller_->groups();
    // An out-of-range position gives an empty name instead of reading past the end of the list.
    const std::string name = position >= 0 && std::size_t(position) < groups.size() ? groups[std::size_t(position)].name
                                                                                     : std::string();
    box->setText(localised("Delete “%@”?", shownName(name).toStdString()));
    // The name is free text; with the automatic format, a name containing tags could be shown as
    // rich text.
    box->setTextFormat(Qt::PlainText);
    box->setAccessibleName(box->text());
    QPushButton* remove = box->addButton(localised("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDeleteButton"));
    remove->setAccessibleName(remove->text());
    QPushButton* cancel = box->addButton(localised("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
    cancel->setAccessibleName(cancel->text());
    // Enter then cancels, so deleting takes a deliberate choice of the other button.
    box->setDefaultButton(cancel);
    confirm_ = box;
    // finished arrives however the box is closed. Comparing the clicked button means that Escape
    // or closing the window counts as a cancel, so the pending position is cleared in either case.
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        if (box->clickedButton() == remove)
            controller_->confirmDelete();
        else
            controller_->cancelDelete();
    });
    box->open();
}

} // namespace brevanto::utility
