#pragma once
// The symbol picker's grid as Qt models: the whole catalogue once, and the
// filter the sheet's library, search and Filled choice narrow it with. The
// view updates by the rows that come and go; nothing is rebuilt per keystroke.
#include <QAbstractListModel>
#include <QSortFilterProxyModel>

#include "BrevantoPrintUtility/icons/SymbolPickerCatalogue.h"

namespace brevanto::utility {

// Every glyph of symbolPickerEntries(), as items under the Filled choice.
class SymbolCatalogueModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        StoredRole = Qt::UserRole + 1, // the reference written on selection
        NameRole,                      // the tooltip's name
        MaterialRole,
    };

    explicit SymbolCatalogueModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const SymbolPickerEntry& entry(int row) const { return (*entries_)[std::size_t(row)]; }
    SymbolPickerItem item(int row) const { return symbolPickerItem(entry(row), filled_); }

    bool filled() const { return filled_; }
    // The pack glyphs' references change with it (dataChanged on their rows).
    void setFilled(bool filled);

private:
    const std::vector<SymbolPickerEntry>* entries_;
    bool filled_ = false;
};

// The catalogue's rows that the library, search key and Filled choice list.
class SymbolPickerFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit SymbolPickerFilterModel(SymbolCatalogueModel& catalogue, QObject* parent = nullptr);

    // Each change filters the rows again.
    void setCriteria(const QString& library, const QString& query, bool filled);
    SymbolPickerItem item(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    SymbolCatalogueModel& catalogue_;
    QString library_ = QStringLiteral("SF");
    QString key_;
};

} // namespace brevanto::utility
