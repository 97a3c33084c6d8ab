/*
 * Shows a window-modal sheet in which a printer command is typed as text with backslash escapes,
 * and hands the decoded command to the caller's callback. The insert buttons add escapes as
 * visible text; nothing is decoded until Send. sendCommand then converts the whole text in one go,
 * calls the callback and closes the sheet as accepted, while Cancel closes it without a call. The
 * Send button follows the editor and is enabled only while there is text.
 */
#include "BrevantoPrintUtility/printerpage/CustomCommandSheet.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/DialogButtons.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/ScreenFit.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrinting/escapes/CommandEscapes.h"

namespace brevanto::utility {

namespace {

// Title, what it appends, object name; in the order shown.
struct Escape {
    const char* title;
    const char* text;
    const char* objectName;
};
// The doubled backslash puts the escape's spelling in the editor, not the control character: ESC
// adds the two characters \e. For NUL this also matters in C++, where a real zero byte would end
// the string. The hex button adds \x00, whose digits can then be edited.
constexpr Escape escapes[] = {
    {"ESC", "\\e", "insertEscButton"}, {"LF", "\\n", "insertLfButton"},  {"CR", "\\r", "insertCrButton"},
    {"TAB", "\\t", "insertTabButton"}, {"NUL", "\\0", "insertNulButton"}, {"Hex…", "\\x00", "insertHexButton"},
};

QPushButton* button(const QString& title, const QString& objectName) {
    auto* b = new QPushButton(title);
    b->setObjectName(objectName);
    b->setAccessibleName(title);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return could then
    // press an insert button.
    b->setAutoDefault(false);
    return b;
}

} // namespace

CustomCommandSheet::CustomCommandSheet(const QString& language, Send onSend, QWidget* parent)
    : QDialog(parent), onSend_(std::move(onSend)) {
    setObjectName(QStringLiteral("customCommandSheet"));
    setWindowTitle(localised("Send Command"));
    setAccessibleName(localised("Send Command"));
    setWindowModality(Qt::WindowModal);
    fitToScreen(this, QSize(460, 340), QSize(460, 340), true);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = noteLabel(localised("Send Command"), TextStyle::headline, ViewColour::text);
    title->setObjectName(QStringLiteral("commandSheetTitle"));
    header->addWidget(title);
    header->addStretch(1);
    auto* languageLabel = noteLabel(language);
    languageLabel->setObjectName(QStringLiteral("commandSheetLanguage"));
    languageLabel->setAccessibleName(language);
    header->addWidget(languageLabel);
    column->addLayout(header);

    auto* hint = noteLabel(localised("Type the command for your printer. Use the buttons to insert control characters."));
    hint->setObjectName(QStringLiteral("commandSheetHint"));
    hint->setWordWrap(true);
    column->addWidget(hint);

    editor_ = new QPlainTextEdit;
    editor_->setObjectName(QStringLiteral("commandText"));
    editor_->setAccessibleName(localised("Command"));
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor_->setMinimumHeight(140);
    // Tab moves to the next control, so a tab in the command is written as \t, which the TAB
    // button inserts.
    editor_->setTabChangesFocus(true);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(128, 128, 128, 77); "
                                          "border-radius: 6px; padding: 4px; }"));
    column->addWidget(editor_, 1);

    auto* inserts = new QHBoxLayout;
    inserts->setSpacing(6);
    for (const Escape& e : escapes) {
        QPushButton* b = button(localised(e.title), QString::fromLatin1(e.objectName));
        b->setFont(textStyleFont(TextStyle::caption));
        // A push button's least width is a dialog button's; these narrow to
        // their text where the sheet has less room than their row wants.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 2 * b->fontMetrics().averageCharWidth() + 8);
        const QString text = QString::fromLatin1(e.text);
        connect(b, &QPushButton::clicked, this, [this, text] { appendEscape(text); });
        inserts->addWidget(b);
    }
    inserts->addStretch(1);
    column->addLayout(inserts);

    cancel_ = button(localised("Cancel"), QStringLiteral("commandCancelButton"));
    send_ = button(localised("Send"), QStringLiteral("commandSendButton"));
    column->addWidget(dialogButtonBox({{cancel_, QDialogButtonBox::RejectRole}, {send_, QDialogButtonBox::AcceptRole}}, send_));

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Goes to sendCommand and not straight to accept, so the command is handed over before the
    // sheet closes.
    connect(send_, &QPushButton::clicked, this, &CustomCommandSheet::sendCommand);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { send_->setEnabled(!editor_->toPlainText().isEmpty()); });
    // textChanged has not fired for the empty editor yet, so the first state is set by hand.
    send_->setEnabled(false);
}

QString CustomCommandSheet::text() const { return editor_->toPlainText(); }

void CustomCommandSheet::setText(const QString& text) { editor_->setPlainText(text); }

void CustomCommandSheet::appendEscape(const QString& escape) {
    // textCursor returns a copy. Moving it to the end drops any selection, so the escape is
    // appended and replaces nothing: with "AB" and the caret after A, ESC gives "AB\e".
    QTextCursor end = editor_->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(escape);
    // Moves the visible caret behind the new escape. The focus then returns from the clicked
    // button, so typing can go on at once.
    editor_->setTextCursor(end);
    editor_->setFocus(Qt::OtherFocusReason);
}

void CustomCommandSheet::sendCommand() {
    const QString typed = text();
    // Return in the editor or a press while disabled does nothing.
    if (typed.isEmpty()) return;
    // The text is turned into UTF-8 before it is unescaped, so a typed "é" is passed on as two
    // bytes. The callback runs while the sheet is still open; without one, the sheet just closes.
    if (onSend_) onSend_(printing::CommandEscapes::unescape(typed.toStdString()));
    accept();
}

} // namespace brevanto::utility
