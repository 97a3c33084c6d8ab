/*
 * Keeps printers with their label sizes, extractions and actions in four SQLite tables whose
 * columns come from the field lists of the model classes. Opening a store creates the schema or
 * checks it, then prepares the statements that reading and writing reuse. Reading goes from column
 * to variant to StoredRow, with child rows attached to their printer by key, and apply later puts
 * a row's values into a live object. Writing runs in one transaction that deletes rows, updates or
 * inserts the others and gives new objects their ids, which are put back if it fails. The
 * statements and the connection are shared by these operations, so every use has to leave its
 * statement reset.
 */
#include "BrevantoPrintUtility/model/ModelStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

#include "platform/files/Files.h"

namespace brevanto::utility {

// ---- statements ---------------------------------------------------------------

namespace {

// Owns one prepared statement. Copying is disabled because two owners would finalize the same
// handle. An unprepared one holds null, which sqlite3_finalize accepts.
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Can be called again: the old statement is finalized first. On failure SQLite leaves the
    // handle null, and the caller has only the returned code to go by. The persistent flag tells
    // SQLite that the statement will be kept and reused many times.
    int prepare(sqlite3* db, const std::string& sql) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        return sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    }
    sqlite3_stmt* get() const { return stmt_; }
    // Ready for the next use: no result pending, no value bound.
    void reset() {
        // sqlite3_reset keeps the bound values, so they are cleared separately. Its return code
        // only repeats the failure of the last step, which the callers have already taken from
        // sqlite3_step.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement however the use ends, so no read lock outlives it.
struct ResetOnExit {
    Statement& s;
    ~ResetOnExit() { s.reset(); }
};

// Fields of these kinds go through getJSON and setJSON instead of get and set. bindField and
// applyRow both ask here, so a kind is written and read in the same form.
bool isJSONKind(FieldKind k) {
    return k == FieldKind::integerList || k == FieldKind::color || k == FieldKind::stringMap;
}

// Only the optional kinds allow NULL. Relationships have no column and would give an empty type,
// so createTableSQL skips them before it asks.
std::string columnType(FieldKind k) {
    switch (k) {
    case FieldKind::text:
    case FieldKind::enumeration:
    case FieldKind::integerList:
    case FieldKind::color:
    case FieldKind::stringMap:
        return "TEXT NOT NULL";
    case FieldKind::boolean:
    case FieldKind::integer:
    case FieldKind::uint8:
        return "INTEGER NOT NULL";
    case FieldKind::optionalEnumeration:
        return "TEXT";
    case FieldKind::optionalBytes:
        return "BLOB";
    case FieldKind::toOne:
    case FieldKind::toMany:
        break;
    }
    return {};
}

std::string sqlName(std::string_view name) {
    // Our own constant names only; never a value.
    return "\"" + std::string(name) + "\"";
}

// The bookkeeping columns of each table, ahead of the model's own.
struct TableShape {
    const char* table;
    // The order matters: it fixes the parameters upsert binds and the column numbers read() uses.
    // With the three links of LabelSize, _pk is column 0, the links are 1 to 3 and the fields
    // start at 4.
    std::vector<const char*> links; // owner columns, then "_position"
};

// No links marks the root table: prepareTable then selects by _pk instead of by owner and prepares
// no idsByPrinter.
const TableShape printerShape{"PrinterSettings", {}};
const TableShape sizeShape{"LabelSize", {"_printer", "_extraction", "_position"}};
const TableShape extractionShape{"LabelExtraction", {"_printer", "_position"}};
const TableShape actionShape{"PrintAction", {"_printer", "_position"}};

// Gives the names in the order of fields(), the same order in which upsert binds values and
// readRow takes columns. All three skip relationships, which keeps names and values aligned.
template <class Object>
std::vector<std::string> storedColumns() {
    std::vector<std::string> out;
    for (const auto& f : Object::fields())
        if (!f.isRelationship()) out.emplace_back(f.name);
    return out;
}

// The link columns are spelled out here and must have the same names as shape.links, or
// tableMatches would refuse the store when it is next opened. AUTOINCREMENT keeps SQLite from
// giving the key of a deleted row to a later one, so an object still holding an old id cannot end
// up updating another object's row.
template <class Object>
std::string createTableSQL(const TableShape& shape) {
    std::string sql = "CREATE TABLE " + sqlName(shape.table) + " (\"_pk\" INTEGER PRIMARY KEY AUTOINCREMENT";
    const std::string table = shape.table;
    if (table == "LabelSize") {
        // UNIQUE on _extraction allows one size per extraction. SQLite treats NULLs as distinct
        // there, so a printer's list may still hold many sizes.
        sql += ", \"_printer\" INTEGER REFERENCES \"PrinterSettings\"(\"_pk\") ON DELETE CASCADE"
               ", \"_extraction\" INTEGER UNIQUE REFERENCES \"LabelExtraction\"(\"_pk\") ON DELETE CASCADE"
               ", \"_position\" INTEGER NOT NULL";
    } else if (table != "PrinterSettings") {
        sql += ", \"_printer\" INTEGER NOT NULL REFERENCES \"PrinterSettings\"(\"_pk\") ON DELETE CASCADE"
               ", \"_position\" INTEGER NOT NULL";
    }
    for (const auto& f : Object::fields()) {
        if (f.isRelationship()) continue;
        sql += ", " + sqlName(f.name) + " " + columnType(f.kind);
        if (f.isUnique()) sql += " UNIQUE";
    }
    // IS NULL yields 0 or 1, so the comparison acts as an exclusive or: two NULLs give 1 <> 1 and
    // two owners give 0 <> 0, and both are rejected.
    if (table == "LabelSize")
        // A size belongs either to a printer's list or to one extraction.
        sql += ", CHECK ((\"_printer\" IS NULL) <> (\"_extraction\" IS NULL))";
    sql += ")";
    return sql;
}

// idsByPrinter stays unprepared for the printer table, and idsByExtraction is prepared for
// LabelSize alone.
struct TableStatements {
    // selectOfPrinter: the rows of one printer (bound to its key), in the
    // order of selectAll.
    Statement insert, update, selectAll, selectOfPrinter, remove, idsByPrinter, idsByExtraction;
};

// Prepares one table's statements and stops at the first failure, whose code it returns. The link
// columns come first and the stored fields after them in each column list.
template <class Object>
int prepareTable(sqlite3* db, const TableShape& shape, TableStatements& t) {
    std::vector<std::string> cols;
    for (const char* l : shape.links) cols.emplace_back(l);
    for (auto& c : storedColumns<Object>()) cols.push_back(c);

    // Three forms of one column list. For the columns _printer and _position they begin with the
    // quoted names, with "?, ?" and with each name followed by "= ?". In the update the key is one
    // more parameter after all of these.
    std::string names, marks, sets;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const std::string sep = i ? ", " : "";
        names += sep + sqlName(cols[i]);
        marks += sep + "?";
        sets += sep + sqlName(cols[i]) + " = ?";
    }
    const std::string table = sqlName(shape.table);
    int rc = t.insert.prepare(db, "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")");
    if (rc == SQLITE_OK) rc = t.update.prepare(db, "UPDATE " + table + " SET " + sets + " WHERE \"_pk\" = ?");
    // _pk breaks ties between equal positions, so the order is the same at each read. Printers
    // have no position and come in the order of their keys.
    const std::string order = shape.links.empty() ? " ORDER BY \"_pk\"" : " ORDER BY \"_position\", \"_pk\"";
    if (rc == SQLITE_OK) rc = t.selectAll.prepare(db, "SELECT \"_pk\", " + names + " FROM " + table + order);
    // The parameter is numbered ?1 so that a single binding serves both places where the LabelSize
    // condition uses the printer's key.
    std::string ofPrinter;
    if (shape.links.empty())
        ofPrinter = " WHERE \"_pk\" = ?1";
    else if (std::string(shape.table) == "LabelSize")
        // The printer's own sizes and those of its extractions.
        ofPrinter = " WHERE \"_printer\" = ?1 OR \"_extraction\" IN (SELECT \"_pk\" FROM " +
                    sqlName(extractionShape.table) + " WHERE \"_printer\" = ?1)";
    else
        ofPrinter = " WHERE \"_printer\" = ?1";
    if (rc == SQLITE_OK)
        rc = t.selectOfPrinter.prepare(db, "SELECT \"_pk\", " + names + " FROM " + table + ofPrinter + order);
    if (rc == SQLITE_OK) rc = t.remove.prepare(db, "DELETE FROM " + table + " WHERE \"_pk\" = ?");
    if (rc == SQLITE_OK && !shape.links.empty())
        rc = t.idsByPrinter.prepare(db, "SELECT \"_pk\" FROM " + table + " WHERE \"_printer\" = ?");
    if (rc == SQLITE_OK && std::string(shape.table) == "LabelSize")
        rc = t.idsByExtraction.prepare(db, "SELECT \"_pk\" FROM " + table + " WHERE \"_extraction\" = ?");
    return rc;
}

// ---- values in and out of columns ------------------------------------------------

std::string utf8(const QVariant& v) { return v.toString().toStdString(); }

// SQLITE_TRANSIENT makes SQLite copy the text at once. This is needed because callers pass
// temporaries that are gone before the statement is stepped.
int bindText(sqlite3_stmt* s, int i, const std::string& text) {
    return sqlite3_bind_text64(s, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Binds one field to parameter i, counted from 1, and returns the SQLite code. columnValue and
// applyRow are its counterpart, so a change to how a kind is stored has to be made on both sides.
template <class Object>
int bindField(sqlite3_stmt* s, int i, const ModelField<Object>& f, const Object& o) {
    if (isJSONKind(f.kind)) return bindText(s, i, json::writeCompact(f.getJSON(o)));
    const QVariant v = f.get(o);
    switch (f.kind) {
    case FieldKind::text:
    case FieldKind::enumeration:
        return bindText(s, i, utf8(v));
    case FieldKind::optionalEnumeration:
        return v.isNull() ? sqlite3_bind_null(s, i) : bindText(s, i, utf8(v));
    case FieldKind::boolean:
        return sqlite3_bind_int(s, i, v.toBool() ? 1 : 0);
    case FieldKind::integer:
    case FieldKind::uint8:
        return sqlite3_bind_int64(s, i, v.toLongLong());
    case FieldKind::optionalBytes: {
        if (v.isNull()) return sqlite3_bind_null(s, i);
        const QByteArray b = v.toByteArray();
        // A zero-length blob bound from a null pointer would read back as NULL.
        if (b.isEmpty()) return sqlite3_bind_zeroblob(s, i, 0);
        return sqlite3_bind_blob64(s, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
    }
    default:
        return sqlite3_bind_null(s, i);
    }
}

// A stored value no field accepts: a column of the wrong type.
struct Unreadable {};
// This variant is valid, which sets it apart from the empty one used for NULL. applyRow would take
// an empty variant for an optional field as "no value" and clear the field.
QVariant unreadable() { return QVariant::fromValue(Unreadable{}); }

// sqlite3_column_text has to run before sqlite3_column_bytes: it may convert the value, and the
// length wanted is that of the UTF-8 result.
QString columnText(sqlite3_stmt* s, int c) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
    return QString::fromUtf8(p ? p : "", sqlite3_column_bytes(s, c));
}

// One column as the variant form of its field. A NULL where the schema
// allows none, or a value of another type, gives a variant the field's
// setter refuses, so the field keeps its value.
QVariant columnValue(sqlite3_stmt* s, int c, FieldKind kind) {
    // Asked first, because reading a column as text or blob may convert it, after which its type
    // is no longer defined.
    const int type = sqlite3_column_type(s, c);
    if (type == SQLITE_NULL) return {};
    switch (kind) {
    case FieldKind::text:
    case FieldKind::enumeration:
    case FieldKind::optionalEnumeration:
    case FieldKind::integerList:
    case FieldKind::color:
    case FieldKind::stringMap:
        if (type != SQLITE_TEXT) return unreadable();
        return columnText(s, c);
    case FieldKind::boolean:
        if (type != SQLITE_INTEGER) break;
        return sqlite3_column_int64(s, c) != 0;
    case FieldKind::integer:
    case FieldKind::uint8:
        if (type != SQLITE_INTEGER) break;
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(s, c));
    case FieldKind::optionalBytes: {
        if (type != SQLITE_BLOB) break;
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s, c));
        const int n = sqlite3_column_bytes(s, c);
        // SQLite returns a null pointer for a zero-length blob. The empty literal then gives an
        // array that is empty but not null, so an empty value remains distinct from an absent one,
        // as it does in bindField.
        return QByteArray(p ? p : "", n);
    }
    default:
        break;
    }
    return unreadable();
}

