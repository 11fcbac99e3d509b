#include "core/model/SettingsPane.h"

#include <QUrl>

namespace SettingsPanes {

namespace {

struct PaneInfo {
  SettingsPane pane;
  const char* raw;
  const char* title;
  const char* icon;
  const char* keywords;
};

constexpr PaneInfo paneTable[] = {
    {SettingsPane::overview, "overview", "Overview", "square.grid.2x2", "home summary status ready dashboard"},
    {SettingsPane::activation, "activation", "Activation", "command",
     "shortcut hotkey hold fn tap key binding paste again"},
    {SettingsPane::transcription, "transcription", "Transcription", "waveform",
     "language cleanup context profile formatting code terminal email chat document"},
    {SettingsPane::personalization, "personalization", "Personalization", "text.book.closed",
     "vocabulary replacements names jargon spelling"},
    {SettingsPane::ai, "ai", "AI", "sparkles",
     "polish edit generate trigger transcription whisper audio provider apple intelligence foundation models "
     "endpoint model key groq openai ollama local connection"},
    {SettingsPane::output, "output", "Output", "text.cursor",
     "insertion clipboard overlay capsule card typing paste preview"},
    {SettingsPane::history, "history", "History", "clock.arrow.circlepath",
     "recent dictations saved copy delete search"},
    {SettingsPane::permissions, "permissions", "Permissions", "lock.shield",
     "microphone accessibility grant recheck relaunch privacy security"},
    {SettingsPane::privacy, "privacy", "Privacy", "shield.lefthalf.filled",
     "data local storage capture files analytics keychain"},
};

const PaneInfo& info(SettingsPane pane) { return paneTable[static_cast<int>(pane)]; }

}  // namespace

QString toRaw(SettingsPane pane) { return QString::fromLatin1(info(pane).raw); }

std::optional<SettingsPane> paneFromRaw(const QString& raw) {
  for (const PaneInfo& entry : paneTable)
    if (raw == QLatin1String(entry.raw)) return entry.pane;
  return std::nullopt;
}

QString title(SettingsPane pane) { return QString::fromLatin1(info(pane).title); }
QString icon(SettingsPane pane) { return QString::fromLatin1(info(pane).icon); }
QString keywords(SettingsPane pane) { return QString::fromLatin1(info(pane).keywords); }

QString toRaw(Group group) {
  switch (group) {
    case Group::general: return QStringLiteral("General");
    case Group::dictation: return QStringLiteral("Dictation");
    case Group::output: return QStringLiteral("Output");
    case Group::intelligence: return QStringLiteral("Intelligence");
    case Group::system: return QStringLiteral("System");
  }
  return {};
}

std::optional<Group> groupFromRaw(const QString& raw) {
  for (const Group group : allGroups)
    if (raw == toRaw(group)) return group;
  return std::nullopt;
}

QList<SettingsPane> panes(Group group) {
  switch (group) {
    case Group::general: return {SettingsPane::overview};
    case Group::dictation:
      return {SettingsPane::activation, SettingsPane::transcription, SettingsPane::personalization};
    case Group::output: return {SettingsPane::output, SettingsPane::history};
    case Group::intelligence: return {SettingsPane::ai};
    case Group::system: return {SettingsPane::permissions, SettingsPane::privacy};
  }
  return {};
}

QString normalizedQuery(const QString& search) { return search.trimmed().toLower(); }

bool matches(SettingsPane pane, const QString& search) {
  const QString query = normalizedQuery(search);
  if (query.isEmpty()) return true;
  const QString text = (title(pane) + QLatin1Char(' ') + keywords(pane)).toLower();
  return text.contains(query);
}

QList<SettingsPane> visiblePanes(Group group, const QString& search) {
  QList<SettingsPane> shown;
  for (const SettingsPane pane : panes(group))
    if (matches(pane, search)) shown.append(pane);
  return shown;
}

bool hasSearchResults(const QString& search) {
  for (const SettingsPane pane : allCases)
    if (matches(pane, search)) return true;
  return false;
}

QString providerHost(AIProvider provider, const QString& endpoint) {
  if (provider == AIProvider::apple) return QStringLiteral("this computer");
  const QUrl url(endpoint, QUrl::StrictMode);
  if (url.isValid() && !url.host().isEmpty()) return url.host();
  return QStringLiteral("your endpoint");
}

}  // namespace SettingsPanes
