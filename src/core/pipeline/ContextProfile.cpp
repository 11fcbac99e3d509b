#include "core/pipeline/ContextProfile.h"

#include <QStringList>
#include <array>

#include "core/platform/Text.h"

namespace {

struct ProfileRow {
  ContextProfile profile;
  const char* raw;
  const char* label;
};

constexpr std::array<ProfileRow, 6> kProfiles{{
    {ContextProfile::generic, "generic", "Generic"},
    {ContextProfile::code, "code", "Code"},
    {ContextProfile::terminal, "terminal", "Terminal"},
    {ContextProfile::email, "email", "Email"},
    {ContextProfile::chat, "chat", "Chat"},
    {ContextProfile::document, "document", "Document"},
}};

const ProfileRow& row(ContextProfile profile) {
  for (const ProfileRow& r : kProfiles) {
    if (r.profile == profile) return r;
  }
  return kProfiles[0];
}

struct ModeRow {
  ContextMode mode;
  const char* raw;
  std::optional<ContextProfile> profile;
};

const std::array<ModeRow, 7> kModes{{
    {ContextMode::auto_, "auto", std::nullopt},
    {ContextMode::generic, "generic", ContextProfile::generic},
    {ContextMode::code, "code", ContextProfile::code},
    {ContextMode::terminal, "terminal", ContextProfile::terminal},
    {ContextMode::email, "email", ContextProfile::email},
    {ContextMode::chat, "chat", ContextProfile::chat},
    {ContextMode::document, "document", ContextProfile::document},
}};

const ModeRow& row(ContextMode mode) {
  for (const ModeRow& r : kModes) {
    if (r.mode == mode) return r;
  }
  return kModes[0];
}

QSet<QString> setOf(std::initializer_list<const char*> ids) {
  QSet<QString> set;
  for (const char* id : ids) set.insert(QString::fromUtf8(id));
  return set;
}

}  // namespace

QString toRaw(ContextProfile profile) { return QString::fromLatin1(row(profile).raw); }

std::optional<ContextProfile> contextProfileFromRaw(const QString& raw) {
  for (const ProfileRow& r : kProfiles) {
    if (raw == QLatin1String(r.raw)) return r.profile;
  }
  return std::nullopt;
}

const QList<ContextProfile>& allContextProfiles() {
  static const QList<ContextProfile> all{ContextProfile::generic, ContextProfile::code, ContextProfile::terminal,
                                         ContextProfile::email,   ContextProfile::chat, ContextProfile::document};
  return all;
}

QString label(ContextProfile profile) { return QString::fromLatin1(row(profile).label); }

bool isCodeLike(ContextProfile profile) {
  return profile == ContextProfile::code || profile == ContextProfile::terminal;
}
bool usesCodeSymbols(ContextProfile profile) { return isCodeLike(profile); }
bool capitalizesSentences(ContextProfile profile) { return !isCodeLike(profile); }
bool addsTerminalPunctuation(ContextProfile profile) { return capitalizesSentences(profile); }

QString toRaw(ContextMode mode) { return QString::fromLatin1(row(mode).raw); }

std::optional<ContextMode> contextModeFromRaw(const QString& raw) {
  for (const ModeRow& r : kModes) {
    if (raw == QLatin1String(r.raw)) return r.mode;
  }
  return std::nullopt;
}

const QList<ContextMode>& allContextModes() {
  static const QList<ContextMode> all{ContextMode::auto_,    ContextMode::generic, ContextMode::code,
                                      ContextMode::terminal, ContextMode::email,   ContextMode::chat,
                                      ContextMode::document};
  return all;
}

QString label(ContextMode mode) {
  const std::optional<ContextProfile> p = row(mode).profile;
  return p ? label(*p) : QStringLiteral("Auto (recommended)");
}

std::optional<ContextProfile> profile(ContextMode mode) { return row(mode).profile; }

