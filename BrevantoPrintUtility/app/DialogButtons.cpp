#include "BrevantoPrintUtility/app/DialogButtons.h"

#include <QEvent>
#include <QPointer>
#include <QPushButton>

namespace brevanto::utility {

namespace {

// A button made default before it was in its dialog is not the dialog's
// default: the dialog would make its first button default on showing. Made
// default again when the box shows, inside the dialog, unless another button
// has become the default since.
class DefaultOnShow : public QObject {
public:
    DefaultOnShow(QPushButton* button, QObject* parent) : QObject(parent), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && button_ && button_->isDefault()) {
            button_->setDefault(false);
            button_->setDefault(true);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QPushButton> button_;
};

} // namespace

QDialogButtonBox* dialogButtonBox(std::initializer_list<DialogButton> buttons, QPushButton* defaultButton) {
    auto* box = new QDialogButtonBox(Qt::Horizontal);
    box->setObjectName(QStringLiteral("dialogButtons"));
    for (const DialogButton& b : buttons) {
        // As in any dialog: Enter on a focused button presses that button.
        b.button->setAutoDefault(true);
        box->addButton(b.button, b.role);
    }
    if (defaultButton) {
        defaultButton->setDefault(true);
        box->installEventFilter(new DefaultOnShow(defaultButton, box));
    }
    return box;
}

} // namespace brevanto::utility
