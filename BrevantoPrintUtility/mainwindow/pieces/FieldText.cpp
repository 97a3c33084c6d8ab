#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"

#include <QLineEdit>

#include <memory>
#include <utility>

namespace brevanto::utility {

namespace {
constexpr const char* kShowingProperty = "brevantoShowingFieldText";
} // namespace

void onFieldEdited(QLineEdit* field, QObject* context, std::function<void(const QString&)> edited) {
    QObject::connect(field, &QLineEdit::textChanged, context, [field, edited = std::move(edited)](const QString& text) {
        if (field->property(kShowingProperty).toBool()) return;
        field->setModified(true);
        edited(text);
    });
}

void onFieldCommitted(QLineEdit* field, QObject* context, std::function<void()> committed) {
    QObject::connect(field, &QLineEdit::editingFinished, context, committed);
    // Keys report textEdited just before textChanged; a change without it
    // that the program did not make came through the accessibility interface.
    auto typed = std::make_shared<bool>(false);
    QObject::connect(field, &QLineEdit::textEdited, context, [typed] { *typed = true; });
    QObject::connect(field, &QLineEdit::textChanged, context, [field, typed, committed] {
        const bool byKeys = std::exchange(*typed, false);
        if (byKeys || field->property(kShowingProperty).toBool()) return;
        // setText clears the field's modified flag; this was the user's edit.
        field->setModified(true);
        committed();
    });
}

void showFieldText(QLineEdit* field, const QString& text) {
    if (field->text() == text) return;
    field->setProperty(kShowingProperty, true);
    field->setText(text);
    field->setProperty(kShowingProperty, false);
}

} // namespace brevanto::utility
