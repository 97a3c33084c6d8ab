#include "BrevantoPrintUtility/setup/SetupAssistantSheet.h"

#include <QDragEnterEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/mainwindow/pieces/Divider.h"
#include "BrevantoPrintUtility/app/DialogButtons.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/ScreenFit.h"
#include "BrevantoPrintUtility/app/TextRoom.h"
#include "BrevantoPrintUtility/mainwindow/pieces/LayoutTabOrder.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/pagelayout/LabelPDFIntake.h"
#include "BrevantoPrintUtility/pagelayout/LayoutControlWidgets.h"
#include "BrevantoPrintUtility/pagelayout/RoundedFill.h"
#include "BrevantoPrintUtility/setup/ConnectStepView.h"
#include "BrevantoPrintUtility/setup/FinishStepView.h"
#include "BrevantoPrintUtility/setup/LabelStepView.h"
#include "BrevantoPrintUtility/setup/PageStepView.h"
#include "BrevantoPrintUtility/setup/PrinterStepView.h"
#include "BrevantoPrintUtility/setup/SetupAssistantController.h"

namespace brevanto::utility {

using namespace SetupAssistant;

namespace {
constexpr int markerSize = 26;
constexpr int slideMilliseconds = 250;
constexpr int sidebarWidth = 210;
constexpr int sidebarMargin = 20;
constexpr int compactSidebarMargin = 12;
constexpr int sideMargin = 28;
constexpr int compactSideMargin = 16;
// Below this width the full sidebar would leave the step and its button row
// less than they need: at 1024 × 700 and 200 % the sheet is 512 wide.
constexpr int compactBelowWidth = 640;
// How much of the secondary colour tints the sidebar.
constexpr qreal sidebarTint = 0.07;

// A button that reads as a link: its title alone at its leading edge (or,
// without a title, its symbol), in its text colour, which follows the
// appearance (a style sheet's colour would stay as the sheet found it),
// framed while it has the focus.
class LinkButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override {
        const QSize inside = text().isEmpty() ? iconSize()
                                              : QSize(fontMetrics().horizontalAdvance(text()), lineHeight(font()));
        return inside + QSize(2 * focusRoom, 2 * focusRoom);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect inside = rect().adjusted(focusRoom, focusRoom, -focusRoom, -focusRoom);
        if (text().isEmpty()) {
            icon().paint(&p, inside);
        } else {
            p.setFont(font());
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter, text());
        }
        if (hasFocus()) {
            QStyleOptionFocusRect frame;
            frame.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &p, this);
        }
    }

private:
    static constexpr int focusRoom = 1;
};

QPushButton* barButton(const QString& text, const QString& name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setAutoDefault(false);
    button->setMinimumHeight(30);
    button->setMinimumWidth(90);
    return button;
}
} // namespace

SetupProgressRow::SetupProgressRow(const QString& label, int number, Phase phase, QWidget* parent)
    : QWidget(parent), label_(label), number_(number), phase_(phase) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QString name = label_ + QStringLiteral(", ");
    if (phase_ == Phase::done) name += localised("done");
    if (phase_ == Phase::current) name += localised("current step");
    setAccessibleName(name);
}

void SetupProgressRow::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    setToolTip(compact ? label_.toHtmlEscaped() : QString());
    updateGeometry();
    update();
}

QSize SetupProgressRow::sizeHint() const { return {compact_ ? markerSize : 160, markerSize + 14}; }

void SetupProgressRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF marker(0, (height() - markerSize) / 2.0, markerSize, markerSize);
    QColor fill;
    switch (phase_) {
    case Phase::current: fill = accentColour(pal); break;
    case Phase::done: fill = ViewColour(ViewColour::green).resolve(pal); break;
    case Phase::upcoming: fill = withOpacity(secondaryColour(pal), 0.2); break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(marker);
    const QFont markFont = textStyleFont(TextStyle::caption, QFont::Bold);
    if (phase_ == Phase::done) {
        const QFontMetricsF metrics(markFont);
        const qreal side = metrics.height();
        p.drawPixmap(QPointF(marker.center().x() - side / 2, marker.center().y() - side / 2),
                     symbolPixmap(QStringLiteral("checkmark"), side, Qt::white, devicePixelRatioF()));
    } else {
        p.setFont(markFont);
        // The number of a step still to come stands on its pale disc, which
        // lies on the sidebar's tint: the secondary colour as it is reads at
        // under 4 : 1 there.
        const QColor sidebar = composited(withOpacity(secondaryColour(pal), sidebarTint), pal.color(QPalette::Window));
        p.setPen(phase_ == Phase::current ? QColor(Qt::white)
                                          : readableOn(secondaryColour(pal), {composited(fill, sidebar)}, pal));
        p.drawText(marker, Qt::AlignCenter, QString::number(number_));
    }
    if (compact_) return;
    QFont labelFont = font();
    labelFont.setWeight(phase_ == Phase::current ? QFont::DemiBold : QFont::Normal);
    p.setFont(labelFont);
    p.setPen(phase_ == Phase::upcoming ? secondaryColour(pal) : pal.color(QPalette::WindowText));
    const QRectF text(markerSize + 10, 0, width() - markerSize - 10, height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(labelFont).elidedText(label_, Qt::ElideRight, int(text.width())));
}

namespace {
// The sheet's size where the screen has the room.
constexpr QSize sheetSize(780, 580);
} // namespace

SetupAssistantSheet::SetupAssistantSheet(SetupAssistantController* controller, QWidget* parent,
                                         std::shared_ptr<PDFFileChooser> chooser)
    : QDialog(parent), controller_(controller),
      chooser_(chooser ? std::move(chooser) : std::make_shared<DialogPDFFileChooser>()) {
    controller_->setParent(this);
    setObjectName(QStringLiteral("setupAssistant"));
    setWindowTitle(localised("Set Up a Printer"));
    setAccessibleName(windowTitle());
    setAcceptDrops(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeSidebar());
    row->addWidget(new Divider(Qt::Vertical));

    auto* main = new QVBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    header_ = new PanelHeader(QStringLiteral("cable.connector"), QString(), QString());
    header_->setObjectName(QStringLiteral("stepHeader"));
    header_->setContentsMargins(28, 24, 28, 14);
    // A long title takes a second line rather than widening the sheet.
    header_->titleLabel()->setWordWrap(true);
    // A step that scrolls itself scrolls below the header on a screen too
    // small for the sheet; the others scroll with the header. The buttons
    // below stay in view either way.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("setupBody"));
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(header_);
    stepArea_ = new QWidget;
    stepArea_->setObjectName(QStringLiteral("stepArea"));
    stepArea_->installEventFilter(this);
    bodyColumn->addWidget(stepArea_, 1);
    main->addWidget(scrollingArea(body), 1);
    main->addWidget(new Divider);
    auto* bar = new QHBoxLayout;
    bar_ = bar;
    bar->setContentsMargins(sideMargin, 16, sideMargin, 16);
    bar->setSpacing(10);
    cancel_ = barButton(localised("Cancel"), QStringLiteral("cancelButton"));
    back_ = barButton(localised("Back"), QStringLiteral("backButton"));
    continue_ = barButton(localised("Continue"), QStringLiteral("continueButton"));
    create_ = barButton(localised("Create Printer"), QStringLiteral("createPrinterButton"));
    // The prominent look of the sheet's default action, following the
    // appearance as it changes.
    for (QPushButton* prominent : {continue_, create_}) setProminent(prominent);
    // Continue and Create Printer take turns as the accepting button.
    bar->addWidget(dialogButtonBox({{back_, QDialogButtonBox::ActionRole},
                                    {cancel_, QDialogButtonBox::RejectRole},
                                    {continue_, QDialogButtonBox::AcceptRole},
                                    {create_, QDialogButtonBox::AcceptRole}},
                                   continue_));
    main->addLayout(bar);
    row->addLayout(main, 1);
    fitToScreen(this, sheetSize, sheetSize, true, true);

    highlight_ = new DropTargetHighlight(stepArea_);

    slide_.setDuration(slideMilliseconds);
    slide_.setEasingCurve(QEasingCurve::InOutQuad);
    slide_.setStartValue(0.0);
    slide_.setEndValue(1.0);

    connect(cancel_, &QPushButton::clicked, controller_, &SetupAssistantController::cancel);
    connect(back_, &QPushButton::clicked, controller_, &SetupAssistantController::goBack);
    connect(continue_, &QPushButton::clicked, controller_, &SetupAssistantController::goForward);
    connect(create_, &QPushButton::clicked, controller_, &SetupAssistantController::createPrinter);
    connect(blank_, &QPushButton::clicked, controller_, &SetupAssistantController::startBlank);
    connect(controller_, &SetupAssistantController::stateChanged, this, &SetupAssistantSheet::refresh);
    connect(controller_, &SetupAssistantController::stepChanged, this, [this] { showStep(true); });
    connect(controller_, &SetupAssistantController::closeRequested, this,
            [this](bool created) { QDialog::done(created ? QDialog::Accepted : QDialog::Rejected); });
    showStep(false);
}

