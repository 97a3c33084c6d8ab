/*
 * Builds the setup step that asks how a label sits on its page and shows further controls when it
 * sits on a larger one. The constructor creates the widgets once and wires them so that choices go
 * to the controller as calls. refresh() is the way back: it copies the controller's state into the
 * tiles, popup, name card and hint. The layout editor stands apart, as it gets controller->page()
 * at construction and refresh() passes it nothing.
 */
#include "BrevantoPrintUtility/setup/PageStepView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/pagelayout/LabelPDFIntake.h"
#include "BrevantoPrintUtility/pagelayout/LayoutControlWidgets.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutEditorView.h"
#include "BrevantoPrintUtility/setup/SetupAssistantController.h"

namespace brevanto::utility {

using namespace SetupAssistant;

// refresh() uses the widget pointers without checking them, so follow() stays last, once they are
// all set.
PageStepView::PageStepView(SetupAssistantController* controller, std::shared_ptr<PDFFileChooser> chooser,
                           QWidget* parent)
    : SetupStepView(controller, parent), chooser_(std::move(chooser)) {
    setObjectName(QStringLiteral("pageStep"));
    QVBoxLayout* column = scrollingColumn(16);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    // The lambda writes this->controller() because the bare name would mean the constructor's
    // parameter, which it doesn't capture.
    fullPage_ = new PageKindTile(QStringLiteral("tag"), localised("No"), localised("Label fills the whole page"), false,
                                 [this] { this->controller()->selectPageKind(PageKind::fullPage); });
    fullPage_->setObjectName(QStringLiteral("fullPageTile"));
    single_ = new PageKindTile(QStringLiteral("rectangle.portrait"), localised("A single label"),
                               localised("One label on a larger page, such as A4"), false,
                               [this] { this->controller()->selectPageKind(PageKind::single); });
    single_->setObjectName(QStringLiteral("singleLabelTile"));
    several_ = new PageKindTile(QStringLiteral("square.grid.2x2"), localised("Multiple labels"),
                                localised("Several labels on a larger page"), false,
                                [this] { this->controller()->selectPageKind(PageKind::several); });
    several_->setObjectName(QStringLiteral("multipleLabelsTile"));
    tiles->addWidget(fullPage_);
    tiles->addWidget(single_);
    tiles->addWidget(several_);
    column->addLayout(tiles);

    // One container for the larger-page controls, so that refresh() shows or hides them with a
    // single call.
    details_ = new QWidget;
    details_->setObjectName(QStringLiteral("pageDetails"));
    auto* detailColumn = new QVBoxLayout(details_);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(16);

    auto* labelCard = new CardGroup(localised("Label"), QStringLiteral("tag.fill"));
    sizePopup_ = new StretchPopup;
    sizePopup_->setObjectName(QStringLiteral("pageLabelSizePopup"));
    sizePopup_->setAccessibleName(localised("Label"));
    connect(sizePopup_, &StretchPopup::selectionChosen, controller, &SetupAssistantController::selectSizeOption);
    labelCard->addRow(sizePopup_);
    detailColumn->addWidget(labelCard);

    // textChanged, unlike textEdited, is also emitted when code sets a different text, so such a
    // change reaches setExtractionName() too.
    nameCard_ = new ExtractionNameCard;
    // As typed or as an assistive technology sets it.
    connect(nameCard_->nameField(), &QLineEdit::textChanged, controller, &SetupAssistantController::setExtractionName);
    connect(nameCard_, &ExtractionNameCard::installAsSizeChosen, controller, &SetupAssistantController::setInstallAsSize);
    detailColumn->addWidget(nameCard_);

    hint_ = new LabelPDFHint;
    hint_->setObjectName(QStringLiteral("labelPDFHint"));
    // The chooser is shared and may outlive this view. The QPointer turns null when the view is
    // destroyed, and a path that arrives after that is dropped.
    connect(hint_, &LabelPDFHint::chooseRequested, this, [this] {
        chooser_->choosePDF(window(), [guard = QPointer<PageStepView>(this)](const QString& path) {
            if (guard) guard->controller()->analysePagePDF(path);
        });
    });
    detailColumn->addWidget(hint_);
    editor_ = new PageLayoutEditorView(controller->page());
    editor_->setObjectName(QStringLiteral("pageLayoutEditor"));
    detailColumn->addWidget(editor_);
    column->addWidget(details_);
    column->addStretch(1);
    follow();
}

// Defined here because the header only forward-declares ExtractionNameCard.
QLineEdit* PageStepView::nameField() const { return nameCard_->nameField(); }

AddAsPopup* PageStepView::addAs() const { return nameCard_->addAs(); }

void PageStepView::refresh() {
    const State& s = controller()->state();
    // pageKind is optional, and an empty optional equals no value, so before a choice is made no
    // tile is selected.
    fullPage_->setSelected(s.pageKind == PageKind::fullPage);
    single_->setSelected(s.pageKind == PageKind::single);
    several_->setSelected(s.pageKind == PageKind::several);
    // The left operand guards the dereference. No choice and fullPage both give false and hide the
    // details; single and several show them.
    const bool onPage = s.pageKind && *s.pageKind != PageKind::fullPage;
    details_->setVisible(onPage);
    QStringList options;
    for (const auto& o : sizeOptions(s)) options << QString::fromStdString(o);
    sizePopup_->present(QString::fromStdString(sizeOptionText(chosenSize(s))), options);
    nameCard_->present(QString::fromStdString(s.extractionName), QString::fromStdString(namePlaceholder(s)),
                       s.page.installAsSize);
    // The explicit optional type gives both branches of the conditional a common type; without it
    // QString and nullopt wouldn't combine.
    hint_->setNote(s.pageDropNote ? std::optional<QString>(QString::fromStdString(*s.pageDropNote)) : std::nullopt);
}

} // namespace brevanto::utility