namespace ContextDetector {

const QSet<QString>& terminalIDs() {
  static const QSet<QString> ids =
      setOf({"com.apple.Terminal", "com.googlecode.iterm2", "dev.warp.Warp-Stable", "com.mitchellh.ghostty",
             "com.github.wez.wezterm", "net.kovidgoyal.kitty", "org.alacritty", "co.zeit.hyper", "org.tabby"});
  return ids;
}

const QSet<QString>& codeIDs() {
  static const QSet<QString> ids =
      setOf({"com.apple.dt.Xcode", "com.microsoft.VSCode", "com.todesktop.230313mzl4w4u92", "dev.zed.Zed",
             "com.sublimetext.4", "com.sublimetext.3", "com.panic.Nova", "com.barebones.bbedit",
             "com.macromates.TextMate", "com.google.android.studio", "org.gnu.Emacs", "com.github.atom"});
  return ids;
}

const QSet<QString>& emailIDs() {
  static const QSet<QString> ids = setOf({"com.apple.mail", "com.microsoft.Outlook", "com.readdle.smartemail-Mac",
                                          "com.mimestream.Mimestream", "com.superhuman.electron"});
  return ids;
}

const QSet<QString>& chatIDs() {
  static const QSet<QString> ids =
      setOf({"com.tinyspeck.slackmacgap", "com.hnc.Discord", "com.apple.MobileSMS", "net.whatsapp.WhatsApp",
             "org.telegram.desktop", "ru.keepcoder.Telegram", "com.microsoft.teams2", "com.microsoft.teams"});
  return ids;
}

const QSet<QString>& documentIDs() {
  static const QSet<QString> ids =
      setOf({"com.apple.Notes", "notion.id", "md.obsidian", "com.apple.TextEdit", "com.apple.iWork.Pages",
             "com.microsoft.Word", "net.shinyfrog.bear", "com.apple.iWork.Keynote", "com.apple.iWork.Numbers"});
  return ids;
}

namespace detail {

std::optional<ContextProfile> profileForBundleID(const QString& bundleID) {
  if (terminalIDs().contains(bundleID)) return ContextProfile::terminal;
  if (codeIDs().contains(bundleID)) return ContextProfile::code;
  if (bundleID.startsWith(QLatin1String("com.jetbrains."))) return ContextProfile::code;
  if (emailIDs().contains(bundleID)) return ContextProfile::email;
  if (chatIDs().contains(bundleID)) return ContextProfile::chat;
  if (documentIDs().contains(bundleID)) return ContextProfile::document;
  return std::nullopt;
}

bool isBrowser(const QString& bundleID) {
  static const char* const prefixes[] = {"com.google.Chrome",     "com.apple.Safari",           "org.mozilla.firefox",
                                         "com.microsoft.edgemac", "company.thebrowser.Browser", "com.brave.Browser",
                                         "com.vivaldi.Vivaldi",   "com.operasoftware.Opera"};
  for (const char* prefix : prefixes) {
    if (bundleID.startsWith(QLatin1String(prefix))) return true;
  }
  return false;
}

std::optional<ContextProfile> profileForBrowserTitle(const QString& lowercasedTitle) {
  struct Group {
    ContextProfile profile;
    QStringList keywords;
  };
  static const Group groups[] = {
      {ContextProfile::email,
       {"gmail", "outlook", " - mail", "protonmail", "proton mail", "yahoo mail", "zoho mail", "superhuman"}},
      {ContextProfile::chat, {"slack", "discord", "whatsapp", "telegram", "teams", "messenger"}},
      {ContextProfile::document,
       {"google docs", "google sheets", "google slides", "notion", "confluence", "coda", "quip"}},
  };
  for (const Group& group : groups) {
    for (const QString& keyword : group.keywords) {
      if (lowercasedTitle.contains(keyword)) return group.profile;
    }
  }
  return std::nullopt;
}

}  // namespace detail

std::optional<QString> windowTitle(Workspace& workspace, const RunningApplication& app) {
  // The interface answers an empty text when there is no window or it cannot be read.
  const QString title = workspace.windowTitle(app);
  if (title.isEmpty()) return std::nullopt;
  return title;
}

ContextProfile detect(Workspace& workspace, const std::optional<RunningApplication>& app) {
  if (!app) return ContextProfile::generic;
  const QString& bundleID = app->bundleIdentifier;
  if (bundleID.isEmpty()) return ContextProfile::generic;
  if (const auto p = detail::profileForBundleID(bundleID)) return *p;
  if (!detail::isBrowser(bundleID)) return ContextProfile::generic;
  const std::optional<QString> title = windowTitle(workspace, *app);
  if (!title) return ContextProfile::generic;
  return detail::profileForBrowserTitle(Text::toLower(*title)).value_or(ContextProfile::generic);
}

}  // namespace ContextDetector
