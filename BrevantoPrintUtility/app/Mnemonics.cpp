#include "BrevantoPrintUtility/app/Mnemonics.h"

#include <QSet>

#include <algorithm>

namespace brevanto::utility {

namespace {

// A letter that a keyboard types with a plain key: one with case.
bool typable(QChar c) { return c.isLetter() && c.toLower() != c.toUpper(); }

// The index of the letter to mark in `text`, or -1: a free letter that
// starts a word, else any free letter.
qsizetype pick(const QString& text, const QSet<QChar>& taken) {
    auto free = [&](qsizetype i) { return typable(text[i]) && !taken.contains(text[i].toLower()); };
    for (qsizetype i = 0; i < text.size(); ++i)
        if (free(i) && (i == 0 || !text[i - 1].isLetterOrNumber())) return i;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (free(i)) return i;
    return -1;
}

} // namespace

QStringList withMnemonics(const QStringList& titles, const QStringList& english) {
    QSet<QChar> taken;
    QStringList out;
    for (qsizetype n = 0; n < titles.size(); ++n) {
        QString text = titles[n];
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        const bool ownLetters = std::any_of(titles[n].begin(), titles[n].end(), typable);
        if (ownLetters) {
            const qsizetype at = pick(titles[n], taken);
            if (at >= 0) {
                taken.insert(titles[n][at].toLower());
                // Each doubled "&" before the letter moved it on by one.
                text.insert(at + titles[n].left(at).count(QLatin1Char('&')), QLatin1Char('&'));
            }
        } else if (n < english.size()) {
            const qsizetype at = pick(english[n], taken);
            if (at >= 0) {
                taken.insert(english[n][at].toLower());
                text += QStringLiteral("(&") + english[n][at].toUpper() + QLatin1Char(')');
            }
        }
        out << text;
    }
    return out;
}

QString withoutMnemonic(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        } else if (text[i] == QLatin1Char('(') && i + 3 < text.size() && text[i + 1] == QLatin1Char('&') &&
                   text[i + 3] == QLatin1Char(')')) {
            // "表示(&V)": the letter of a title written in another script.
            i += 3;
            continue;
        }
        out += text[i];
    }
    return out;
}

} // namespace brevanto::utility