// Relationships get an empty placeholder, so values has one entry per field and shares its index
// with fields(). Only stored fields advance the column: for text, toMany, boolean and firstColumn
// 3, the text comes from column 3 and the boolean from column 4.
template <class Object>
StoredRow readRow(sqlite3_stmt* s, int firstColumn) {
    StoredRow row;
    row.pk = sqlite3_column_int64(s, 0);
    int c = firstColumn;
    for (const auto& f : Object::fields()) {
        if (f.isRelationship()) {
            row.values.append(QVariant());
            continue;
        }
        row.values.append(columnValue(s, c++, f.kind));
    }
    return row;
}

template <class Object>
void applyRow(Object& o, const StoredRow& row) {
    const auto fields = Object::fields();
    // A row with fewer values than the model has fields leaves the remaining fields untouched.
    for (std::size_t i = 0; i < fields.size() && qsizetype(i) < row.values.size(); ++i) {
        const auto& f = fields[i];
        if (f.isRelationship()) continue;
        const QVariant& v = row.values[qsizetype(i)];
        if (isJSONKind(f.kind)) {
            // NULL and unreadable columns are not strings, so the field keeps its current value.
            // Text that does not parse as JSON has the same effect below.
            if (v.typeId() != QMetaType::QString) continue;
            if (auto j = json::parse(v.toString().toStdString())) f.setJSON(o, *j);
        } else if (v.isValid() || f.isOptional()) {
            // An empty variant gets here only for an optional field, where it means no value. A
            // required field is skipped instead and keeps what it has.
            f.set(o, v);
        }
    }
}

} // namespace

