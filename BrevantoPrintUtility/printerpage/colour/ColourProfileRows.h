#pragma once
// The colour-profile rows of a colour printer's Image section: the profile
// (none, the automatic Epson profile, or one ICC file of the library), the
// black ink and the note on what the automatic choice resolves to, the
// explanation with Add Profile…, the last import's problem, and the
// rendering intent. Writes the printer's colourProfile, colourIntent and
// the black ink of its colourQuality at once. Its own state (the note, the
// listed profiles, the problem) lives as long as the rows.
#include <QPointer>
#include <QWidget>

#include <optional>
#include <tuple>
#include <vector>

#include "BrevantoPrintUtility/printerpage/colour/ColourProfileLibrary.h"

class QFileDialog;
class QLabel;
class QPushButton;

namespace brevanto::utility {

class OptionPopup;
class PrinterPageController;

class ColourProfileRows : public QWidget {
    Q_OBJECT
public:
    explicit ColourProfileRows(PrinterPageController& page, QWidget* parent = nullptr);

    // Brings the rows in line with the printer: reloads the profiles when
    // CMYK became allowed or not, and the note when the profile, model or
    // quality changed.
    void refresh();

    const QString& automaticNote() const { return automaticNote_; }
    const std::vector<ColourProfileLibrary::Entry>& profiles() const { return profiles_; }
    const std::optional<QString>& problem() const { return problem_; }

    // Add Profile…: opens the file dialog (window-modal).
    void addProfile();
    // What the dialog does with the file chosen.
    void importChosen(const QString& file);
    QFileDialog* openDialog() const;

    OptionPopup* profilePopup() const { return profile_; }
    OptionPopup* blackInkPopup() const { return blackInk_; }
    OptionPopup* intentPopup() const { return intent_; }
    QLabel* noteLabel() const { return note_; }
    QLabel* explanationLabel() const { return explanation_; }
    QLabel* problemLabel() const { return problemLabel_; }
    QPushButton* addButton() const { return add_; }

private:
    void reloadProfiles();
    void refreshAutomaticNote();

    PrinterPageController& page_;
    OptionPopup* profile_;
    QWidget* blackInkRow_;
    OptionPopup* blackInk_;
    QLabel* note_;
    QLabel* explanation_;
    QPushButton* add_;
    QLabel* problemLabel_;
    QWidget* intentRow_;
    OptionPopup* intent_;
    QPointer<QFileDialog> dialog_;

    QString automaticNote_;
    std::vector<ColourProfileLibrary::Entry> profiles_;
    std::optional<QString> problem_;
    // What the profiles and the note were last made for.
    std::optional<bool> listedForCMYK_;
    std::optional<std::tuple<QString, QString, QString>> noteInputs_;
};

} // namespace brevanto::utility