SetupAssistantSheet::~SetupAssistantSheet() {
    // The step views (also one still waiting for its deleteLater) read the
    // controller, which as the sheet's first child would go before them.
    qDeleteAll(stepArea_->findChildren<SetupStepView*>(Qt::FindDirectChildrenOnly));
    controller_->stopDiscovery();
}

QWidget* SetupAssistantSheet::makeSidebar() {
    auto* sidebar = new SecondaryFillPanel(0, sidebarTint);
    sidebar_ = sidebar;
    sidebar->setObjectName(QStringLiteral("setupSidebar"));
    sidebar->setFixedWidth(sidebarWidth);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(sidebarMargin, sidebarMargin, sidebarMargin, sidebarMargin);
    column->setSpacing(0);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(new SymbolLabel(QStringLiteral("printer.fill"),
                                     QFontMetricsF(textStyleFont(TextStyle::title2)).height() * 0.9,
                                     ViewColour::accent));
    auto* titleText = sidebarTitle_ = new QLabel(localised("Set Up a Printer"));
    titleText->setObjectName(QStringLiteral("setupTitle"));
    titleText->setTextFormat(Qt::PlainText);
    titleText->setFont(textStyleFont(TextStyle::headline));
    title->addWidget(titleText, 1);
    column->addLayout(title);
    column->addSpacing(24);
    progress_ = new QVBoxLayout;
    progress_->setSpacing(0);
    column->addLayout(progress_);
    column->addStretch(1);
    blank_ = new LinkButton(localised("Start with a Blank Printer"));
    blank_->setObjectName(QStringLiteral("blankPrinterButton"));
    blank_->setAccessibleName(blank_->text());
    blank_->setFlat(true);
    blank_->setAutoDefault(false);
    blank_->setCursor(Qt::PointingHandCursor);
    blank_->setFont(textStyleFont(TextStyle::caption));
    // The accent as text, which reads on the sidebar; the accent that fills
    // a selected row would not (2.9 : 1 in the dark).
    setForeground(blank_, ViewColour::accent);
    column->addWidget(blank_, 0, Qt::AlignLeft);
    return sidebar;
}

QList<SetupProgressRow*> SetupAssistantSheet::progressRows() const {
    QList<SetupProgressRow*> rows;
    for (int i = 0; i < progress_->count(); ++i)
        if (auto* r = qobject_cast<SetupProgressRow*>(progress_->itemAt(i)->widget())) rows.append(r);
    return rows;
}

