#include "BrevantoPrintUtility/icons/sheets/SymbolPickerModel.h"

namespace brevanto::utility {

namespace {

// A symbol's name as a person reads it, not the key it is stored under: the
// dots of a standard symbol's name and the underscores of a Material icon's
// are spaces ("printer fill", "help outline"). The packs' titles stand as
// their projects wrote them.
QString shownName(const SymbolPickerItem& it) {
    if (it.material) return QString(it.name).replace(QLatin1Char('_'), QLatin1Char(' '));
    if (it.stored == it.name) return QString(it.name).replace(QLatin1Char('.'), QLatin1Char(' '));
    return it.name;
}

} // namespace

SymbolCatalogueModel::SymbolCatalogueModel(QObject* parent)
    : QAbstractListModel(parent), entries_(&symbolPickerEntries()) {}

int SymbolCatalogueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(entries_->size());
}

QVariant SymbolCatalogueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SymbolPickerItem it = item(index.row());
    switch (role) {
    case StoredRole: return it.stored;
    case NameRole: return it.name;
    case Qt::AccessibleTextRole: return shownName(it);
    // Pack titles come from the packs' files: shown as text, never markup.
    case Qt::ToolTipRole: return QStringLiteral("<qt>") + shownName(it).toHtmlEscaped() + QStringLiteral("</qt>");
    case MaterialRole: return it.material;
    default: return {};
    }
}

void SymbolCatalogueModel::setFilled(bool filled) {
    if (filled_ == filled) return;
    filled_ = filled;
    const auto first = std::find_if(entries_->begin(), entries_->end(),
                                    [](const SymbolPickerEntry& e) { return e.source == SymbolPickerEntry::Source::pack; });
    if (first == entries_->end()) return;
    Q_EMIT dataChanged(index(int(first - entries_->begin())), index(rowCount() - 1), {StoredRole});
}

SymbolPickerFilterModel::SymbolPickerFilterModel(SymbolCatalogueModel& catalogue, QObject* parent)
    : QSortFilterProxyModel(parent), catalogue_(catalogue) {
    setSourceModel(&catalogue);
    // Only the criteria decide; a reference changing with Filled is no cause
    // to filter again.
    setDynamicSortFilter(false);
}

void SymbolPickerFilterModel::setCriteria(const QString& library, const QString& query, bool filled) {
    const QString key = symbolSearchKey(query);
    if (library == library_ && key == key_ && filled == catalogue_.filled()) return;
    library_ = library;
    key_ = key;
    catalogue_.setFilled(filled);
    invalidateFilter();
}

SymbolPickerItem SymbolPickerFilterModel::item(int row) const {
    return catalogue_.item(mapToSource(index(row, 0)).row());
}

bool SymbolPickerFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return symbolEntryMatches(catalogue_.entry(sourceRow), library_, key_, catalogue_.filled());
}

} // namespace brevanto::utility
