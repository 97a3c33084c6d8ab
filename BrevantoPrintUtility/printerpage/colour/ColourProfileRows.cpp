/*
 * Shows the colour settings of the page's printer and writes the user's choices back to it. The
 * popups only store a value; refresh() reads the settings again and sets every row from them. Two
 * results are kept because they cost a disk scan or a search: the profile list, tied to whether
 * CMYK is allowed, and the automatic note, tied to the profile, model and quality. refresh()
 * renews each only when what it depends on has changed, so an import, which changes the folder but
 * not those values, has to renew both itself.
 */
#include "BrevantoPrintUtility/printerpage/colour/ColourProfileRows.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SideBySide.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourProfileChoices.h"
#include "BrevantoPrintUtility/printerpage/colour/OptionPopup.h"

namespace brevanto::utility {

namespace {

// These two tests name different languages, so no printer is offered both CMYK profiles and the
// automatic choice.
bool allowsCMYK(const PrinterSettings& p) { return p.language() == u"ESC/P Colour"; }
bool allowsAutomatic(const PrinterSettings& p) { return p.language() == u"ESC/Label"; }

OptionPopup* popup(const QString& objectName) {
    auto* p = new OptionPopup;
    p->setObjectName(objectName);
    return p;
}

} // namespace

ColourProfileRows::ColourProfileRows(PrinterPageController& page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName(QStringLiteral("colourProfileRows"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    profile_ = popup(QStringLiteral("colourProfilePicker"));
    layout->addWidget(labelledRow(localised("Colour Profile"), profile_, QStringLiteral("colourProfilePickerRow")));
    // The printer is looked up at the time of the choice and not captured, since the page may have
    // none by then.
    connect(profile_, &OptionPopup::chosen, this, [this](const QString& value) {
        if (auto* p = page_.printer()) p->setColourProfile(value);
    });

    // One widget holds both the ink popup and the note, so hiding it for a fixed profile takes the
    // note away too.
    blackInkRow_ = new QWidget;
    blackInkRow_->setObjectName(QStringLiteral("blackInkRow"));
    {
        auto* column = new QVBoxLayout(blackInkRow_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        blackInk_ = popup(QStringLiteral("blackInkPicker"));
        column->addWidget(labelledRow(localised("Black Ink"), blackInk_, QStringLiteral("blackInkPickerRow")));
        note_ = utility::noteLabel(QString());
        note_->setObjectName(QStringLiteral("automaticProfileNote"));
        column->addWidget(note_);
    }
    layout->addWidget(blackInkRow_);
    connect(blackInk_, &OptionPopup::chosen, this, [this](const QString& ink) {
        // The ink is one member of the quality JSON, so the current text is read, changed and
        // stored whole.
        if (auto* p = page_.printer()) p->setColourQuality(ColourProfileChoices::withBlackInk(p->colourQuality(), ink));
    });

    // The button beside the explanation, or under it where the explanation
    // would be left a narrow column.
    auto* addLine = new SideBySide;
    addLine->setObjectName(QStringLiteral("addProfileRow"));
    {
        QBoxLayout* row = addLine->row();
        explanation_ = utility::noteLabel(QString());
        explanation_->setObjectName(QStringLiteral("colourProfileExplanation"));
        row->addWidget(explanation_, 1);
        add_ = new QPushButton(localised("Add Profile…"));
        add_->setObjectName(QStringLiteral("addProfileButton"));
        add_->setAccessibleName(add_->text());
        row->addWidget(add_, 0, Qt::AlignTop | Qt::AlignLeading);
        // The limit is 36 average characters of explanation plus the button: with 7-pixel
        // characters and a 110-pixel button it is 36 × 7 + 110 = 362. The button needs its title
        // by now, as its size hint depends on it.
        addLine->stackBelow(QFontMetrics(explanation_->font()).averageCharWidth() * 36 + add_->sizeHint().width());
    }
    layout->addWidget(addLine);
    connect(add_, &QPushButton::clicked, this, &ColourProfileRows::addProfile);

    problemLabel_ = utility::noteLabel(QString(), TextStyle::caption, ViewColour::orange);
    problemLabel_->setObjectName(QStringLiteral("colourProfileProblem"));
    layout->addWidget(problemLabel_);

    intent_ = popup(QStringLiteral("renderingIntentPicker"));
    intentRow_ = labelledRow(localised("Rendering Intent"), intent_, QStringLiteral("renderingIntentRow"));
    layout->addWidget(intentRow_);
    connect(intent_, &OptionPopup::chosen, this, [this](const QString& value) {
        if (auto* p = page_.printer()) p->setColourIntent(value);
    });

    // Comes last because it touches every widget made above.
    refresh();
}

// Scans the folders regardless of what is already listed, and notes which kind of list this is so
// that refresh() can tell when it no longer fits.
void ColourProfileRows::reloadProfiles() {
    const PrinterSettings* p = page_.printer();
    if (!p) return;
    listedForCMYK_ = allowsCMYK(*p);
    profiles_ = ColourProfileLibrary::profiles(*listedForCMYK_, page_.services().colour.libraryFolders());
}

// Runs the search and records the values it was run for. These have to be the same three, in the
// same order, as those refresh() compares, or the note would go stale or be searched for on every
// refresh.
void ColourProfileRows::refreshAutomaticNote() {
    const PrinterSettings* p = page_.printer();
    if (!p) return;
    noteInputs_ = std::tuple(p->colourProfile(), p->model(), p->colourQuality());
    const ColourServices& colour = page_.services().colour;
    automaticNote_ = ColourProfileChoices::automaticNote(p->colourProfile(), p->model(), p->colourQuality(),
                                                         colour.automaticFolders(), colour.search());
}

// Sets every row from the printer's settings. Without a printer the rows stay as they were.
void ColourProfileRows::refresh() {
    const PrinterSettings* p = page_.printer();
    if (!p) return;
    // An empty optional differs from both true and false, so the list is loaded if it never was.
    // Both renewals have to come before the rows below are filled from their results.
    if (listedForCMYK_ != allowsCMYK(*p)) reloadProfiles();
    if (noteInputs_ != std::tuple(p->colourProfile(), p->model(), p->colourQuality())) refreshAutomaticNote();

    const QString stored = p->colourProfile();
    // The stored value is passed both for building the options and as the selection, so a profile
    // that has left the library still appears, marked missing.
    profile_->present(ColourProfileChoices::profileOptions(stored, allowsAutomatic(*p), profiles_), stored);
    blackInkRow_->setVisible(ColourProfileChoices::showsBlackInk(stored));
    blackInk_->present(ColourProfileChoices::blackInkOptions(), ColourProfileChoices::blackInk(p->colourQuality()));
    note_->setText(automaticNote_);
    note_->setAccessibleName(automaticNote_);
    // The text is empty unless the automatic profile is stored, so a fixed profile leaves no blank
    // line.
    note_->setVisible(!automaticNote_.isEmpty());
    const QString explanation = ColourProfileChoices::explanation(allowsCMYK(*p));
    explanation_->setText(explanation);
    explanation_->setAccessibleName(explanation);
    // The problem outlives later refreshes: it stays until an import succeeds and resets it.
    problemLabel_->setText(problem_.value_or(QString()));
    problemLabel_->setAccessibleName(problem_.value_or(QString()));
    problemLabel_->setVisible(problem_.has_value());
    intentRow_->setVisible(ColourProfileChoices::showsIntent(stored));
    intent_->present(ColourProfileChoices::intentOptions(), p->colourIntent());
}

void ColourProfileRows::addProfile() {
    // While a chooser is open, another click does nothing.
    if (dialog_) return;
    dialog_ = chooseFile(this, localised("Add Profile…"), QStringLiteral("addProfileDialog"),
                         localised("ICC profiles") + QStringLiteral(" (*.icc *.ICC *.icm *.ICM)"),
                         [this](const QString& file) { importChosen(file); });
}

// Runs once a file has been chosen. The order matters: copy, list again, store the path, renew the
// note, then show it all.
void ColourProfileRows::importChosen(const QString& file) {
    PrinterSettings* p = page_.printer();
    if (!p) return;
    // Taken once, so the import and the message about its failure follow the same rule.
    const bool cmyk = allowsCMYK(*p);
    const auto stored = ColourProfileLibrary::importProfile(
        file.toStdString(), cmyk, ColourProfileLibrary::profileFolder(page_.services().colour.directory()));
    if (!stored) {
        // A refused file changes neither the list nor the stored profile, only the message.
        problem_ = ColourProfileChoices::importProblem(cmyk);
        refresh();
        return;
    }
    // Called directly, since refresh() would see the same CMYK rule and keep the old list. Done
    // before the path is stored, so that the new profile is found in the list and not marked
    // missing.
    reloadProfiles();
    // An automatic setting is left alone. Any other setting, "None" included, switches to the
    // imported profile.
    if (p->colourProfile() != QLatin1String(ColourProfileChoices::automatic))
        p->setColourProfile(QString::fromStdString(*stored));
    // The new file may change what the search finds even though profile, model and quality are the
    // same, a case refresh() would not notice.
    refreshAutomaticNote();
    problem_.reset();
    refresh();
}

QFileDialog* ColourProfileRows::openDialog() const { return dialog_; }

} // namespace brevanto::utility