void SetupAssistantSheet::refreshProgress() {
    const State& s = controller_->state();
    const auto sequence = steps(s.choice);
    const auto at = std::find(sequence.begin(), sequence.end(), s.step) - sequence.begin();
    std::vector<int> key;
    for (const Step step : sequence) key.push_back(static_cast<int>(step));
    key.push_back(static_cast<int>(at));
    if (key == shownProgress_) return;
    shownProgress_ = key;
    while (QLayoutItem* item = progress_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const auto phase = static_cast<std::ptrdiff_t>(i) < at    ? SetupProgressRow::Phase::done
                           : static_cast<std::ptrdiff_t>(i) == at ? SetupProgressRow::Phase::current
                                                                  : SetupProgressRow::Phase::upcoming;
        auto* row = new SetupProgressRow(localised(face(sequence[i]).progressLabel), static_cast<int>(i) + 1, phase);
        row->setObjectName(QStringLiteral("progressRow_%1").arg(static_cast<int>(sequence[i])));
        row->setCompact(compact_);
        progress_->addWidget(row);
    }
}

void SetupAssistantSheet::refresh() {
    const State& s = controller_->state();
    refreshProgress();
    const StepFace f = face(s);
    header_->setIcon(QString::fromLatin1(f.symbol));
    header_->setTitle(localised(f.title));
    header_->setSubtitle(localised(f.subtitle));
    const bool finish = s.step == Step::finish;
    back_->setVisible(s.step != Step::connect);
    continue_->setVisible(!finish);
    create_->setVisible(finish);
    continue_->setEnabled(controller_->canContinue());
    create_->setEnabled(controller_->canCreate());
    // The visible one of the two is the sheet's default: Return presses it
    // while it is enabled.
    continue_->setDefault(!finish);
    create_->setDefault(finish);
    highlight_->setTargeted(s.dropTargeted && s.step == Step::page);
}

void SetupAssistantSheet::showStep(bool animated) {
    const State& s = controller_->state();
    SetupStepView* view = nullptr;
    switch (s.step) {
    case Step::connect: view = new ConnectStepView(controller_); break;
    case Step::printer: view = new PrinterStepView(controller_); break;
    case Step::label: view = new LabelStepView(controller_); break;
    case Step::page: view = new PageStepView(controller_, chooser_); break;
    case Step::finish: view = new FinishStepView(controller_); break;
    }
    slide_.stop();
    slide_.disconnect(this);
    // Later: the event that moved on may still be on its way through the old view.
    if (step_) {
        step_->hide();
        step_->deleteLater();
    }
    step_ = view;
    // Opaque, so that its fade blends from the window's colour.
    view->setAutoFillBackground(true);
    view->setParent(stepArea_);
    fitStepMargins(view);
    stepArea_->setMinimumHeight(view->minimumSizeHint().height());
    view->installEventFilter(this);
    view->setGeometry(stepArea_->rect());
    view->show();
    highlight_->raise();
    refresh();
    // Each step starts at its first control (the first card, the first
    // field), not at a button of the sheet's bottom row.
    if (const auto stops = layoutTabStops(view); !stops.empty()) stops.front()->setFocus(Qt::OtherFocusReason);
    if (!animated || !isVisible()) return;
    // The new step slides in from the side it comes from, fading in.
    const int direction = s.movingForward ? 1 : -1;
    auto* fade = new QGraphicsOpacityEffect(view);
    view->setGraphicsEffect(fade);
    QPointer<SetupStepView> target(view);
    auto place = [this, target, fade, direction](const QVariant& v) {
        if (!target) return;
        const double t = v.toDouble();
        target->move(static_cast<int>((1.0 - t) * 40 * direction), 0);
        fade->setOpacity(t);
    };
    connect(&slide_, &QVariantAnimation::valueChanged, this, place);
    connect(&slide_, &QVariantAnimation::finished, this, [target] {
        if (!target) return;
        target->move(0, 0);
        target->setGraphicsEffect(nullptr);
    });
    place(0.0);
    slide_.start();
}

void SetupAssistantSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    setCompactSidebar(width() < compactBelowWidth);
}

// A step's column keeps less room at its sides in a narrow sheet.
void SetupAssistantSheet::fitStepMargins(SetupStepView* view) const {
    auto* content = view->findChild<QWidget*>(QStringLiteral("stepContent"));
    QLayout* column = content ? content->layout() : view->layout();
    if (!column) return;
    const int side = compact_ ? compactSideMargin : sideMargin;
    const QMargins m = column->contentsMargins();
    column->setContentsMargins(side, m.top(), side, m.bottom());
}

