#pragma once
// The search that narrows the printer settings page: a fixed title and
// keyword list per section, and the rule that lets a section or a row
// through. A term matches when it contains the trimmed query, compared
// without regard to case or accents, in English or in the interface
// language's translation. The tables are built once and shared by all pages.
#include <QString>
#include <QStringList>

#include <span>
#include <string_view>

namespace brevanto::utility {

// The twelve section ids of the page, in form order.
namespace SectionID {
inline constexpr std::string_view info = "info";
inline constexpr std::string_view connection = "connection";
inline constexpr std::string_view pdf = "pdf";
inline constexpr std::string_view presets = "presets";
inline constexpr std::string_view device = "device";
inline constexpr std::string_view options = "options";
inline constexpr std::string_view handling = "handling";
inline constexpr std::string_view image = "image";
inline constexpr std::string_view sizes = "sizes";
inline constexpr std::string_view extractions = "extractions";
inline constexpr std::string_view actions = "actions";
inline constexpr std::string_view tools = "tools";
} // namespace SectionID

struct SettingsSection {
    std::string_view id;
    std::string_view title;                     // English; also the translation key
    std::span<const std::string_view> keywords; // English, in order
};

// The twelve sections in form order.
std::span<const SettingsSection> settingsSections();
// The section with this id, or null.
const SettingsSection* settingsSection(std::string_view id);

// Text as the search compares it: case folded, accents and other combining
// marks removed.
QString foldedForSearch(const QString& text);

class SettingsSearch {
public:
    SettingsSearch() = default;
    explicit SettingsSearch(const QString& query) { setQuery(query); }

    // The text as typed; nothing else changes until the next call.
    void setQuery(const QString& query);
    const QString& query() const { return query_; }
    // No text left once spaces and tabs are trimmed: everything matches.
    bool isEmpty() const { return folded_.isEmpty(); }

    bool termMatches(std::string_view englishTerm) const;
    bool sectionMatches(std::string_view id) const;
    bool rowMatches(std::string_view sectionID, std::span<const std::string_view> rowKeywords) const;
    bool rowMatches(std::string_view sectionID, std::initializer_list<std::string_view> rowKeywords) const {
        return rowMatches(sectionID, std::span<const std::string_view>(rowKeywords.begin(), rowKeywords.size()));
    }
    // Whether no section of the index matches a non-empty query: the page
    // then ends with noMatchText().
    bool nothingMatches() const;
    // "No settings match “%@”" translated, with the query as typed.
    QString noMatchText() const;

private:
    QString query_;
    QString folded_;
};

} // namespace brevanto::utility