// All statements that live as long as the store. begin, commit and rollback serve
// writeInTransaction, while read() opens and ends its transaction with plain SQL.
struct ModelStore::Statements {
    TableStatements printer, size, extraction, action;
    Statement begin, commit, rollback;
};

// ---- errors -------------------------------------------------------------------------

StoreError::Reason StoreError::classify(int sqliteCode, int systemErrno) {
    // Used for the two codes that do not tell the cause themselves. The system error can turn them
    // into a permission or disk space problem; otherwise the given reason stands.
    auto fromErrno = [&](Reason otherwise) {
        switch (systemErrno) {
        case EACCES:
        case EPERM:
        case EROFS:
            return Reason::permissionDenied;
        case ENOSPC:
        case EDQUOT:
            return Reason::diskFull;
        default:
            return otherwise;
        }
    };
    // Extended codes carry the primary code in their low byte. SQLITE_IOERR_WRITE is 778, and 778
    // & 0xff is 10, SQLITE_IOERR; with ENOSPC as the system error the result is diskFull.
    switch (sqliteCode & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Reason::damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Reason::busy;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
        return Reason::permissionDenied;
    case SQLITE_FULL:
        return Reason::diskFull;
    case SQLITE_CONSTRAINT:
        return Reason::constraint;
    case SQLITE_IOERR:
        return fromErrno(Reason::ioError);
    case SQLITE_CANTOPEN:
        return fromErrno(Reason::cannotOpen);
    default:
        return Reason::other;
    }
}

