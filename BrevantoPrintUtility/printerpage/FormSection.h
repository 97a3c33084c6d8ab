#pragma once
// One section of the printer settings form: a card with a caption, whose
// rows show and hide as the page's rules and search say (FormLayout). The
// form knows its sections only through the list of FormSectionEntry it is
// given, in any order: it places each by its id in the form's fixed order,
// so a later area adds a section by adding an entry.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <string_view>
#include <vector>

namespace brevanto::utility {

class CardGroup;
class PrinterPageController;

class FormSection : public QWidget {
    Q_OBJECT
public:
    // `id` is one of SectionID; the caption is the section's title.
    FormSection(std::string_view id, PrinterPageController& page, QWidget* parent = nullptr);

    std::string_view id() const { return id_; }
    PrinterPageController& page() const { return page_; }
    CardGroup* group() const { return group_; }

    // Brings the rows in line with the page's state: values, and which rows
    // FormLayout lets through. The form calls it whenever the page changed
    // while the section is shown.
    void refresh();
    // The row widget of a row id, null when the section has no such row.
    QWidget* row(std::string_view rowID) const;

protected:
    // Adds a row that FormLayout names `rowID`.
    void addRow(std::string_view rowID, QWidget* row);
    // Shows and hides `widget`, placed by the caller inside another row, as
    // the row `rowID`.
    void trackRow(std::string_view rowID, QWidget* widget) { rows_[rowID] = widget; }
    // Puts the page's values into the controls.
    virtual void update() {}

private:
    std::string_view id_;
    PrinterPageController& page_;
    CardGroup* group_;
    std::map<std::string_view, QWidget*> rows_;
};

struct FormSectionEntry {
    std::string_view id;
    std::function<FormSection*(PrinterPageController&, QWidget* parent)> make;
};

// The sections this build of the form has.
std::vector<FormSectionEntry> standardFormSections();

} // namespace brevanto::utility
