/*
 * Holds the picker's choices and turns them into filter criteria and signals. The three setters
 * store a value, refilter and only then announce it, so a listener finds the rows already up to
 * date. Choosing a row and "Done" both end in finished(); only a choice sends selected() first.
 */
#include "BrevantoPrintUtility/icons/sheets/SymbolPickerController.h"

#include "BrevantoPrintUtility/app/Localised.h"

namespace brevanto::utility {

SymbolPickerController::SymbolPickerController(const QString& selection, QObject* parent)
    : QObject(parent), selection_(selection) {
    // The filter starts on the same library, empty search and Filled off as this class, so its
    // rows are right without a first setCriteria(); the two sets of defaults must stay equal.
    count_ = filter_.rowCount();
}

QList<SymbolPickerController::Library> SymbolPickerController::libraries() {
    QList<Library> out;
    for (const QString& id : symbolPickerLibraries()) {
        QString title;
        if (id == QLatin1String("All")) title = localised("All");
        // The app's own symbols, the names printers store drawn from the
        // Material glyphs: no other system's library, whatever their names
        // once came from. The packs keep their projects' names.
        else if (id == QLatin1String("SF")) title = localised("Standard Symbols");
        else if (id == QLatin1String("Material")) title = QStringLiteral("Material Icons");
        else if (id == QLatin1String("tabler")) title = QStringLiteral("Tabler Icons");
        else if (id == QLatin1String("phosphor")) title = QStringLiteral("Phosphor Icons");
        else if (id == QLatin1String("simple")) title = QStringLiteral("Simple Icons");
        // An id with no branch above still gets a row, with an empty title.
        out.push_back({id, title});
    }
    return out;
}

void SymbolPickerController::setLibrary(const QString& library) {
    if (library_ == library) return;
    library_ = library;
    refilter();
    Q_EMIT libraryChanged();
}

void SymbolPickerController::setQuery(const QString& query) {
    if (query_ == query) return;
    query_ = query;
    refilter();
    Q_EMIT queryChanged();
}

void SymbolPickerController::setFilled(bool filled) {
    if (filled_ == filled) return;
    filled_ = filled;
    refilter();
    Q_EMIT filledChanged();
}

bool SymbolPickerController::showsFilledToggle() const {
    // Qualified because the member of the same name hides the free function.
    return utility::showsFilledToggle(library_);
}

int SymbolPickerController::count() const {
    return count_;
}

QString SymbolPickerController::countText() const {
    return localised("%lld symbols", static_cast<long long>(count_));
}

// The row counts within the filtered list, not the whole catalogue. Choosing the symbol already
// selected skips selectionChanged() but still sends selected() and finished().
void SymbolPickerController::select(int row) {
    if (row < 0 || row >= filter_.rowCount()) return;
    const QString stored = filter_.item(row).stored;
    if (selection_ != stored) {
        selection_ = stored;
        Q_EMIT selectionChanged();
    }
    Q_EMIT selected(stored);
    Q_EMIT finished();
}

void SymbolPickerController::done() {
    Q_EMIT finished();
}

void SymbolPickerController::refilter() {
    filter_.setCriteria(library_, query_, filled_);
    const int n = filter_.rowCount();
    // Swapping 40 rows for 40 others sends no countChanged(), as the text would read the same.
    if (n != count_) {
        count_ = n;
        Q_EMIT countChanged();
    }
}

} // namespace brevanto::utility