namespace {

// Falls back to SQLite's general text for the code when there is no message, and shows an empty
// path as ":memory:".
StoreError makeError(int rc, int sysErr, const std::string& message, const std::filesystem::path& path) {
    StoreError e;
    e.sqliteCode = rc;
    e.systemErrno = sysErr;
    e.reason = StoreError::classify(rc, sysErr);
    std::string text = message.empty() ? sqlite3_errstr(rc) : message;
    // The system error is added only for reasons that can come from the file system. For the
    // others the number may be left over from something unrelated and would mislead.
    if (sysErr != 0 && (e.reason == StoreError::Reason::permissionDenied || e.reason == StoreError::Reason::diskFull ||
                        e.reason == StoreError::Reason::ioError || e.reason == StoreError::Reason::cannotOpen))
        text += std::string(" (") + std::strerror(sysErr) + ")";
    text += ": " + (path.empty() ? std::string(":memory:") : path.string());
    e.description = QString::fromStdString(text);
    return e;
}

// No SQLite call failed here, so the two code fields keep their defaults and the reason alone
// identifies the error.
StoreError schemaError(const std::string& what, const std::filesystem::path& path) {
    StoreError e;
    e.reason = StoreError::Reason::unsupportedSchema;
    e.description = QString::fromStdString(what + ": " + path.string());
    return e;
}

} // namespace

// Reads the connection's last error, so it must be called before anything else runs on that
// connection. The fail helpers therefore get or build their error before they roll back.
StoreError ModelStore::error(int rc) const {
    return makeError(rc, sqlite3_system_errno(db_), sqlite3_errmsg(db_), path_);
}

// The message sqlite3_exec allocates must be freed by the caller. It is not used, because error()
// takes the text from the connection.
std::expected<void, StoreError> ModelStore::exec(const char* sql) {
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc != SQLITE_OK) return std::unexpected(error(rc));
    return {};
}

// ---- opening ---------------------------------------------------------------------------

ModelStore::ModelStore(sqlite3* db, std::filesystem::path path)
    : db_(db), path_(std::move(path)), st_(std::make_unique<Statements>()) {}

// The store owns the connection passed to its constructor, so destroying a half-opened store also
// closes it.
ModelStore::~ModelStore() {
    st_.reset(); // every statement before the connection
    sqlite3_close_v2(db_);
}

std::filesystem::path ModelStore::defaultPath() { return files::configurationDirectory() / fileName; }

// In WAL mode committed changes may still be only in the "-wal" file, so code that moves or copies
// a store has to treat the three paths as one. The suffix is added to the whole name: "a.db"
// becomes "a.db-wal".
std::vector<std::filesystem::path> ModelStore::storeFiles(const std::filesystem::path& path) {
    return {path, std::filesystem::path(path.string() + "-shm"), std::filesystem::path(path.string() + "-wal")};
}

namespace {

// What the tables must hold for this app to read them.
template <class Object>
bool tableMatches(sqlite3* db, const TableShape& shape) {
    std::string sql = std::string("PRAGMA table_info(") + sqlName(shape.table) + ")";
    sqlite3_stmt* s = nullptr;
    // A failed prepare leaves no statement behind, so there is nothing to finalize on this path.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return false;
    std::set<std::string> present;
    while (sqlite3_step(s) == SQLITE_ROW)
        present.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    sqlite3_finalize(s);
    std::set<std::string> wanted{"_pk"};
    for (const char* l : shape.links) wanted.insert(l);
    for (auto& c : storedColumns<Object>()) wanted.insert(c);
    // Compares names only, not types or constraints, and an extra column counts as a mismatch just
    // like a missing one. A missing table gives no rows and so fails too, since "_pk" is always
    // wanted.
    return present == wanted;
}

} // namespace

