/*
 * Builds the assistant's dialog and keeps it in step with its controller. Widget signals go to the
 * controller or its page, the controller answers with stateChanged, and refresh() writes the state
 * back into the widgets, so they hold no state of their own that counts. PDFs come from the hint's
 * chooser or from a drop, and both ways end in loadPDF(). Showing the sheet runs prepare(), so the
 * fields get their starting values only then. Closing also passes through the controller, whose
 * closeRequested ends the dialog.
 */
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantSheet.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/mainwindow/pieces/Divider.h"
#include "BrevantoPrintUtility/app/DialogButtons.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/ScreenFit.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/model/ShownText.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantController.h"
#include "BrevantoPrintUtility/pagelayout/LayoutControlWidgets.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutEditorView.h"

namespace brevanto::utility {

ExtractionAssistantSheet::ExtractionAssistantSheet(ExtractionAssistantController* controller, QWidget* parent,
                                                   std::shared_ptr<PDFFileChooser> chooser)
    : QDialog(parent), controller_(controller),
      chooser_(chooser ? std::move(chooser) : std::make_shared<DialogPDFFileChooser>()) {
    // The sheet becomes the controller's QObject parent and deletes it along with itself. The
    // caller must therefore pass one made with new, and must not use it after the sheet is gone.
    controller_->setParent(this);
    setObjectName(QStringLiteral("extractionAssistant"));
    setWindowTitle(controller_->title());
    setAccessibleName(controller_->title());
    fitToScreen(this, QSize(720, 760), QSize(720, 760), true);
    // Without this Qt would deliver none of the drag and drop events handled below.
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new PanelHeader(QStringLiteral("square.grid.2x2.fill"), controller_->title(),
                              localised("Some programs print a whole sheet with the label somewhere on it. We can cut "
                                        "the labels out for you."));
    header_->setContentsMargins(28, 24, 28, 14);
    column->addWidget(header_);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("extractionAssistantScroll"));
    // The content follows the viewport's width, so wrapped texts break to fit and the form needs
    // to scroll only up and down.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(28, 8, 28, 8);
    form->setSpacing(16);

