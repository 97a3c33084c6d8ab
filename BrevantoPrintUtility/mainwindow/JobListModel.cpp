#include "BrevantoPrintUtility/mainwindow/JobListModel.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/JobPresentation.h"
#include "BrevantoPrintUtility/mainwindow/ServerMessages.h"
#include "BrevantoPrintUtility/model/ShownText.h"

namespace brevanto::utility {

JobListModel::JobListModel(QObject* parent) : QAbstractListModel(parent) {}

int JobListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(records_.size());
}

int JobListModel::rowOf(const std::string& id) const {
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i].id == id) return int(i);
    return -1;
}

void JobListModel::setRecords(const std::vector<server::JobRecord>& records) {
    // Ids are unique in a history the server writes; a repeated id (a hand
    // edit) would make matching by id ambiguous, so such a list is taken whole.
    std::unordered_set<std::string> wanted;
    for (const auto& r : records)
        if (!wanted.insert(r.id).second) {
            beginResetModel();
            records_ = records;
            revisions_.clear();
            for (std::size_t i = 0; i < records_.size(); ++i) revisions_.push_back(nextRevision_++);
            endResetModel();
            return;
        }
    // 1. Rows of jobs no longer there, from the end.
    for (int row = int(records_.size()) - 1; row >= 0; --row) {
        if (wanted.contains(records_[std::size_t(row)].id)) continue;
        beginRemoveRows({}, row, row);
        records_.erase(records_.begin() + row);
        revisions_.erase(revisions_.begin() + row);
        endRemoveRows();
    }
    // 2. Row by row into place: keep, move up from further down, or insert.
    // Changed jobs are told once all rows stand, in runs of neighbours, so a
    // poll that changes every job is one signal.
    std::unordered_set<std::string> changed;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& want = records[i];
        if (i < records_.size() && records_[i].id == want.id) {
            if (!(records_[i] == want)) {
                records_[i] = want;
                revisions_[i] = nextRevision_++;
                changed.insert(want.id);
            }
            continue;
        }
        int from = -1;
        for (std::size_t j = i + 1; j < records_.size(); ++j)
            if (records_[j].id == want.id) {
                from = int(j);
                break;
            }
        if (from >= 0) {
            beginMoveRows({}, from, from, {}, int(i));
            server::JobRecord moved = std::move(records_[std::size_t(from)]);
            const quint64 revision = revisions_[std::size_t(from)];
            records_.erase(records_.begin() + from);
            revisions_.erase(revisions_.begin() + from);
            records_.insert(records_.begin() + std::ptrdiff_t(i), std::move(moved));
            revisions_.insert(revisions_.begin() + std::ptrdiff_t(i), revision);
            endMoveRows();
            if (!(records_[i] == want)) {
                records_[i] = want;
                revisions_[i] = nextRevision_++;
                changed.insert(want.id);
            }
        } else {
            beginInsertRows({}, int(i), int(i));
            records_.insert(records_.begin() + std::ptrdiff_t(i), want);
            revisions_.insert(revisions_.begin() + std::ptrdiff_t(i), nextRevision_++);
            endInsertRows();
        }
    }
    int first = -1;
    for (int row = 0; row <= int(records_.size()); ++row) {
        const bool isChanged = row < int(records_.size()) && changed.contains(records_[std::size_t(row)].id);
        if (isChanged && first < 0) first = row;
        if (!isChanged && first >= 0) {
            Q_EMIT dataChanged(index(first), index(row - 1));
            first = -1;
        }
    }
}

QVariant JobListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& r = records_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return shownName(r.name);
    case Qt::AccessibleTextRole: return jobCardAccessibleText(r);
    case RecordIDRole: return QString::fromStdString(r.id);
    default: return {};
    }
}

QString jobSubmittedText(const server::JobRecord& record) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(record.submitted.time_since_epoch());
    // The local time zone is looked up afresh by every conversion; a job's
    // time is converted once per locale.
    static QHash<qint64, QString> shown;
    static QString shownLocale;
    const QLocale locale;
    if (locale.name() != shownLocale || shown.size() > 2000) {
        shown.clear();
        shownLocale = locale.name();
    }
    if (auto it = shown.constFind(ms.count()); it != shown.constEnd()) return *it;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms.count()).toLocalTime();
    const QString text = locale.toString(at.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
                         locale.toString(at.time(), QLocale::ShortFormat);
    shown.insert(ms.count(), text);
    return text;
}

namespace {

// The shown texts by message and source, for one state of the tables.
// Matching a message against the server's patterns costs tens of
// expressions, and a card asks again whenever it is laid out anew (a poll's
// new revision, another width); a language switch (any rebuild of the
// tables) forgets them all.
class ShownMessages {
public:
    static ShownMessages& shared() {
        static ShownMessages cache;
        return cache;
    }

    QString text(const std::string& message, ServerTextSource source) {
        std::string key(1, source == ServerTextSource::job ? 'j' : 'a');
        key += message;
        const std::uint64_t generation = localisation::Translator::generation();
        {
            std::lock_guard lock(mutex_);
            forgetOld(generation);
            if (auto it = shown_.find(key); it != shown_.end()) return it->second;
        }
        QString text = shownMessage(serverMessageText(message, source));
        std::lock_guard lock(mutex_);
        // The tables may have changed while it was made: then it is not kept.
        if (localisation::Translator::generation() != generation) return text;
        forgetOld(generation);
        // A history holds a few thousand messages at most; what jobs long
        // gone left behind is forgotten now and then.
        if (shown_.size() >= maxEntries) shown_.clear();
        shown_.emplace(std::move(key), text);
        return text;
    }

private:
    static constexpr std::size_t maxEntries = 8192;

    void forgetOld(std::uint64_t generation) {
        if (generation == generation_) return;
        shown_.clear();
        generation_ = generation;
    }

    std::mutex mutex_;
    std::uint64_t generation_ = 0;
    std::unordered_map<std::string, QString> shown_;
};

} // namespace

QString jobMessageText(const std::string& message, ServerTextSource source) {
    // A text of megabytes is no key of the tables: it is shown as it is,
    // cut, without being converted whole first, and never kept.
    if (message.size() > std::size_t(maxShownMessageLength)) return shownMessage(message);
    return ShownMessages::shared().text(message, source);
}

QString jobCardAccessibleText(const server::JobRecord& r) {
    QStringList parts;
    parts << shownName(r.name) << shownName(r.printerName) + QStringLiteral(" · ") + jobSubmittedText(r)
          << localised(jobStateLook(r).title);
    if (auto reason = jobReasonText(r.reason)) parts << localised(*reason);
    if (!r.message.empty() && r.state != server::JobRecord::State::completed)
        parts << jobMessageText(r.message);
    if (r.actionIssues)
        for (const auto& entry : *r.actionIssues) {
            const auto issue = actionIssueParts(entry);
            parts << localised(actionIssueHeadline(issue.kind), shownName(issue.name).toStdString());
            if (!issue.detail.empty()) parts << jobMessageText(issue.detail, ServerTextSource::actionIssue);
        }
    return parts.join(QStringLiteral(", "));
}

} // namespace brevanto::utility