std::expected<std::unique_ptr<ModelStore>, StoreError> ModelStore::open(const std::filesystem::path& path,
                                                                      Options options) {
    // SQLite would create the file with the process's umask; the
    // configuration's files are the user's alone.
    const int created = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // A negative result is no error here. With O_EXCL it is the normal outcome for an existing
    // store, which keeps its permissions, and a real obstacle such as a missing folder is reported
    // by sqlite3_open_v2.
    if (created >= 0) ::close(created);

    // The store is the configuration folder's own file: a link in its place
    // is not ours (one to /dev/zero would take every save and keep nothing),
    // so it is refused, as the folder's other files refuse theirs.
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use one
    // store at the same time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE |
                      SQLITE_OPEN_NOFOLLOW;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still returns a handle. It carries the error text and has to be
        // closed; it is null only when SQLite could not allocate it.
        StoreError e = makeError(rc, db ? sqlite3_system_errno(db) : 0, db ? sqlite3_errmsg(db) : "", path);
        sqlite3_close_v2(db);
        return std::unexpected(e);
    }
    // From here on the store owns the connection, and each early return closes it through the
    // destructor.
    std::unique_ptr<ModelStore> store(new ModelStore(db, path));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, int(options.busyTimeout.count()));

    if (auto r = store->exec("PRAGMA foreign_keys = ON"); !r) return std::unexpected(r.error());
    if (auto r = store->exec("PRAGMA journal_mode = WAL"); !r) return std::unexpected(r.error());

    // Damage shows here rather than at some later read.
    {
        sqlite3_stmt* s = nullptr;
        int qrc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr);
        std::string verdict;
        if (qrc == SQLITE_OK) {
            // One row is enough: quick_check answers with a single "ok" or with rows describing
            // problems, and the first of those goes into the error message.
            qrc = sqlite3_step(s);
            if (qrc == SQLITE_ROW) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                verdict = t ? t : "";
                qrc = SQLITE_OK;
            }
        }
        sqlite3_finalize(s);
        if (qrc != SQLITE_OK && qrc != SQLITE_DONE) return std::unexpected(store->error(qrc));
        // If no row came back, the verdict is empty and counts as damage as well.
        if (verdict != "ok") {
            StoreError e = makeError(SQLITE_CORRUPT, 0, "the database is damaged (" + verdict + ")", path);
            return std::unexpected(e);
        }
    }
    if (auto r = store->prepare(); !r) return std::unexpected(r.error());
    return store;
}

// There is no file here, so the file creation, the WAL mode and the damage check of open() are
// left out. The data disappears with the connection.
std::expected<std::unique_ptr<ModelStore>, StoreError> ModelStore::openInMemory() {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        StoreError e = makeError(rc, 0, db ? sqlite3_errmsg(db) : "", {});
        sqlite3_close_v2(db);
        return std::unexpected(e);
    }
    std::unique_ptr<ModelStore> store(new ModelStore(db, {}));
    sqlite3_extended_result_codes(db, 1);
    if (auto r = store->exec("PRAGMA foreign_keys = ON"); !r) return std::unexpected(r.error());
    if (auto r = store->prepare(); !r) return std::unexpected(r.error());
    return store;
}

// Creates the schema in a new store or checks an existing one, inside a write
// transaction: a store another process keeps locked, or one this user may
// only read, is found now and not at the first save.
std::expected<void, StoreError> ModelStore::prepare() {
    // Returns directly rather than through fail, since no transaction is open yet to roll back.
    if (auto r = exec("BEGIN IMMEDIATE"); !r) return r;
    auto fail = [&](StoreError e) -> std::expected<void, StoreError> {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return std::unexpected(std::move(e));
    };
    // Puts the first column of the first row into out. Without a row, out is unchanged and the
    // code is SQLITE_DONE, which the callers treat as a failure.
    auto scalar = [&](const char* sql, qint64& out) -> int {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                out = sqlite3_column_int64(s, 0);
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(s);
        return rc;
    };
    qint64 version = 0, tables = 0;
    if (int rc = scalar("PRAGMA user_version", version); rc != SQLITE_OK) return fail(error(rc));
    if (int rc = scalar("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", tables);
        rc != SQLITE_OK)
        return fail(error(rc));

    // Both must be zero for the store to count as new. A database with user_version 0 and 3 tables
    // of its own belongs to something else, and nothing is created in it.
    if (version == 0 && tables == 0) {
        const std::string ddl[] = {
            createTableSQL<PrinterSettings>(printerShape),
            createTableSQL<LabelExtraction>(extractionShape),
            createTableSQL<LabelSize>(sizeShape),
            createTableSQL<PrintAction>(actionShape),
            "CREATE INDEX \"LabelSize_printer\" ON \"LabelSize\"(\"_printer\")",
            "CREATE INDEX \"LabelExtraction_printer\" ON \"LabelExtraction\"(\"_printer\")",
            "CREATE INDEX \"PrintAction_printer\" ON \"PrintAction\"(\"_printer\")",
            "PRAGMA user_version = " + std::to_string(schemaVersion),
        };
        for (const auto& sql : ddl)
            if (auto r = exec(sql.c_str()); !r) return fail(r.error());
    } else if (version != schemaVersion) {
        // Older and newer versions are refused alike; nothing is converted.
        return fail(schemaError("the store has schema version " + std::to_string(version) + ", this app reads version " +
                                    std::to_string(schemaVersion),
                                path_));
    } else if (!tableMatches<PrinterSettings>(db_, printerShape) ||
               !tableMatches<LabelExtraction>(db_, extractionShape) || !tableMatches<LabelSize>(db_, sizeShape) ||
               !tableMatches<PrintAction>(db_, actionShape)) {
        return fail(schemaError("the store's tables are not those of schema version " + std::to_string(schemaVersion),
                                path_));
    }
    if (auto r = exec("COMMIT"); !r) return fail(r.error());

    // Comes after the schema step because SQLite resolves table and column names when it prepares
    // a statement. The transaction has ended by now, so a failure here needs no rollback.
    int rc = prepareTable<PrinterSettings>(db_, printerShape, st_->printer);
    if (rc == SQLITE_OK) rc = prepareTable<LabelSize>(db_, sizeShape, st_->size);
    if (rc == SQLITE_OK) rc = prepareTable<LabelExtraction>(db_, extractionShape, st_->extraction);
    if (rc == SQLITE_OK) rc = prepareTable<PrintAction>(db_, actionShape, st_->action);
    if (rc == SQLITE_OK) rc = st_->begin.prepare(db_, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) rc = st_->commit.prepare(db_, "COMMIT");
    if (rc == SQLITE_OK) rc = st_->rollback.prepare(db_, "ROLLBACK");
    if (rc != SQLITE_OK) return std::unexpected(error(rc));
    return {};
}

