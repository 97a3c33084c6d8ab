#include "BrevantoPrintUtility/mainwindow/PrinterListModel.h"

#include <QSet>

#include <algorithm>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/model/ShownText.h"
#include "BrevantoPrintUtility/services/devices/PrinterDevice.h"
#include "BrevantoPrintUtility/services/health/ServerHealth.h"

namespace brevanto::utility {

PrinterListModel::PrinterListModel(ModelContext& context, ServerHealth& health,
                                   std::function<bool(const PrinterSettings&)> isAvailable, QObject* parent)
    : QAbstractListModel(parent), context_(context), health_(health), isAvailable_(std::move(isAvailable)) {
    connect(&context_, &ModelContext::printerInserted, this, &PrinterListModel::resync);
    connect(&context_, &ModelContext::printersInserted, this, &PrinterListModel::insertBatch);
    connect(&context_, &ModelContext::saved, this, &PrinterListModel::resync);
    connect(&context_, &ModelContext::printerRemoved, this, [this](PrinterSettings* p) {
        const int row = printers_.indexOf(p);
        if (row < 0) return;
        beginRemoveRows({}, row, row);
        disconnect(p, nullptr, this, nullptr);
        printers_.removeAt(row);
        statuses_.removeAt(row);
        icons_.remove(p);
        unindexAddress(p);
        endRemoveRows();
    });
    // A change of whether the server runs changes every row; a poll that
    // found the same changes none, and one with new statuses only the rows
    // of those printers.
    connect(&health_, &ServerHealth::runningChanged, this, [this] {
        if (health_.running() == running_) return;
        running_ = health_.running();
        updateStatuses();
    });
    connect(&health_, &ServerHealth::statusesChanged, this, &PrinterListModel::updateChangedStatuses);
    // Rows move with every change of the list; the index of them by id is
    // made again when next needed.
    const auto rowsMoved = [this] {
        rowsByID_.clear();
        rowsByPrinter_.clear();
    };
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, rowsMoved);
    connect(this, &QAbstractItemModel::rowsMoved, this, rowsMoved);
    running_ = health_.running();
    resync();
}

void PrinterListModel::resync() {
    auto fetched = context_.fetchPrinters();
    if (!fetched) return;
    const QList<PrinterSettings*>& want = *fetched;
    // Sets rather than searches of the lists: a restore of thousands of
    // printers resyncs with each batch it takes in.
    const QSet<PrinterSettings*> wanted(want.begin(), want.end());
    for (int row = int(printers_.size()) - 1; row >= 0; --row) {
        if (wanted.contains(printers_[row])) continue;
        beginRemoveRows({}, row, row);
        disconnect(printers_[row], nullptr, this, nullptr);
        icons_.remove(printers_[row]);
        unindexAddress(printers_[row]);
        printers_.removeAt(row);
        statuses_.removeAt(row);
        endRemoveRows();
    }
    QSet<PrinterSettings*> listed(printers_.begin(), printers_.end());
    for (int i = 0; i < want.size(); ++i) {
        if (i < printers_.size() && printers_[i] == want[i]) continue;
        if (listed.contains(want[i])) {
            const int from = printers_.indexOf(want[i], i);
            beginMoveRows({}, from, from, {}, i);
            printers_.move(from, i);
            statuses_.move(from, i);
            endMoveRows();
            continue;
        }
        // A run of new printers comes in as one insertion.
        int last = i;
        while (last + 1 < want.size() && !listed.contains(want[last + 1])) ++last;
        beginInsertRows({}, i, last);
        for (int j = i; j <= last; ++j) {
            printers_.insert(j, want[j]);
            statuses_.insert(j, status(j));
            listed.insert(want[j]);
            watch(want[j]);
            indexAddress(want[j]);
        }
        endInsertRows();
        i = last;
    }
}

void PrinterListModel::insertBatch(const QList<PrinterSettings*>& batch) {
    auto fetched = context_.fetchPrinters();
    if (!fetched || batch.isEmpty()) return;
    const QList<PrinterSettings*>& want = *fetched;
    // A batch stands together in the context's order, most often at its end.
    // Where the rows around it are those listed, it goes in between without
    // a look at the others: a load of tens of thousands of printers comes a
    // batch at a time. Anything else is a resync.
    const qsizetype n = batch.size();
    qsizetype at = want.size() - n;
    while (at >= 0 && want[at] != batch.first()) --at;
    const bool fits = at >= 0 && want.size() == printers_.size() + n &&
                      std::equal(batch.begin(), batch.end(), want.begin() + at) &&
                      (at == 0 || printers_[at - 1] == want[at - 1]) &&
                      (at == printers_.size() || printers_[at] == want[at + n]);
    if (!fits) {
        resync();
        return;
    }
    beginInsertRows({}, int(at), int(at + n - 1));
    printers_.insert(at, n, nullptr);
    statuses_.insert(at, n, PrinterRowStatus{});
    for (qsizetype j = 0; j < n; ++j) {
        printers_[at + j] = batch[j];
        statuses_[at + j] = status(int(at + j));
        watch(batch[j]);
        indexAddress(batch[j]);
    }
    endInsertRows();
}

