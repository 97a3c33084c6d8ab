/*
 * Lets a settings change through once the document has been read successfully, and turns a refusal
 * into a notice.
 */
#include "BrevantoPrintUtility/settings/SettingWrite.h"

#include "BrevantoPrintUtility/app/Localised.h"

namespace brevanto::utility {

SettingWrite writeSetting(model::ConfigStore& store, const std::function<model::ConfigStore::Result()>& write) {
    // Reading and writing share one block on the queue; `write` isn't called when the reading
    // fails.
    return store.queue().sync([&] {
        if (!store.readDocument()) return SettingWrite::documentUnreadable;
        return write() ? SettingWrite::written : SettingWrite::failed;
    });
}

QString unreadableDocumentMessage() {
    return localised("printers.json can't be read, so this change wasn't saved. Fix or remove the file, then try again.");
}

bool noteSettingWrite(QString& notice, SettingWrite outcome) {
    QString now = outcome == SettingWrite::documentUnreadable ? unreadableDocumentMessage() : QString();
    // A repeated refusal gives the same text, so the caller needn't signal again.
    if (now == notice) return false;
    notice = std::move(now);
    return true;
}

} // namespace brevanto::utility