// Asks the connection for the mode in effect, and returns an empty string if the query fails.
QString ModelStore::journalMode() const {
    sqlite3_stmt* s = nullptr;
    QString mode;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        mode = columnText(s, 0);
    sqlite3_finalize(s);
    return mode;
}

// ---- reading -------------------------------------------------------------------------------

std::expected<std::vector<StoredPrinter>, StoreError> ModelStore::readPrinters() { return read(std::nullopt); }

// Tells three outcomes apart: an error, an empty optional when no printer has this key, and the
// printer. The key is unique, so the front element is the only one.
std::expected<std::optional<StoredPrinter>, StoreError> ModelStore::readPrinter(qint64 persistentId) {
    auto read = this->read(persistentId);
    if (!read) return std::unexpected(read.error());
    if (read->empty()) return std::optional<StoredPrinter>();
    return std::optional<StoredPrinter>(std::move(read->front()));
}

std::expected<std::vector<StoredPrinter>, StoreError> ModelStore::read(std::optional<qint64> onlyPrinter) {
    std::vector<StoredPrinter> printers;
    // The maps hold indexes rather than pointers, because the vectors move their elements as they
    // grow.
    std::map<qint64, std::size_t> printerAt;
    std::map<qint64, std::pair<std::size_t, std::size_t>> extractionAt;

    // Runs one table's select, for all printers or just the requested one, and hands each row to
    // onRow. The guard resets the statement on every way out; a select left unfinished would keep
    // the read transaction open.
    auto each = [&](TableStatements& table, auto&& onRow) -> std::expected<void, StoreError> {
        Statement& st = onlyPrinter ? table.selectOfPrinter : table.selectAll;
        ResetOnExit guard{st};
        if (onlyPrinter) {
            if (int rc = sqlite3_bind_int64(st.get(), 1, *onlyPrinter); rc != SQLITE_OK)
                return std::unexpected(error(rc));
        }
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            ++rowsRead_;
            onRow(st.get());
        }
        if (rc != SQLITE_DONE) return std::unexpected(error(rc));
        return {};
    };
    // A read transaction, so the four tables are read as of one moment.
    if (auto r = exec("BEGIN"); !r) return std::unexpected(r.error());
    // The reading is wrapped in a lambda called at once, so that an early return on an error still
    // reaches the COMMIT below.
    auto result = [&]() -> std::expected<void, StoreError> {
        if (auto r = each(st_->printer, [&](sqlite3_stmt* s) {
                // The size before push_back is the index the new printer is about to get.
                printerAt[sqlite3_column_int64(s, 0)] = printers.size();
                printers.push_back({readRow<PrinterSettings>(s, 1), {}, {}, {}});
            });
            !r)
            return r;
        // Without printers there is nothing to attach children to, so the other three tables are
        // not queried.
        if (printers.empty()) return {};
        // Columns: _pk, _printer, _position, fields…
        if (auto r = each(st_->extraction, [&](sqlite3_stmt* s) {
                auto it = printerAt.find(sqlite3_column_int64(s, 1));
                if (it == printerAt.end()) return;
                auto& list = printers[it->second].extractions;
                // Extractions must be read before sizes, which find their extraction through this
                // entry. The second extraction of the first printer is stored as {0, 1}.
                extractionAt[sqlite3_column_int64(s, 0)] = {it->second, list.size()};
                list.push_back({readRow<LabelExtraction>(s, 3), std::nullopt});
            });
            !r)
            return r;
        // Columns: _pk, _printer, _extraction, _position, fields…
        if (auto r = each(st_->size, [&](sqlite3_stmt* s) {
                // The table's CHECK allows exactly one owner, so a NULL _printer means that
                // _extraction is set.
                if (sqlite3_column_type(s, 1) != SQLITE_NULL) {
                    auto it = printerAt.find(sqlite3_column_int64(s, 1));
                    if (it != printerAt.end()) printers[it->second].sizes.push_back(readRow<LabelSize>(s, 4));
                } else {
                    auto it = extractionAt.find(sqlite3_column_int64(s, 2));
                    if (it == extractionAt.end()) return;
                    auto& e = printers[it->second.first].extractions[it->second.second];
                    if (!e.labelSize) e.labelSize = readRow<LabelSize>(s, 4);
                }
            });
            !r)
            return r;
        return each(st_->action, [&](sqlite3_stmt* s) {
            auto it = printerAt.find(sqlite3_column_int64(s, 1));
            if (it != printerAt.end()) printers[it->second].actions.push_back(readRow<PrintAction>(s, 3));
        });
    }();
    // Ends the read transaction after success and failure alike. Its result is not used, since
    // nothing was written; the errors that matter were built before this call.
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (!result) return std::unexpected(result.error());
    return printers;
}

