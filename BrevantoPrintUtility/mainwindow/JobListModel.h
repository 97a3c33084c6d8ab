#pragma once
// The jobs of the server's history as a list model, one row per record in
// the history's order. A new history is applied row by row, matched by
// record id: rows of jobs that went are removed, new jobs inserted, moved
// jobs moved, and a changed job's row reports dataChanged; an unchanged job
// keeps its row untouched, so the view never rebuilds or flickers.
#include <QAbstractListModel>

#include <vector>

#include "BrevantoPrintServer/history/JobRecord.h"
#include "BrevantoPrintUtility/mainwindow/ServerMessages.h"

namespace brevanto::utility {

class JobListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RecordIDRole = Qt::UserRole + 1 };

    explicit JobListModel(QObject* parent = nullptr);

    // Makes the rows those of `records`, in order.
    void setRecords(const std::vector<server::JobRecord>& records);
    const std::vector<server::JobRecord>& records() const { return records_; }
    const server::JobRecord& record(int row) const { return records_.at(std::size_t(row)); }
    // A number that changes whenever the row's record does (never reused),
    // for views that keep what they made of a record.
    quint64 revision(int row) const { return revisions_.at(std::size_t(row)); }
    int rowOf(const std::string& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<server::JobRecord> records_;
    std::vector<quint64> revisions_;
    quint64 nextRevision_ = 1;
};

// What a job card says, as one line for assistive technologies (the card is
// one element): the name, the printer and time, the state, the reason, the
// message and the action issues.
QString jobCardAccessibleText(const server::JobRecord& record);
// The time a job was sent, in the user's locale's short date and time.
QString jobSubmittedText(const server::JobRecord& record);
// A message of a job record (its own, an action issue's detail) as shown:
// in the interface language when it is one of the system's texts, then
// through shownMessage. Kept by message and language, forgotten when the
// translator's language changes: a card laid out again matches nothing anew.
QString jobMessageText(const std::string& message, ServerTextSource source = ServerTextSource::job);

} // namespace brevanto::utility
