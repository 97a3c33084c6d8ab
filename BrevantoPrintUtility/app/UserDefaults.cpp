#include "BrevantoPrintUtility/app/UserDefaults.h"

#include <QHash>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <mutex>
#include <utility>
#include <sys/stat.h>

#include "BrevantoPrintUtility/model/UtilityLog.h"
#include "platform/files/Files.h"

namespace brevanto::utility::UserDefaults {

namespace {

// Where QSettings keeps the user's file for this organisation and app.
QString settingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Brevanto/BrevantoPrintColour.conf");
}

struct State {
    std::mutex mutex;
    bool checked = false;
    std::optional<QString> fault;
    // The values of this run once the file is left alone.
    QHash<QString, QVariant> memory;
};

State& state() {
    static State s;
    return s;
}

bool absent(int code) { return code == ENOENT || code == ENOTDIR; }

// Why the file may not be handed to QSettings now, if it may not. The first
// check reads it through the guarded reader; later ones (every use) look at
// what it is without opening it, so a FIFO put in its place meanwhile is
// still never opened.
std::optional<std::string> unsound(const std::string& path, bool first) {
    if (first) {
        auto read = files::readRegularFileFollowingLinks(path, maxFileBytes);
        if (read || absent(read.error().code)) return std::nullopt;
        return read.error().message;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (absent(errno)) return std::nullopt;
        return files::makeError(path, errno, "Cannot read").message;
    }
    if (!S_ISREG(st.st_mode)) return files::makeError(path, EINVAL, "Not a regular file:").message;
    if (std::uintmax_t(st.st_size) > maxFileBytes) return files::makeError(path, EFBIG, "Too large:").message;
    return std::nullopt;
}

// Whether the file may be handed to QSettings now (the state's lock held);
// the first fault found is logged and kept for the rest of the run.
bool fileIsSound(State& s) {
    if (s.fault) return false;
    const bool first = !std::exchange(s.checked, true);
    const auto why = unsound(settingsPath().toStdString(), first);
    if (!why) return true;
    s.fault = QString::fromStdString(*why);
    utilityLog("[UserDefaults] " + *why + "; running on the default settings and leaving the file as it is");
    return false;
}

// The settings through QSettings while the file is sound; otherwise (with the
// state's lock held) `inMemory` on the values of this run.
template <class OnFile, class InMemory>
auto use(OnFile onFile, InMemory inMemory) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    if (fileIsSound(s)) {
        lock.unlock();
        QSettings settings(settingsPath(), QSettings::NativeFormat);
        return onFile(settings);
    }
    return inMemory(s.memory);
}

} // namespace

QVariant value(const QString& key) {
    return use([&](QSettings& s) { return s.value(key); },
               [&](QHash<QString, QVariant>& memory) { return memory.value(key); });
}

void setValue(const QString& key, const QVariant& value) {
    use(
        [&](QSettings& s) {
            s.setValue(key, value);
            s.sync();
        },
        [&](QHash<QString, QVariant>& memory) { memory.insert(key, value); });
}

void remove(const QString& key) {
    use(
        [&](QSettings& s) {
            s.remove(key);
            s.sync();
        },
        [&](QHash<QString, QVariant>& memory) { memory.remove(key); });
}

bool contains(const QString& key) {
    return use([&](QSettings& s) { return s.contains(key); },
               [&](QHash<QString, QVariant>& memory) { return memory.contains(key); });
}

QString fileName() { return settingsPath(); }

std::optional<QString> fault() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    fileIsSound(s);
    return s.fault;
}

} // namespace brevanto::utility::UserDefaults
