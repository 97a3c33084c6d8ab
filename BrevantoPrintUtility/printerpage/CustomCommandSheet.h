#pragma once
// The sheet that sends a hand-written command to the printer: the text in
// the printer's command language, with the control characters that cannot
// be typed entered as backslash escapes (six buttons append them). Send
// turns the text into bytes with the printing library's escape rules and
// hands them on; the page delivers them and reports there. Opened with
// open(), window-modal, starting empty each time.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace brevanto::utility {

class CustomCommandSheet : public QDialog {
    Q_OBJECT
public:
    using Send = std::function<void(std::vector<std::uint8_t>)>;
    // `language` is shown as it is in the header.
    CustomCommandSheet(const QString& language, Send onSend, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // Appends at the end of the text, wherever the insertion point is.
    void appendEscape(const QString& escape);
    // The text's bytes to onSend, then the sheet closes.
    void sendCommand();

    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QPlainTextEdit* editor_;
    QPushButton* send_;
    QPushButton* cancel_;
    Send onSend_;
};

} // namespace brevanto::utility