void SetupAssistantSheet::setCompactSidebar(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    const int margin = compact ? compactSidebarMargin : sidebarMargin;
    sidebar_->layout()->setContentsMargins(margin, margin, margin, margin);
    sidebar_->setFixedWidth(compact ? markerSize + 2 * margin : sidebarWidth);
    sidebarTitle_->setVisible(!compact);
    for (SetupProgressRow* row : progressRows()) row->setCompact(compact);
    if (step_) fitStepMargins(step_);
    // The blank printer's link becomes its symbol, named by its tooltip and
    // for assistive technologies by its accessible name.
    const QString blank = localised("Start with a Blank Printer");
    blank_->setText(compact ? QString() : blank);
    blank_->setIcon(compact ? symbolIcon(QStringLiteral("doc.badge.plus"), markerSize, ViewColour::accent) : QIcon());
    blank_->setIconSize(QSize(markerSize, markerSize));
    blank_->setMinimumSize(compact ? QSize(markerSize, markerSize) : QSize());
    blank_->setToolTip(compact ? blank.toHtmlEscaped() : QString());
    header_->setContentsMargins(compact ? QMargins(16, 12, 16, 8) : QMargins(28, 24, 28, 14));
    const int bar = compact ? compactSideMargin : sideMargin;
    const QMargins m = bar_->contentsMargins();
    bar_->setContentsMargins(bar, m.top(), bar, m.bottom());
}

bool SetupAssistantSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stepArea_ && event->type() == QEvent::Resize && step_) step_->setGeometry(stepArea_->rect());
    // A step that grows (a section opened) keeps the room it needs; the
    // sheet's scroll area scrolls if that is more than the screen's.
    // (Asked of a step view only while it is one: a step being destroyed
    // still sends events.)
    if (event->type() == QEvent::LayoutRequest)
        if (auto* view = qobject_cast<SetupStepView*>(watched); view && view == step_.data())
            stepArea_->setMinimumHeight(view->minimumSizeHint().height());
    return QDialog::eventFilter(watched, event);
}

void SetupAssistantSheet::showEvent(QShowEvent* event) {
    controller_->startDiscovery();
    QDialog::showEvent(event);
}

void SetupAssistantSheet::hideEvent(QHideEvent* event) {
    controller_->stopDiscovery();
    QDialog::hideEvent(event);
}

void SetupAssistantSheet::done(int result) {
    controller_->stopDiscovery();
    QDialog::done(result);
}

// Escape and the window's close button end the sheet as Cancel does.
void SetupAssistantSheet::reject() {
    if (controller_->finished()) return QDialog::reject();
    controller_->cancel();
}

void SetupAssistantSheet::dragEnterEvent(QDragEnterEvent* event) {
    if (controller_->state().step != Step::page || !dragCarriesFiles(event->mimeData())) return event->ignore();
    event->acceptProposedAction();
    controller_->setDropTargeted(true);
}

void SetupAssistantSheet::dragLeaveEvent(QDragLeaveEvent* event) {
    controller_->setDropTargeted(false);
    QDialog::dragLeaveEvent(event);
}

void SetupAssistantSheet::dropEvent(QDropEvent* event) {
    controller_->setDropTargeted(false);
    if (controller_->state().step != Step::page || !event->mimeData()->hasUrls() ||
        event->mimeData()->urls().isEmpty())
        return event->ignore();
    event->acceptProposedAction();
    if (auto pdf = pdfFromDrop(event->mimeData()->urls())) controller_->analysePagePDF(*pdf);
}

QDialog* makeSetupAssistantSheet(QWidget* parent, std::function<void(PrinterSettings*)> onCreate,
                                 std::function<void()> onBlank) {
    SetupAssistantController::Environment environment;
    environment.onCreate = std::move(onCreate);
    environment.onBlank = std::move(onBlank);
    return new SetupAssistantSheet(new SetupAssistantController(std::move(environment)), parent);
}

} // namespace brevanto::utility
