#pragma once
// A pop-up menu of MenuOptions that shows the option of a stored value and
// hands back the value the user chooses. Titles may repeat (two profiles
// of one name in different folders): the choice goes by position.
//   auto* popup = new OptionPopup;
//   popup->present(options, printer.colourIntent());          // on every refresh; never emits
//   connect(popup, &OptionPopup::chosen, this, [](const QString& value) { ... });
#include <vector>

#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourProfileChoices.h"

namespace brevanto::utility {

class OptionPopup : public StretchPopup {
    Q_OBJECT
public:
    explicit OptionPopup(QWidget* parent = nullptr);

    void present(const std::vector<MenuOption>& options, const QString& value);
    const std::vector<MenuOption>& menuOptions() const { return options_; }
    // The value of the option shown; empty when none is.
    QString value() const;
    // As if the user chose the option of this title (tests, accessibility).
    bool choose(const QString& title);

Q_SIGNALS:
    void chosen(const QString& value);

private:
    std::vector<MenuOption> options_;
};

} // namespace brevanto::utility
