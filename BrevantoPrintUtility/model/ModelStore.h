#pragma once
// The app's model store: an SQLite database (WAL mode) with one table per
// model type, driven by the models' field tables. A printer's sizes,
// extractions and actions keep their order in a position column and go with
// it when it is deleted (foreign keys with cascade deletes); an extraction's
// own label size goes with the extraction. The schema's version is the
// database's user_version. Every statement is prepared once with bound
// parameters. One connection is used on one thread: the app's on the main
// thread, the launch restore's own on its worker.
#include <QList>
#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "BrevantoPrintUtility/model/PrinterSettings.h"

struct sqlite3;

namespace brevanto::utility {

struct StoreError {
    enum class Reason {
        damaged,           // corrupt, or not a database at all
        unsupportedSchema, // a schema or version this app cannot read
        busy,              // another connection holds the lock
        permissionDenied,  // the file or its folder may not be read or written
        diskFull,
        ioError,
        cannotOpen,        // any other reason the file cannot be opened
        constraint,        // a save would break a rule (two printers with one id)
        other,
    };
    Reason reason = Reason::other;
    int sqliteCode = 0;  // extended result code, 0 when none
    int systemErrno = 0; // errno behind an I/O failure, 0 when none
    QString description; // English, names the file where there is one

    // Only a store that is damaged or of an unknown schema may be deleted and
    // built anew: a busy, forbidden or full one still holds the user's data.
    bool allowsRebuild() const { return reason == Reason::damaged || reason == Reason::unsupportedSchema; }

    // The reason for an SQLite result code (and the errno behind it).
    static Reason classify(int sqliteCode, int systemErrno);
};

// The stored values of one object, in its field table's order (a
// relationship's place holds a null variant). JSON-coded kinds (integer
// lists, colours, parameter maps) hold their JSON text.
struct StoredRow {
    qint64 pk = 0;
    QVariantList values;
};
struct StoredExtraction {
    StoredRow row;
    std::optional<StoredRow> labelSize;
};
struct StoredPrinter {
    StoredRow row;
    std::vector<StoredRow> sizes;
    std::vector<StoredExtraction> extractions;
    std::vector<StoredRow> actions;
};

class ModelStore {
public:
    static constexpr int schemaVersion = 1;
    static constexpr const char* fileName = "utility.store";

    struct Options {
        // How long a statement waits for another connection's lock.
        std::chrono::milliseconds busyTimeout{2000};
    };

    // Opens or creates the store file and checks it: readable, intact, of
    // this schema (created when the file is new), and writable now.
    static std::expected<std::unique_ptr<ModelStore>, StoreError> open(const std::filesystem::path& path,
                                                                       Options options);
    static std::expected<std::unique_ptr<ModelStore>, StoreError> open(const std::filesystem::path& path) {
        return open(path, Options{});
    }
    // The same schema, held in memory only.
    static std::expected<std::unique_ptr<ModelStore>, StoreError> openInMemory();

    // utility.store in the configuration directory.
    static std::filesystem::path defaultPath();
    // The file and its "-shm" and "-wal" companions, in that order.
    static std::vector<std::filesystem::path> storeFiles(const std::filesystem::path& path);

    ~ModelStore();
    ModelStore(const ModelStore&) = delete;
    ModelStore& operator=(const ModelStore&) = delete;

    bool isInMemory() const { return path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    // "wal" for a file store.
    QString journalMode() const;

    // Every printer in store order (the order of insertion), with its
    // children in their order.
    std::expected<std::vector<StoredPrinter>, StoreError> readPrinters();
    // The one printer of this persistent id with its children, through its
    // own rows only (the store may hold tens of thousands of printers);
    // none when it is not stored.
    std::expected<std::optional<StoredPrinter>, StoreError> readPrinter(qint64 persistentId);
    // The rows the reads of this connection have taken so far.
    std::uint64_t rowsRead() const { return rowsRead_; }

    // In one transaction: deletes the printers of `deletions` (by persistent
    // id, with their children) and writes `printers` whole (values, children
    // and their order; rows of children that left are deleted). Objects new
    // to the store get their persistent ids; when anything fails the
    // transaction is rolled back and every object keeps the id it had.
    std::expected<void, StoreError> write(const QList<PrinterSettings*>& printers, const QList<qint64>& deletions);

    // Give an object the stored values; a value that does not fit its field
    // (a hand-edited store) leaves that field as it is.
    static void apply(PrinterSettings& o, const StoredRow& row);
    static void apply(LabelSize& o, const StoredRow& row);
    static void apply(LabelExtraction& o, const StoredRow& row);
    static void apply(PrintAction& o, const StoredRow& row);

    struct Statements;

private:
    friend class ModelContext;
    friend struct ModelStoreAccess;
    static void setPersistentId(PersistentModel& o, qint64 pk) { o.persistentId_ = pk; }
    ModelStore(sqlite3* db, std::filesystem::path path);
    std::expected<void, StoreError> prepare();
    StoreError error(int rc) const;
    // Every printer, or only the one of this persistent id.
    std::expected<std::vector<StoredPrinter>, StoreError> read(std::optional<qint64> onlyPrinter);
    std::expected<void, StoreError> exec(const char* sql);
    std::expected<void, StoreError> writeInTransaction(const QList<PrinterSettings*>& printers,
                                                       const QList<qint64>& deletions,
                                                       std::vector<std::pair<PersistentModel*, qint64>>& assigned);

    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
    std::unique_ptr<Statements> st_;
    std::uint64_t rowsRead_ = 0;
};

} // namespace brevanto::utility
