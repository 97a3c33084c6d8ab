/*
 * Builds the form once around a fixed frame of type tiles, name and buttons, and rebuilds only the
 * part in between when the draft's type changes. Data runs in a loop: a control passes its new
 * value to the controller's edit, and the controller's draftChanged signal runs sync, which copies
 * the draft back into the controls. The builder helpers register each bound control in lines_,
 * texts_ or syncs_, and sync walks those lists, so rebuildFields has to empty them together with
 * the widgets they refer to. Tile arrangement is separate, depending on the form's width and on
 * whether the draft is a shortcut action.
 */
#include "BrevantoPrintUtility/actions/ActionFormView.h"
#include "BrevantoPrintUtility/app/DialogButtons.h"
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/mainwindow/pieces/FlowLayout.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/actions/ActionsEditorController.h"
#include "BrevantoPrintUtility/actions/EditorPieces.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PlainLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

namespace {

// The switch has no default case, so a compiler can warn when a new type is added without a
// symbol. The return after it serves only values outside the enum.
const char* typeSymbol(ActionType type) {
    switch (type) {
    case ActionType::saveToFolder: return "folder";
    case ActionType::email: return "envelope";
    case ActionType::runScript: return "terminal";
    case ActionType::runShortcut: return "square.2.layers.3d";
    case ActionType::watermark: return "drop";
    case ActionType::pdfRegion: return "rectangle.dashed";
    case ActionType::customCommand: return "text.cursor";
    }
    return "folder";
}

// The layout comes back without a parent. The caller has to hand it to a widget or to another
// layout, which then owns it.
QHBoxLayout* row(int spacing) {
    auto* r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(spacing);
    return r;
}

// Installing the layout gives the new widget ownership of it and reparents the widgets already
// added, so a row can be filled before it has a widget.
QWidget* rowWidget(QHBoxLayout* layout) {
    auto* w = new QWidget;
    w->setLayout(layout);
    return w;
}

// Scales the button's own font instead of setting a fixed size, so it follows the style's font: 10
// points become 8.5.
QPushButton* smallButton(const QString& label, const QString& objectName) {
    auto* b = labelledButton(label, objectName);
    QFont f = b->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    b->setFont(f);
    return b;
}

} // namespace

// The controller is not owned and must not be null, since it is read during construction and by
// the controls' handlers later. The chooser may be null; the Choose buttons then do nothing.
ActionFormView::ActionFormView(ActionsEditorController* controller, std::shared_ptr<ActionFileChooser> chooser,
                               QWidget* parent)
    : QWidget(parent), controller_(controller), chooser_(std::move(chooser)) {
    setObjectName(QStringLiteral("actionForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);

    auto* tileBox = new QWidget;
    tileBox->setObjectName(QStringLiteral("actionTypeTiles"));
    tileGrid_ = new QGridLayout(tileBox);
    tileGrid_->setContentsMargins(0, 0, 0, 0);
    tileGrid_->setSpacing(6);
    // A tile is made for every type, including the shortcut one that is normally hidden, so
    // layoutTiles and sync can look up any type in tiles_ without checking. The click handler
    // changes only the type; the selected look comes from sync.
    for (ActionType type : allActionTypes()) {
        auto* tile = new TileChoice(QString::fromLatin1(typeSymbol(type)), actionTypeTitle(type), false, true,
                                    [this, type] { controller_->edit([type](ActionDraft& d) { d.type = type; }); },
                                    tileBox); // a tile left out of the grid still belongs to the form
        tile->setObjectName(QStringLiteral("actionTypeTile_") + rawValue(type));
        tile->setAccessibleName(actionTypeTitle(type));
        tiles_[type] = tile;
    }
    column->addWidget(fieldGroup(localised("Action"), tileBox, QStringLiteral("actionTypeGroup")));
    // The form has not been given its real width yet, so this is a first arrangement that
    // resizeEvent corrects.
    layoutTiles();

    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("actionNameField"));
    // The inner lambda holds the text by reference, so this relies on edit running it before
    // returning. The same holds for the other edit calls that capture with an ampersand.
    onFieldEdited(name_, this, [this](const QString& t) { controller_->edit([&](ActionDraft& d) { d.name = t; }); });
    column->addWidget(fieldGroup(localised("Name"), name_, QStringLiteral("actionNameGroup")));

    // An otherwise empty slot that keeps the place between name and buttons, so fields added after
    // a type change don't land below the buttons.
    fieldsHolder_ = new QVBoxLayout;
    fieldsHolder_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(fieldsHolder_);

    auto* buttons = row(8);
    cancel_ = labelledButton(localised("Cancel"), QStringLiteral("actionCancelButton"));
    primary_ = labelledButton(localised("Add Action"), QStringLiteral("actionPrimaryButton"));
    // The sheet makes the primary button its default while the form is open.
    buttons->addWidget(dialogButtonBox({{cancel_, QDialogButtonBox::RejectRole}, {primary_, QDialogButtonBox::AcceptRole}}, nullptr));
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, controller_, &ActionsEditorController::cancel);
    connect(primary_, &QPushButton::clicked, controller_, &ActionsEditorController::save);

    // Connected only once the name field and the buttons exist, because sync uses them without
    // checking for null.
    connect(controller_, &ActionsEditorController::draftChanged, this, &ActionFormView::sync);
    // Whether the email fields include the sendmail note is decided while they are built, so
    // refreshing values is not enough. Clearing fieldsType_ makes sync rebuild them even though
    // the type is the same. Texts come back from the draft, but focus and cursor position in those
    // fields are lost.
    connect(controller_, &ActionsEditorController::accountsChanged, this, [this] { fieldsType_.reset(); sync(); });
    // The first run also builds the type's fields, since the empty fieldsType_ differs from any
    // type.
    sync();
}