void PrinterListModel::watch(PrinterSettings* printer) {
    connect(printer, &PersistentModel::changed, this, [this, printer] {
        const int row = printers_.indexOf(printer);
        if (row < 0) return;
        rowsByID_.clear(); // its id may be what changed
        icons_.remove(printer);
        unindexAddress(printer); // and its address
        indexAddress(printer);
        statuses_[row] = status(row);
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at);
    });
}

PrinterRowStatus PrinterListModel::status(int row) const {
    const PrinterSettings* p = printers_.value(row);
    ++statusesComputed_;
    if (!p) return {"No device selected", ViewColour::secondary};
    return printerRowStatus(p->id().toStdString(), p->deviceURI().toStdString(), p->saved(), health_.running(),
                            health_.statuses(), [&] { return isAvailable_ && isAvailable_(*p); });
}

void PrinterListModel::updateChangedStatuses() {
    // Only a running server's statuses show; a server that has just started
    // or stopped has every row looked at again as its running changes.
    if (health_.running() != std::optional<bool>(true) || health_.running() != running_) return;
    const std::vector<std::string>& changed = health_.changedStatuses();
    if (changed.empty()) return;
    if (rowsByID_.isEmpty())
        for (int row = 0; row < printers_.size(); ++row) rowsByID_.insert(printers_[row]->id(), row);
    std::vector<int> rows;
    for (const std::string& id : changed)
        if (const auto it = rowsByID_.constFind(QString::fromStdString(id)); it != rowsByID_.cend()) rows.push_back(*it);
    updateStatusRows(std::move(rows));
}

void PrinterListModel::indexAddress(const PrinterSettings* printer) {
    auto address = PrinterAvailability::networkAddress(deviceOf(*printer));
    if (!address) return;
    printersAt_[*address].insert(printer);
    addressOf_.insert(printer, std::move(*address));
}

void PrinterListModel::unindexAddress(const PrinterSettings* printer) {
    const auto it = addressOf_.constFind(printer);
    if (it == addressOf_.cend()) return;
    const auto at = printersAt_.find(*it);
    if (at != printersAt_.end() && at->second.remove(printer) && at->second.isEmpty()) printersAt_.erase(at);
    addressOf_.erase(it);
}

QList<const PrinterSettings*> PrinterListModel::printersAt(const PrinterAvailability::NetworkAddress& address) const {
    const auto at = printersAt_.find(address);
    if (at == printersAt_.end()) return {};
    return at->second.values();
}

int PrinterListModel::rowOfListed(const PrinterSettings* printer) const {
    if (rowsByPrinter_.isEmpty())
        for (int row = 0; row < printers_.size(); ++row) rowsByPrinter_.insert(printers_[row], row);
    return rowsByPrinter_.value(printer, -1);
}

void PrinterListModel::networkAnswersChanged(const PrinterAvailability::NetworkAddresses& addresses) {
    std::vector<int> rows;
    for (const auto& address : addresses) {
        const auto at = printersAt_.find(address);
        if (at == printersAt_.end()) continue;
        for (const PrinterSettings* p : at->second)
            if (const int row = rowOfListed(p); row >= 0) rows.push_back(row);
    }
    updateStatusRows(std::move(rows));
}

void PrinterListModel::updateStatusRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [this](int row) {
        const PrinterRowStatus now = status(row);
        if (now == statuses_[row]) return true;
        statuses_[row] = now;
        return false;
    });
    // Rows far apart are told apart: one change between them would have the
    // views look at every row in between.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
        Q_EMIT dataChanged(index(rows[i]), index(rows[j]), statusRoles());
        i = j + 1;
    }
}

QList<int> PrinterListModel::statusRoles() { return {StatusTextRole, StatusColourRole, Qt::AccessibleTextRole}; }

void PrinterListModel::updateStatuses() {
    // One change for the rows between the first and the last that changed:
    // each change has its listeners look at every row, and a server that
    // stops changes every row of thousands.
    int first = -1, last = -1;
    for (int row = 0; row < printers_.size(); ++row) {
        const PrinterRowStatus now = status(row);
        if (now == statuses_[row]) continue;
        statuses_[row] = now;
        if (first < 0) first = row;
        last = row;
    }
    if (first >= 0) Q_EMIT dataChanged(index(first), index(last), statusRoles());
}

int PrinterListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(printers_.size()); }

QVariant PrinterListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= printers_.size()) return {};
    PrinterSettings* p = printers_[index.row()];
    const PrinterRowStatus& s = statuses_[index.row()];
    switch (role) {
    case Qt::DisplayRole: return shownName(p->name());
    case PrinterRole: return QVariant::fromValue(p);
    case StatusTextRole: return localised(s.text);
    case StatusColourRole: return int(s.colour);
    case Qt::AccessibleTextRole:
        return localised("%@, %@", shownName(p->name()).toStdString(), localised(s.text).toStdString());
    case IconRole: {
        auto it = icons_.find(p);
        if (it == icons_.end()) {
            QImage image = renderPrinterIcon(*p, iconSize * 2.0);
            image.setDevicePixelRatio(2.0);
            it = icons_.insert(p, image);
        }
        return *it;
    }
    default: return {};
    }
}

} // namespace brevanto::utility
