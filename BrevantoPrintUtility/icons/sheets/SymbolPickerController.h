#pragma once
// The state of the symbol picker sheet: the library shown, the search text,
// the Filled choice and the reference being chosen. It starts on "SF" with an
// empty search and Filled off, whatever the reference; choosing a glyph
// writes its reference and closes, "Done" closes and leaves it.
#include <QObject>
#include <QString>
#include <QStringList>

#include "BrevantoPrintUtility/icons/sheets/SymbolPickerModel.h"

namespace brevanto::utility {

class SymbolPickerController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool filled READ filled WRITE setFilled NOTIFY filledChanged)
    Q_PROPERTY(QString selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit SymbolPickerController(const QString& selection, QObject* parent = nullptr);

    struct Library {
        QString id;
        QString title;
    };
    // The sidebar's rows; only the title "All" is translated.
    static QList<Library> libraries();

    const QString& library() const { return library_; }
    void setLibrary(const QString& library);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    bool filled() const { return filled_; }
    void setFilled(bool filled);
    const QString& selection() const { return selection_; }

    bool showsFilledToggle() const;
    int count() const;
    // "N symbols" under the grid.
    QString countText() const;

    // The grid's rows: items of the current library, search and Filled choice.
    SymbolPickerFilterModel& items() { return filter_; }
    const SymbolPickerFilterModel& items() const { return filter_; }

    // Writes the row's reference to the selection, then closes.
    void select(int row);
    // "Done": closes without a change.
    void done();

Q_SIGNALS:
    void libraryChanged();
    void queryChanged();
    void filledChanged();
    void selectionChanged();
    void countChanged();
    // A glyph was chosen: its reference.
    void selected(const QString& stored);
    void finished();

private:
    void refilter();

    QString selection_;
    QString library_ = QStringLiteral("SF");
    QString query_;
    bool filled_ = false;
    SymbolCatalogueModel catalogue_;
    SymbolPickerFilterModel filter_{catalogue_};
    int count_ = 0;
};

} // namespace brevanto::utility