// Runs on every sync and every resize, so it works out the wanted grid first and touches the
// widgets only if that differs from the current one.
void ActionFormView::layoutTiles() {
    // This system has no Shortcuts: their tile shows only for an action
    // stored with that type, never as a choice for a new one.
    const bool shortcut = controller_->draft().type == ActionType::runShortcut;
    // Normally six of the seven tiles, and all seven while a shortcut action is being edited.
    const int offered = int(tiles_.size()) - (shortcut ? 0 : 1);
    // As many tiles side by side as the widest title lets fit, shared out
    // evenly over the rows (three and three rather than four and two), so
    // that every row spans the card's width.
    int least = 1;
    // A hidden shortcut tile is left out of the measurement, so its title can't reduce the number
    // of columns.
    for (auto& [type, tile] : tiles_)
        if (type != ActionType::runShortcut || shortcut) least = std::max(least, tile->minimumSizeHint().width());
    const int spacing = tileGrid_->horizontalSpacing();
    const QMargins margins = layout()->contentsMargins();
    const int available = width() - margins.left() - margins.right();
    // A row of n tiles has n - 1 gaps, so adding one spacing to the width lets each tile count as
    // its width plus a gap. With 452 available, a widest tile of 100 and spacing 6, 458 / 106
    // gives 4. The clamp keeps at least one column, even when the form is narrower than a tile.
    const int fit = std::clamp((available + spacing) / (least + spacing), 1, offered);
    // Both divisions round up. For six tiles with room for four, rows is 9 / 4 = 2 and columns is
    // 7 / 2 = 3. For seven tiles rows is 10 / 4 = 2 and columns 8 / 2 = 4, giving four and three.
    const int rows = (offered + fit - 1) / fit;
    const int columns = (offered + rows - 1) / rows;
    // The shortcut flag is compared as well, because showing or hiding that tile can leave the
    // column count unchanged. tileColumns_ starts at 0, which no result can equal, so the first
    // call goes through.
    if (columns == tileColumns_ && shortcut == shortcutTileShown_) return;
    tileColumns_ = columns;
    shortcutTileShown_ = shortcut;
    int i = 0;
    for (ActionType type : allActionTypes()) {
        // This takes the tile out of the grid only; it stays a child of the tile box and can be
        // added again at its new cell.
        tileGrid_->removeWidget(tiles_[type]);
        const bool shown = type != ActionType::runShortcut || shortcut;
        tiles_[type]->setVisible(shown);
        if (!shown) continue;
        // The index counts shown tiles only, so a hidden one leaves no gap. With three columns,
        // the fifth tile has index 4 and goes to row 1, column 1.
        tileGrid_->addWidget(tiles_[type], i / columns, i % columns);
        ++i;
    }
    // A column left over from a wider grid keeps no stretch: empty, it
    // would still take its share of the width.
    for (int c = 0; c < std::max(columns, tileGrid_->columnCount()); ++c) tileGrid_->setColumnStretch(c, c < columns ? 1 : 0);
}