// These overloads give callers outside access to the template, which is local to this file. A
// stored row changes an object only when one of them is called.
void ModelStore::apply(PrinterSettings& o, const StoredRow& row) { applyRow(o, row); }
void ModelStore::apply(LabelSize& o, const StoredRow& row) { applyRow(o, row); }
void ModelStore::apply(LabelExtraction& o, const StoredRow& row) { applyRow(o, row); }
void ModelStore::apply(PrintAction& o, const StoredRow& row) { applyRow(o, row); }

// ---- writing -------------------------------------------------------------------------------

// Sets the id a new row gave an object.
struct ModelStoreAccess {
    static void setId(PersistentModel& o, qint64 pk) { ModelStore::setPersistentId(o, pk); }
};

namespace {

using Assigned = std::vector<std::pair<PersistentModel*, qint64>>;

// Carries out the writes of one transaction. Each insert adds the object and its former id to
// assigned, which write() needs in order to undo the ids.
struct Writer {
    Assigned& assigned;

    // For statements whose rows are of no interest. The bindings are cleared on return, so every
    // use must bind all its parameters again.
    int step(Statement& st) {
        ResetOnExit guard{st};
        const int rc = sqlite3_step(st.get());
        return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
    }

    // Writes one object with its owner columns (null where absent): an update
    // of its row when it has one, else a new row.
    template <class Object>
    int upsert(TableStatements& t, Object& o, const std::vector<std::optional<qint64>>& links) {
        // Returns the code and the next free parameter. With two links and three stored fields the
        // parameters 1 to 5 are bound and next is 6, the place of "_pk" in the update. After a
        // failure only the code has a meaning.
        auto bindAll = [&](Statement& st) {
            int i = 1, rc = SQLITE_OK;
            for (const auto& l : links) {
                rc = l ? sqlite3_bind_int64(st.get(), i, *l) : sqlite3_bind_null(st.get(), i);
                if (rc != SQLITE_OK) return std::pair{rc, i};
                ++i;
            }
            for (const auto& f : Object::fields()) {
                if (f.isRelationship()) continue;
                rc = bindField(st.get(), i++, f, o);
                if (rc != SQLITE_OK) return std::pair{rc, i};
            }
            return std::pair{SQLITE_OK, i};
        };
        // A positive id means that the object should already have a row; others go straight to the
        // insert.
        if (o.persistentId() > 0) {
            auto [rc, next] = bindAll(t.update);
            if (rc == SQLITE_OK) rc = sqlite3_bind_int64(t.update.get(), next, o.persistentId());
            if (rc != SQLITE_OK) {
                // step() would have reset the statement, but it is not reached when binding fails,
                // so the values bound so far are cleared here.
                t.update.reset();
                return rc;
            }
            if ((rc = step(t.update)) != SQLITE_OK) return rc;
            // The row may be gone (deleted along with an owner it left):
            // then the object is stored anew.
            if (sqlite3_changes64(sqlite3_db_handle(t.update.get())) > 0) return SQLITE_OK;
        }
        auto [rc, next] = bindAll(t.insert);
        (void)next;
        if (rc != SQLITE_OK) {
            t.insert.reset();
            return rc;
        }
        if ((rc = step(t.insert)) != SQLITE_OK) return rc;
        // Recorded before setId overwrites it. The former id may be positive, when the update
        // above found no row.
        assigned.emplace_back(&o, o.persistentId());
        ModelStoreAccess::setId(o, sqlite3_last_insert_rowid(sqlite3_db_handle(t.insert.get())));
        return SQLITE_OK;
    }

    // Deletes the rows `ids` selects for `owner` that are not in `keep`.
    int deleteStale(TableStatements& t, Statement& ids, qint64 owner, const std::set<qint64>& keep) {
        // The keys are collected first and deleted afterwards, so that the select is not running
        // while its table changes. The inner block ends its use through the guard.
        std::vector<qint64> stale;
        {
            ResetOnExit guard{ids};
            int rc = sqlite3_bind_int64(ids.get(), 1, owner);
            if (rc != SQLITE_OK) return rc;
            while ((rc = sqlite3_step(ids.get())) == SQLITE_ROW) {
                const qint64 pk = sqlite3_column_int64(ids.get(), 0);
                if (!keep.contains(pk)) stale.push_back(pk);
            }
            if (rc != SQLITE_DONE) return rc;
        }
        for (qint64 pk : stale) {
            int rc = sqlite3_bind_int64(t.remove.get(), 1, pk);
            if (rc == SQLITE_OK) rc = step(t.remove);
            else t.remove.reset();
            if (rc != SQLITE_OK) return rc;
        }
        return SQLITE_OK;
    }

