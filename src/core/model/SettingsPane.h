#pragma once
// The settings window's fixed catalogue: its panes, the sidebar sections that hold them, and
// the search rule the sidebar and the empty-result test share.
#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "core/pipeline/AIProvider.h"

enum class SettingsPane {
  overview,
  activation,
  transcription,
  personalization,
  ai,
  output,
  history,
  permissions,
  privacy
};

namespace SettingsPanes {

enum class Group { general, dictation, output, intelligence, system };

// Declaration order; the sidebar follows the groups instead.
inline constexpr std::array<SettingsPane, 9> allCases{
    SettingsPane::overview,        SettingsPane::activation,  SettingsPane::transcription,
    SettingsPane::personalization, SettingsPane::ai,          SettingsPane::output,
    SettingsPane::history,         SettingsPane::permissions, SettingsPane::privacy};
inline constexpr std::array<Group, 5> allGroups{Group::general, Group::dictation, Group::output, Group::intelligence,
                                                Group::system};

// The raw value, which is also the pane's identity in lists.
QString toRaw(SettingsPane pane);
// Only an exact, case-sensitive case name gives a pane.
std::optional<SettingsPane> paneFromRaw(const QString& raw);
QString title(SettingsPane pane);
QString icon(SettingsPane pane);
QString keywords(SettingsPane pane);

// The section heading.
QString toRaw(Group group);
std::optional<Group> groupFromRaw(const QString& raw);
QList<SettingsPane> panes(Group group);

// The search text trimmed at both ends and lower-cased; inner blanks stay.
QString normalizedQuery(const QString& search);
// Whether the pane is shown for the raw search text: its title, a blank and its keywords,
// lower-cased, contain the query as one run. An empty query shows every pane.
bool matches(SettingsPane pane, const QString& search);
// The group's panes the search shows, in order; empty when the section is left out.
QList<SettingsPane> visiblePanes(Group group, const QString& search);
// True when the query is empty or some pane matches.
bool hasSearchResults(const QString& search);

// Where the AI provider's requests go, for display: "this computer" for the on-device
// provider, else the endpoint's host alone, or "your endpoint" when it has none.
QString providerHost(AIProvider provider, const QString& endpoint);

}  // namespace SettingsPanes