void ActionFormView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutTiles();
}

// The half-unit inset puts the rectangle's edge on pixel centres, so a one-unit outline along it
// stays sharp and is not cut off at the widget's border.
void ActionFormView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), palette(), 0, 10);
}

// The member pointer names the draft text this control is bound to. It is used for the initial
// text, for writing edits and, through lines_, for later refreshes, so the three can't drift
// apart.
QLineEdit* ActionFormView::lineField(const QString& objectName, const QString& placeholder, QString ActionDraft::*field) {
    auto* edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    edit->setText(controller_->draft().*field);
    onFieldEdited(edit, this, [this, field](const QString& t) { controller_->edit([&](ActionDraft& d) { d.*field = t; }); });
    lines_.emplace_back(edit, field);
    return edit;
}

QPlainTextEdit* ActionFormView::textEditor(const QString& objectName, QString ActionDraft::*field, bool monospaced) {
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(objectName);
    // Set before textChanged is connected, so filling the new editor doesn't count as an edit.
    edit->setPlainText(controller_->draft().*field);
    edit->setMinimumHeight(monospaced ? 90 : 70);
    edit->setMaximumHeight(monospaced ? 140 : 120);
    if (monospaced) edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, field] {
        const QString t = edit->toPlainText();
        // textChanged also fires when sync replaces the text from code. The text then equals the
        // draft already, and the comparison stops it from being written back and starting another
        // round of sync.
        if (t != controller_->draft().*field) controller_->edit([&](ActionDraft& d) { d.*field = t; });
    });
    texts_.emplace_back(edit, field);
    return edit;
}

// The object name is a stem: "folder" gives folderField and folderChooseButton. The last argument
// tells the chooser whether a folder or a file is wanted.
QWidget* ActionFormView::pathRow(const QString& objectName, const QString& placeholder, QString ActionDraft::*field,
                                 bool folder) {
    auto* r = row(6);
    QLineEdit* edit = lineField(objectName + QStringLiteral("Field"), placeholder, field);
    edit->setAccessibleName(placeholder);
    r->addWidget(edit, 1);
    auto* choose = labelledButton(localised("Choose…"), objectName + QStringLiteral("ChooseButton"));
    choose->setAccessibleDescription(placeholder);
    r->addWidget(choose);
    connect(choose, &QPushButton::clicked, this, [this, field, folder] {
        if (!chooser_) return;
        // The answer may arrive after the form or its fields are gone, so the callback holds only
        // a guarded controller pointer and the member pointer. The path goes into the draft, and
        // the field shows it through sync.
        QPointer<ActionsEditorController> controller = controller_;
        chooser_->choose(window(), folder, {}, [controller, field](const QString& path) {
            if (controller) controller->edit([&](ActionDraft& d) { d.*field = path; });
        });
    });
    auto* w = rowWidget(r);
    // Giving focus to the row as a whole puts it in the text field.
    w->setFocusProxy(edit);
    return w;
}