    // Built in every case and shown or hidden by refresh(), since the controller learns whether
    // the group is irregular only in prepare(), after this constructor.
    irregular_ = new QWidget;
    irregular_->setObjectName(QStringLiteral("irregularNotice"));
    auto* notice = new QHBoxLayout(irregular_);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 14, ViewColour::orange), 0,
                      Qt::AlignTop);
    auto* noticeText = new QLabel(localised(
        "This extraction has labels placed one by one. Saving it here replaces them with the layout below."));
    noticeText->setTextFormat(Qt::PlainText);
    noticeText->setWordWrap(true);
    noticeText->setFont(textStyleFont(TextStyle::callout));
    setForeground(noticeText, ViewColour::orange);
    notice->addWidget(noticeText, 1);
    form->addWidget(irregular_);

    auto* labelCard = new CardGroup(localised("Label"), QStringLiteral("tag.fill"));
    sizePopup_ = new StretchPopup;
    sizePopup_->setObjectName(QStringLiteral("labelSizePopup"));
    sizePopup_->setAccessibleName(localised("Label"));
    labelCard->addRow(sizePopup_);
    form->addWidget(labelCard);
    connect(sizePopup_, &StretchPopup::selectionChosen, controller_, &ExtractionAssistantController::setSizeTitle);

    nameCard_ = new ExtractionNameCard;
    connect(nameCard_, &ExtractionNameCard::nameEdited, controller_, &ExtractionAssistantController::setName);
    // This choice is part of the page layout rather than a field of the controller, so it is
    // written into a copy of the model and set back on the page. The change returns to refresh()
    // by way of layoutChanged, which the controller forwards.
    connect(nameCard_, &ExtractionNameCard::installAsSizeChosen, this, [this](bool asSize) {
        PageLayoutModel m = controller_->page()->layout();
        m.installAsSize = asSize;
        controller_->page()->setLayout(m);
    });
    // The picker and the "Installs as" line share one container, so that refresh() can hide both
    // at once when the group is installed as a size.
    nameModeRow_ = new QWidget;
    auto* modeLayout = new QVBoxLayout(nameModeRow_);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(4);
    auto* modeRow = new QHBoxLayout;
    auto* modeLabel = new QLabel(localised("Printer name"));
    modeLabel->setTextFormat(Qt::PlainText);
    nameMode_ = new QComboBox;
    nameMode_->setObjectName(QStringLiteral("printerNameModePicker"));
    nameMode_->setAccessibleName(localised("Printer name"));
    // The item data holds the untranslated mode that the controller stores, and "append" is its
    // starting value. refresh() finds the entry by this data, so it must match the controller's
    // strings exactly, whatever language the visible text is in.
    nameMode_->addItem(localised("Append extraction name to printer name"), QStringLiteral("append"));
    nameMode_->addItem(localised("Use extraction name"), QStringLiteral("extraction"));
    modeLabel->setBuddy(nameMode_);
    // activated fires only when the user picks an entry. The setCurrentIndex() in refresh()
    // therefore doesn't come back here as a new choice.
    connect(nameMode_, &QComboBox::activated, this,
            [this](int i) { controller_->setNameMode(nameMode_->itemData(i).toString()); });
    modeRow->addWidget(modeLabel);
    modeRow->addWidget(nameMode_, 1);
    modeLayout->addLayout(modeRow);
    installsAs_ = new QLabel;
    installsAs_->setObjectName(QStringLiteral("installsAsLabel"));
    // The line contains a name typed by the user; as plain text, characters such as < show as they
    // are instead of being read as markup.
    installsAs_->setTextFormat(Qt::PlainText);
    installsAs_->setFont(textStyleFont(TextStyle::caption));
    setForeground(installsAs_, ViewColour::secondary);
    modeLayout->addWidget(installsAs_);
    nameCard_->addBelow(nameModeRow_);
    form->addWidget(nameCard_);

    auto* pageCard = new CardGroup(localised("Page"), QStringLiteral("doc.fill"));
    auto* pageColumn = new QWidget;
    auto* pageLayout = new QVBoxLayout(pageColumn);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(12);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    // Clicking a tile only asks the controller for the other page kind; which tile looks selected
    // is decided in refresh(), from the layout, so the two can't both be marked.
    single_ = new PageKindTile(QStringLiteral("rectangle.portrait"), localised("A single label"),
                               localised("One label on a larger page"), false,
                               [this] { controller_->selectPageKind(PageLayoutModel::Layout::single); });
    single_->setObjectName(QStringLiteral("singleLabelTile"));
    multiple_ = new PageKindTile(QStringLiteral("square.grid.2x2"), localised("Multiple labels"),
                                 localised("Several labels on a larger page"), false,
                                 [this] { controller_->selectPageKind(PageLayoutModel::Layout::several); });
    multiple_->setObjectName(QStringLiteral("multipleLabelsTile"));
    tiles->addWidget(single_);
    tiles->addWidget(multiple_);
    pageLayout->addLayout(tiles);
    hint_ = new LabelPDFHint;
    hint_->setObjectName(QStringLiteral("labelPDFHint"));
    connect(hint_, &LabelPDFHint::chooseRequested, this, [this] {
        // The chooser may answer after the sheet has been destroyed. The guard is then null and
        // the path is dropped, where a captured this would dangle.
        chooser_->choosePDF(this, [guard = QPointer<ExtractionAssistantSheet>(this)](const QString& path) {
            if (guard) guard->controller_->loadPDF(path);
        });
    });
    pageLayout->addWidget(hint_);
    // The editor works on the controller's own page object, so its edits need no copying back
    // before saving.
    editor_ = new PageLayoutEditorView(controller_->page());
    pageLayout->addWidget(editor_);
    pageCard->addRow(pageColumn);
    form->addWidget(pageCard);
    form->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    column->addWidget(new Divider);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(28, 16, 28, 16);
    cancel_ = new QPushButton(localised("Cancel"));
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setAccessibleName(cancel_->text());
    save_ = new QPushButton(controller_->saveTitle());
    save_->setObjectName(QStringLiteral("saveExtractionButton"));
    save_->setAccessibleName(save_->text());
    buttons->addWidget(dialogButtonBox({{cancel_, QDialogButtonBox::RejectRole}, {save_, QDialogButtonBox::AcceptRole}}, save_));
    column->addLayout(buttons);
    // Both buttons call the controller instead of accept() and reject(). It decides the outcome
    // first, and the dialog closes only on its signal.
    connect(cancel_, &QPushButton::clicked, controller_, &ExtractionAssistantController::cancel);
    connect(save_, &QPushButton::clicked, controller_, &ExtractionAssistantController::save);
    // Escape or the window's close reject the sheet as Cancel does: nothing is stored.
    connect(controller_, &ExtractionAssistantController::closeRequested, this,
            [this] { done(controller_->saved() ? QDialog::Accepted : QDialog::Rejected); });

    // Created as the last child of the sheet, so it stacks above the widgets made before it.
    highlight_ = new DropTargetHighlight(this);
    connect(controller_, &ExtractionAssistantController::stateChanged, this, &ExtractionAssistantSheet::refresh);
    // The first fill uses the controller's state before prepare(); the values the user sees come
    // with the stateChanged that prepare() emits.
    refresh();
}

