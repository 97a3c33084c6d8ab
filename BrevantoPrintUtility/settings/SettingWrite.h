#pragma once
// How a settings tab writes its part of printers.json. The store's setters
// move an undecodable file aside and start a fresh document; from a settings
// tab that would leave the user with one watched folder or one flag where
// their printers, folders, devices and accounts were. So the tab writes only
// while the document reads well, and otherwise says so and writes nothing.
#include <QString>

#include <functional>

#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

enum class SettingWrite {
    written,
    failed,             // the store could not write; the old file stays
    documentUnreadable, // printers.json is there but does not read: nothing was written
};

// Runs `write` on the store's queue, right after a reading of the document
// that succeeded (a missing file reads as the empty document).
SettingWrite writeSetting(model::ConfigStore& store, const std::function<model::ConfigStore::Result()>& write);

// What a tab shows after a write refused for that reason (translated).
QString unreadableDocumentMessage();

// Keeps a tab's notice in step with its last write: the message above after
// a refused write, empty after any other. True when the notice changed.
bool noteSettingWrite(QString& notice, SettingWrite outcome);

} // namespace brevanto::utility