QWidget* ActionFormView::statusRow(bool watermark) {
    auto* r = row(10);
    auto* symbol = new SymbolLabel(QStringLiteral("circle.dashed"), 16, ViewColour::secondary);
    auto* text = new QLabel;
    text->setObjectName(watermark ? QStringLiteral("watermarkStatus") : QStringLiteral("regionStatus"));
    text->setTextFormat(Qt::PlainText);
    setForeground(text, ViewColour::secondary);
    auto* button = labelledButton(QString(), watermark ? QStringLiteral("watermarkEditorButton")
                                                       : QStringLiteral("regionEditorButton"));
    r->addWidget(symbol);
    r->addWidget(text);
    r->addStretch(1);
    r->addWidget(button);
    connect(button, &QPushButton::clicked, controller_, watermark ? &ActionsEditorController::requestWatermarkEditor
                                                                  : &ActionsEditorController::requestRegionEditor);
    // Symbol, text and button label get their contents only here, on the sync pass that follows
    // the build. The raw pointers stay usable because rebuildFields clears this list when it
    // discards the widgets.
    syncs_.push_back([this, watermark, symbol, text, button] {
        const ActionDraft& d = controller_->draft();
        bool set;
        QString status, label;
        if (watermark) {
            // The image alone decides; a changed rectangle or opacity without one still counts as
            // not configured.
            set = !d.wmImage.isEmpty();
            status = set ? localised("Watermark image set") : localised("No watermark image yet");
            label = set ? localised("Edit Watermark…") : localised("Configure Watermark…");
        } else {
            // The cast matches the %lld in the plural text. One region has a text of its own, so 1
            // gives "Move 1 region" and 3 gives "Move 3 regions".
            const auto n = static_cast<long long>(d.rgnRegions.size());
            set = n > 0;
            status = n == 0 ? localised("No regions yet")
                     : n == 1 ? localised("Move 1 region")
                              : localised("Move %lld regions", n);
            label = set ? localised("Edit Regions…") : localised("Configure Regions…");
        }
        symbol->setSymbol(set ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.dashed"));
        symbol->setColour(set ? ViewColour::green : ViewColour::secondary);
        text->setText(status);
        text->setAccessibleName(status);
        button->setText(label);
        button->setAccessibleName(label);
    });
    return rowWidget(r);
}

// Replaces the type's controls with new ones filled from the draft. Values in the closures of
// syncs_ are not applied here, so sync has to run its lists afterwards.
void ActionFormView::rebuildFields() {
    if (fields_) {
        fields_->hide();
        // Detaching removes the old fields from the layout at once, while deleteLater keeps them
        // alive until control returns to the event loop. A rebuild set off by a signal from one of
        // these controls therefore doesn't destroy its sender midway.
        fields_->setParent(nullptr);
        fields_->deleteLater();
    }
    lines_.clear();
    texts_.clear();
    syncs_.clear();
    fields_ = new QWidget;
    fields_->setObjectName(QStringLiteral("actionTypeFields"));
    auto* column = new QVBoxLayout(fields_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const ActionDraft& d = controller_->draft();
    switch (d.type) {
    case ActionType::saveToFolder: {
        column->addWidget(fieldGroup(localised("Folder"), pathRow(QStringLiteral("folder"), localised("Folder"),
                                                                   &ActionDraft::folder, true),
                                     QStringLiteral("folderGroup")));
        auto* tiles = row(6);
        // Both inner lambdas copy the value and the tile pointer, as they outlive this helper and
        // its arguments. Selection is an exact text comparison, so a mode that is neither "single"
        // nor "perPage" would leave both tiles unselected.
        auto mode = [this](const char* symbol, const QString& title, const QString& value, const QString& objectName) {
            auto* tile = new TileChoice(QString::fromLatin1(symbol), title, false, true, [this, value] {
                controller_->edit([&](ActionDraft& dr) { dr.folderMode = value; });
            });
            tile->setObjectName(objectName);
            tile->setAccessibleName(title);
            syncs_.push_back([this, tile, value] { tile->setSelected(controller_->draft().folderMode == value); });
            return tile;
        };
        tiles->addWidget(mode("doc", localised("Single PDF"), QStringLiteral("single"), QStringLiteral("singlePDFTile")));
        tiles->addWidget(mode("doc.on.doc", localised("One PDF per page"), QStringLiteral("perPage"),
                              QStringLiteral("perPagePDFTile")));
        column->addWidget(fieldGroup(localised("Save As"), rowWidget(tiles), QStringLiteral("saveAsGroup")));
        break;
    }
    case ActionType::email: {
        auto* popup = new StretchPopup;
        popup->setObjectName(QStringLiteral("sendFromPopup"));
        popup->setAccessibleName(localised("Send From"));
        connect(popup, &StretchPopup::selectionChosen, controller_, &ActionsEditorController::chooseSendFrom);
        // The options are presented again on each sync, so the popup follows the controller and
        // keeps no selection of its own to reconcile.
        syncs_.push_back([this, popup] { popup->present(controller_->sendFromSelection(), controller_->sendFromOptions()); });
        column->addWidget(fieldGroup(localised("Send From"), popup, QStringLiteral("sendFromGroup")));
        if (controller_->emailAccounts().empty()) {
            auto* r = row(8);
            const QString text = localised("Sends through sendmail on this computer. Add an email account to send directly instead.");
            r->addWidget(noteLabel(text, QStringLiteral("mailAppNote")), 1);
            auto* open = smallButton(localised("Open Settings"), QStringLiteral("openEmailSettingsButton"));
            connect(open, &QPushButton::clicked, controller_, &ActionsEditorController::openEmailSettings);
            r->addWidget(open);
            column->addWidget(rowWidget(r));
        }
        column->addWidget(fieldGroup(localised("Recipient"),
                                     lineField(QStringLiteral("recipientField"), QStringLiteral("name@example.com"),
                                               &ActionDraft::recipient),
                                     QStringLiteral("recipientGroup")));
        column->addWidget(fieldGroup(localised("Subject"),
                                     lineField(QStringLiteral("subjectField"), QStringLiteral("{printer}: {job}"),
                                               &ActionDraft::subject),
                                     QStringLiteral("subjectGroup")));
        auto* message = new QWidget;
        auto* mcol = new QVBoxLayout(message);
        mcol->setContentsMargins(0, 0, 0, 0);
        mcol->setSpacing(6);
        // The editor is registered in texts_, which is how text appended by the token buttons
        // below becomes visible in it.
        QPlainTextEdit* body = textEditor(QStringLiteral("messageEditor"), &ActionDraft::emailBody, false);
        body->setAccessibleName(localised("Message"));
        mcol->addWidget(body);
        auto* tokens = new FlowRow(6);
        for (const QString& token : messageTokens()) {
            // Drops the first and last character for the object name: "{job}" has five, so mid(1,
            // 3) gives tokenButton_job. The full token is what gets appended.
            auto* b = smallButton(token, QStringLiteral("tokenButton_") + token.mid(1, token.size() - 2));
            connect(b, &QPushButton::clicked, this, [this, token] { controller_->appendToMessage(token); });
            tokens->flow()->addWidget(b);
        }
        mcol->addWidget(tokens);
        column->addWidget(fieldGroup(localised("Message"), message, QStringLiteral("messageGroup")));
        column->addWidget(fieldGroup(localised("Attachment Name"),
                                     lineField(QStringLiteral("attachmentNameField"), QStringLiteral("{job}"),
                                               &ActionDraft::emailFilename),
                                     QStringLiteral("attachmentNameGroup")));
        column->addWidget(noteLabel(localised("Leave a field empty to use its default. The subject, message and "
                                              "attachment name can use {job}, {printer}, {date}, {time} and {pages}."),
                                    QStringLiteral("emailTokensNote")));
        break;
    }
    case ActionType::runScript:
        column->addWidget(fieldGroup(localised("Script"), pathRow(QStringLiteral("script"), localised("Script"),
                                                                   &ActionDraft::script, false),
                                     QStringLiteral("scriptGroup")));
        column->addWidget(fieldGroup(localised("Arguments"),
                                     lineField(QStringLiteral("argumentsField"), localised("Arguments"),
                                               &ActionDraft::arguments),
                                     QStringLiteral("argumentsGroup")));
        break;
    // Read-only: no control here writes to the draft's shortcut, so saving a changed name leaves
    // the shortcut itself alone.
    case ActionType::runShortcut: {
        // Only an action stored by another system has this type: its
        // shortcut is shown as stored and kept as it is.
        auto* name = plainLabel(controller_->draft().shortcut, QStringLiteral("shortcutName"));
        column->addWidget(fieldGroup(localised("Shortcut"), name, QStringLiteral("shortcutGroup")));
        column->addWidget(noteLabel(localised("Shortcuts aren't available on this system. This action is kept as it "
                                              "is; when a job prints, it is skipped and the job notes why."),
                                    QStringLiteral("shortcutUnavailableNote")));
        break;
    }
    case ActionType::watermark: column->addWidget(statusRow(true)); break;
    case ActionType::pdfRegion: column->addWidget(statusRow(false)); break;
    case ActionType::customCommand: {
        auto* command = new QWidget;
        auto* ccol = new QVBoxLayout(command);
        ccol->setContentsMargins(0, 0, 0, 0);
        ccol->setSpacing(8);
        QPlainTextEdit* editor = textEditor(QStringLiteral("commandEditor"), &ActionDraft::cmdText, true);
        editor->setAccessibleName(localised("Command"));
        ccol->addWidget(editor);
        auto* escapes = new FlowRow(6);
        for (const CommandEscape& e : commandEscapes()) {
            const QString label = QString::fromUtf8(e.label);
            // The label with the ellipsis is replaced so that the object name stays plain ASCII.
            // Labels are read as UTF-8 because of such characters, the inserted text as Latin-1.
            auto* b = smallButton(label, QStringLiteral("escapeButton_") + (label == QStringLiteral("Hex…") ? QStringLiteral("HEX") : label));
            const QString text = QString::fromLatin1(e.text);
            connect(b, &QPushButton::clicked, this, [this, text] { controller_->appendToCommand(text); });
            escapes->flow()->addWidget(b);
        }
        ccol->addWidget(escapes);
        column->addWidget(fieldGroup(localised("Command"), command, QStringLiteral("commandGroup")));
        column->addWidget(noteLabel(localised("Sent as raw bytes in the same print job, before or after the label "
                                              "depending on which section this action is in. Use the buttons to "
                                              "insert control characters."),
                                    QStringLiteral("commandNote")));
        break;
    }
    }
    fieldsHolder_->addWidget(fields_);
    // A widget added to a form already on screen is not shown immediately by the layout. If the
    // form is hidden, the fields appear along with it.
    if (isVisible()) fields_->show();
    // Records what the controls were built for, so later syncs of the same type refresh them in
    // place and keep focus and cursor.
    fieldsType_ = d.type;
}

// The order matters: a type change must rebuild the fields before the three lists are walked, or
// old controls would be refreshed and the new ones left without their state.
void ActionFormView::sync() {
    const ActionDraft& d = controller_->draft();
    for (auto& [type, tile] : tiles_) tile->setSelected(type == d.type);
    layoutTiles();
    showFieldText(name_, d.name);
    // The placeholder previews the name that resolvedName gives an action whose name is left
    // blank.
    name_->setPlaceholderText(actionTypeTitle(d.type));
    if (fieldsType_ != d.type) rebuildFields();
    for (auto& [edit, field] : lines_)
        if (edit) showFieldText(edit, d.*field);
    // Equal text is skipped because setPlainText resets the cursor and the undo history, which
    // would disrupt typing on every keystroke. The null check covers an editor that has already
    // been destroyed.
    for (auto& [edit, field] : texts_) {
        if (!edit || edit->toPlainText() == d.*field) continue;
        edit->setPlainText(d.*field);
        // setPlainText leaves the cursor at the start. Moving it to the end lets typing continue
        // after a token or escape that was just appended.
        edit->moveCursor(QTextCursor::End);
    }
    for (auto& s : syncs_) s();
    const QString label = controller_->editingAction() ? localised("Save Changes") : localised("Add Action");
    primary_->setText(label);
    // The accessible name was set explicitly, so it doesn't follow the button's text and is
    // updated with it.
    primary_->setAccessibleName(label);
    primary_->setIcon(controller_->editingAction()
                          ? QIcon()
                          : symbolIcon(QStringLiteral("plus"), 13, ViewColour::text));
    // Checked again on each sync, so the button follows the draft as required values are filled in
    // or removed.
    primary_->setEnabled(controller_->canSave());
}

} // namespace brevanto::utility
