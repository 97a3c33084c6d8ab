#pragma once
// The printers of the model context as the sidebar's list model, in the
// context's order, each row with its name, 30-point icon and status. Rows
// follow inserts and deletions one by one; an edit of a printer, or a change
// of the server's or the app's view of its device, updates only the rows
// whose look changed.
#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "BrevantoPrintUtility/mainwindow/MainWindowController.h"
#include "BrevantoPrintUtility/services/devices/PrinterAvailability.h"

namespace brevanto::utility {

class ModelContext;
class PrinterSettings;
class ServerHealth;

class PrinterListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        PrinterRole = Qt::UserRole + 1, // PrinterSettings*
        StatusTextRole,                 // QString, translated
        StatusColourRole,               // int, a ViewColour::Kind
        IconRole,                       // QImage at 30 points (device pixel ratio 2)
    };
    static constexpr int iconSize = 30;

    PrinterListModel(ModelContext& context, ServerHealth& health,
                     std::function<bool(const PrinterSettings&)> isAvailable, QObject* parent = nullptr);

    PrinterSettings* printer(int row) const { return printers_.value(row); }
    int rowOf(const PrinterSettings* printer) const { return printers_.indexOf(const_cast<PrinterSettings*>(printer)); }
    PrinterRowStatus status(int row) const;
    // The roles a change of rows' statuses names (and nothing else does).
    static QList<int> statusRoles();

    // How many row statuses have been worked out so far: what a change of
    // the server's or the app's view costs.
    std::size_t statusesComputed() const { return statusesComputed_; }
    // The listed printers at a network address, in no order.
    QList<const PrinterSettings*> printersAt(const PrinterAvailability::NetworkAddress& address) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

public Q_SLOTS:
    // The app's own reachability changed.
    void availabilityChanged() { updateStatuses(); }
    // Network checks answered anew: only the rows at those addresses.
    void networkAnswersChanged(const PrinterAvailability::NetworkAddresses& addresses);

private:
    void resync();
    // Printers the context took in together, in its order.
    void insertBatch(const QList<PrinterSettings*>& batch);
    void watch(PrinterSettings* printer);
    // The index of rows by network address follows each printer that comes,
    // goes or is edited.
    void indexAddress(const PrinterSettings* printer);
    void unindexAddress(const PrinterSettings* printer);
    // Rows by printer, made again after the rows change.
    int rowOfListed(const PrinterSettings* printer) const;
    // The statuses of `rows` made again; those that changed are told as one
    // change per run of neighbouring rows.
    void updateStatusRows(std::vector<int> rows);
    // Every row.
    void updateStatuses();
    // The rows of the printers whose status the server's last poll changed.
    void updateChangedStatuses();

    ModelContext& context_;
    ServerHealth& health_;
    std::function<bool(const PrinterSettings&)> isAvailable_;
    QList<PrinterSettings*> printers_;
    QList<PrinterRowStatus> statuses_;
    mutable QHash<const PrinterSettings*, QImage> icons_;
    // The server's state as the rows show it.
    std::optional<bool> running_;
    // Each printer's row by its id; empty until needed after a change.
    QHash<QString, int> rowsByID_;
    mutable QHash<const PrinterSettings*, int> rowsByPrinter_;
    // Each network printer's address as last read, and the printers at each.
    QHash<const PrinterSettings*, PrinterAvailability::NetworkAddress> addressOf_;
    std::map<PrinterAvailability::NetworkAddress, QSet<const PrinterSettings*>> printersAt_;
    mutable std::size_t statusesComputed_ = 0;
};

} // namespace brevanto::utility
