#pragma once
// Keyboard mnemonics for a set of sibling titles (the menus of a menu bar,
// the items of one menu): each title gets "&" before a letter no sibling
// took yet, preferring the first letters of words, so Alt plus that letter
// opens it. A title written without such letters (Japanese, Chinese,
// Korean) gets a Latin one from its English text, as "ファイル(&F)", which is
// how those desktops show it. An "&" of the text itself is doubled.
#include <QString>
#include <QStringList>

namespace brevanto::utility {

// `titles` in the interface language and `english` the same titles in
// English (the translation keys), in the same order.
QStringList withMnemonics(const QStringList& titles, const QStringList& english);

// The title as it reads: "&Quit" → "Quit", "表示(&V)" → "表示",
// "Approve && Print" → "Approve & Print".
QString withoutMnemonic(const QString& text);

} // namespace brevanto::utility