    // Objects without an id are left out because they have no row to protect. The list must not
    // hold null pointers.
    template <class T>
    static std::set<qint64> idsOf(const QList<T*>& list) {
        std::set<qint64> out;
        for (T* o : list)
            if (o->persistentId() > 0) out.insert(o->persistentId());
        return out;
    }

    int writePrinter(ModelStore::Statements& st, PrinterSettings& p);
};

} // namespace

namespace {

int Writer::writePrinter(ModelStore::Statements& st, PrinterSettings& p) {
    int rc = upsert(st.printer, p, {});
    if (rc != SQLITE_OK) return rc;
    // Read only after the upsert, which may have just given the printer a new id.
    const qint64 owner = p.persistentId();

    // Rows that left go first, so a row that stays never meets a stale one.
    if ((rc = deleteStale(st.size, st.size.idsByPrinter, owner, idsOf(p.sizes()))) != SQLITE_OK) return rc;
    // Deleting an extraction also deletes its size row by cascade. If that size object is still
    // used elsewhere, its update finds no row and upsert inserts it again. The sizes of remaining
    // extractions have a NULL _printer, so the call above does not touch them.
    if ((rc = deleteStale(st.extraction, st.extraction.idsByPrinter, owner, idsOf(p.extractions()))) != SQLITE_OK)
        return rc;
    if ((rc = deleteStale(st.action, st.action.idsByPrinter, owner, idsOf(p.actions()))) != SQLITE_OK) return rc;

    // The list index is stored as _position, which is how reading gets the same order back.
    for (qsizetype i = 0; i < p.sizes().size(); ++i)
        if ((rc = upsert(st.size, *p.sizes()[i], {owner, std::nullopt, qint64(i)})) != SQLITE_OK) return rc;
    for (qsizetype i = 0; i < p.extractions().size(); ++i) {
        LabelExtraction& e = *p.extractions()[i];
        if ((rc = upsert(st.extraction, e, {owner, qint64(i)})) != SQLITE_OK) return rc;
        // Each extraction must have a size here, as the pointer is followed without a test.
        LabelSize& size = *e.labelSize();
        std::set<qint64> keep;
        if (size.persistentId() > 0) keep.insert(size.persistentId());
        // The old size has to go first because _extraction is UNIQUE. If extraction 7 had size row
        // 12 and now holds a new size without an id, keep is empty, row 12 is deleted, and the
        // insert for extraction 7 meets no duplicate.
        if ((rc = deleteStale(st.size, st.size.idsByExtraction, e.persistentId(), keep)) != SQLITE_OK) return rc;
        if ((rc = upsert(st.size, size, {std::nullopt, e.persistentId(), qint64(0)})) != SQLITE_OK) return rc;
    }
    for (qsizetype i = 0; i < p.actions().size(); ++i)
        if ((rc = upsert(st.action, *p.actions()[i], {owner, qint64(i)})) != SQLITE_OK) return rc;
    return SQLITE_OK;
}

} // namespace

std::expected<void, StoreError> ModelStore::write(const QList<PrinterSettings*>& printers,
                                                  const QList<qint64>& deletions) {
    std::vector<std::pair<PersistentModel*, qint64>> assigned;
    auto result = writeInTransaction(printers, deletions, assigned);
    // After a rollback the new rows do not exist, so the ids given out must not stay on the
    // objects. Going backwards makes the earliest record win: for one object recorded with 0 and
    // later with 5, it sets 5 and then 0.
    if (!result)
        for (auto it = assigned.rbegin(); it != assigned.rend(); ++it) setPersistentId(*it->first, it->second);
    return result;
}

std::expected<void, StoreError> ModelStore::writeInTransaction(const QList<PrinterSettings*>& printers,
                                                               const QList<qint64>& deletions, Assigned& assigned) {
    Writer w{assigned};
    // Takes the write lock at the start, so a store that is busy fails here, before any row is
    // changed, and needs no rollback.
    if (int rc = w.step(st_->begin); rc != SQLITE_OK) return std::unexpected(error(rc));
    auto fail = [&](int rc) -> std::expected<void, StoreError> {
        // Built before the rollback, which would replace the error held by the connection.
        StoreError e = error(rc);
        w.step(st_->rollback);
        return std::unexpected(std::move(e));
    };
    // Deletions come first, so a value in a unique column is free again when a printer written
    // below uses it. A key without a row deletes nothing and is no error.
    for (qint64 pk : deletions) {
        int rc = sqlite3_bind_int64(st_->printer.remove.get(), 1, pk);
        if (rc == SQLITE_OK) rc = w.step(st_->printer.remove);
        else st_->printer.remove.reset();
        if (rc != SQLITE_OK) return fail(rc);
    }
    for (PrinterSettings* p : printers)
        if (int rc = w.writePrinter(*st_, *p); rc != SQLITE_OK) return fail(rc);
    // A failed COMMIT, for example on a busy store, can leave the transaction open, so it is
    // rolled back like any other failure.
    if (int rc = w.step(st_->commit); rc != SQLITE_OK) return fail(rc);
    return {};
}

} // namespace brevanto::utility