QLineEdit* ExtractionAssistantSheet::nameField() const { return nameCard_->nameField(); }

AddAsPopup* ExtractionAssistantSheet::addAs() const { return nameCard_->addAs(); }

void ExtractionAssistantSheet::showEvent(QShowEvent* event) {
    // Runs before the base handler, so the widgets already hold the group's values when the sheet
    // appears. Later showings change nothing, as prepare() returns early once a size title is set.
    controller_->prepare();
    QDialog::showEvent(event);
}

// Writes everything again on each change instead of tracking what changed, so a new piece of state
// needs only a line here. The controller's setters ignore equal values, which ends any echo from a
// widget that reports the text just given to it.
void ExtractionAssistantSheet::refresh() {
    const PageLayoutModel& m = controller_->page()->layout();
    irregular_->setVisible(controller_->irregular());
    sizePopup_->present(controller_->sizeTitle(), controller_->sizeOptions());
    nameCard_->present(controller_->name(), controller_->suggestedName(), m.installAsSize);
    nameModeRow_->setVisible(!m.installAsSize);
    // findData() gives -1 for a mode that has no entry, and the picker then shows no selection
    // rather than a wrong one.
    const int mode = nameMode_->findData(controller_->nameMode());
    nameMode_->setCurrentIndex(mode);
    installsAs_->setText(localised("Installs as: %@", shownName(controller_->installedName()).toStdString()));
    single_->setSelected(m.isSingle());
    multiple_->setSelected(!m.isSingle());
    hint_->setNote(controller_->pageDropNote());
    highlight_->setTargeted(controller_->dropTargeted());
}

void ExtractionAssistantSheet::dragEnterEvent(QDragEnterEvent* event) {
    // Only the presence of files is tested at this point; whether one of them is a PDF is settled
    // at the drop. An ignored drag leaves the highlight off.
    if (!dragCarriesFiles(event->mimeData())) return event->ignore();
    event->acceptProposedAction();
    controller_->setDropTargeted(true);
}

void ExtractionAssistantSheet::dragLeaveEvent(QDragLeaveEvent* event) {
    controller_->setDropTargeted(false);
    QDialog::dragLeaveEvent(event);
}

void ExtractionAssistantSheet::dropEvent(QDropEvent* event) {
    // Qt sends no leave event when a drag ends in a drop, so the highlight has to be cleared here,
    // and before the early return below, or it would stay on.
    controller_->setDropTargeted(false);
    if (!event->mimeData()->hasUrls() || event->mimeData()->urls().isEmpty()) return event->ignore();
    event->acceptProposedAction();
    // When pdfFromDrop() finds nothing, the drop has been accepted but no load starts, and the
    // layout, preview and note stay as they were.
    if (auto pdf = pdfFromDrop(event->mimeData()->urls())) controller_->loadPDF(*pdf);
}

} // namespace brevanto::utility
