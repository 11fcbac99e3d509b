#include "core/platform/AppIdentity.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <initializer_list>

namespace {

struct Entry {
  const char* bundleIdentifier;
  std::initializer_list<const char*> names;  // lower case: WM_CLASS values, desktop ids, executables
  bool terminal = false;                     // a terminal emulator: pastes with Ctrl+Shift+V
};

// Every name an app is known by on Linux, lower case, to its bundle-style identifier.
// WM_CLASS values as the apps set them, the desktop entry ids of the distributions and of
// Flathub, and executable names.
const Entry kTable[] = {
    // Terminals that exist on both platforms.
    {"org.alacritty", {"alacritty", "org.alacritty.alacritty"}, true},
    {"net.kovidgoyal.kitty", {"kitty"}, true},
    {"com.github.wez.wezterm", {"org.wezfurlong.wezterm", "wezterm", "wezterm-gui"}, true},
    {"com.mitchellh.ghostty", {"com.mitchellh.ghostty", "ghostty"}, true},
    {"dev.warp.Warp-Stable", {"dev.warp.warp", "warp-terminal", "warp"}, true},
    {"co.zeit.hyper", {"hyper"}, true},
    {"org.tabby", {"tabby"}, true},
    // Linux terminal emulators: the system terminal is their counterpart.
    {"com.apple.Terminal",
     {"gnome-terminal",
      "gnome-terminal-server",
      "org.gnome.terminal",
      "kgx",
      "org.gnome.console",
      "ptyxis",
      "org.gnome.ptyxis",
      "konsole",
      "org.kde.konsole",
      "xterm",
      "uxterm",
      "tilix",
      "com.gexperts.tilix",
      "terminator",
      "xfce4-terminal",
      "urxvt",
      "rxvt",
      "rxvt-unicode",
      "urxvtd",
      "st",
      "st-256color",
      "lxterminal",
      "mate-terminal",
      "qterminal",
      "terminology",
      "guake",
      "yakuake",
      "org.kde.yakuake",
      "tilda",
      "foot",
      "footclient",
      "sakura",
      "cool-retro-term",
      "deepin-terminal",
      "io.elementary.terminal",
      "com.raggesilver.blackbox",
      "blackbox",
      "blackbox-terminal",
      "contour",
      "termite",
      "eterm",
      "aterm",
      "x-terminal-emulator"},
     true},

    // Code editors and IDEs.
    {"com.microsoft.VSCode", {"code", "com.visualstudio.code", "code-oss", "code - oss"}},
    {"com.microsoft.VSCodeInsiders", {"code - insiders", "code-insiders"}},
    {"com.vscodium", {"vscodium", "codium", "com.vscodium.codium"}},
    {"com.todesktop.230313mzl4w4u92", {"cursor"}},
    {"com.exafunction.windsurf", {"windsurf"}},
    {"dev.zed.Zed", {"dev.zed.zed", "zed", "zeditor", "zed-editor"}},
    {"dev.zed.Zed-Preview", {"dev.zed.zed-preview"}},
    {"com.sublimetext.4", {"sublime_text", "sublime-text", "com.sublimetext.three"}},
    {"com.github.atom", {"atom", "io.atom.atom"}},
    {"org.gnu.Emacs", {"emacs", "org.gnu.emacs", "emacs-gtk", "emacs-lucid", "emacs-pgtk"}},
    {"com.google.android.studio", {"jetbrains-studio", "android-studio", "com.google.androidstudio"}},
    {"com.jetbrains.intellij", {"jetbrains-idea", "com.jetbrains.intellij-idea-ultimate"}},
    {"com.jetbrains.intellij.ce", {"jetbrains-idea-ce", "com.jetbrains.intellij-idea-community"}},
    {"com.jetbrains.pycharm", {"jetbrains-pycharm", "com.jetbrains.pycharm-professional"}},
    {"com.jetbrains.pycharm.ce", {"jetbrains-pycharm-ce", "com.jetbrains.pycharm-community"}},
    {"com.jetbrains.WebStorm", {"jetbrains-webstorm", "com.jetbrains.webstorm"}},
    {"com.jetbrains.PhpStorm", {"jetbrains-phpstorm", "com.jetbrains.phpstorm"}},
    {"com.jetbrains.goland", {"jetbrains-goland", "com.jetbrains.goland"}},
    {"com.jetbrains.CLion", {"jetbrains-clion", "com.jetbrains.clion"}},
    {"com.jetbrains.rider", {"jetbrains-rider", "com.jetbrains.rider"}},
    {"com.jetbrains.rubymine", {"jetbrains-rubymine", "com.jetbrains.rubymine"}},
    {"com.jetbrains.datagrip", {"jetbrains-datagrip", "com.jetbrains.datagrip"}},
    {"com.jetbrains.rustrover", {"jetbrains-rustrover", "com.jetbrains.rustrover"}},
    // Linux-only IDEs: the system IDE is their counterpart.
    {"com.apple.dt.Xcode", {"gnome-builder", "org.gnome.builder", "kdevelop", "org.kde.kdevelop"}},
    // Plain text editors: the system text editor.
    {"com.apple.TextEdit",
     {"gedit", "org.gnome.gedit", "gnome-text-editor", "org.gnome.texteditor", "kate", "org.kde.kate", "kwrite",
      "org.kde.kwrite", "mousepad", "org.xfce.mousepad", "pluma", "xed", "leafpad", "l3afpad", "featherpad"}},

    // Browsers.
    {"org.mozilla.firefox", {"firefox", "firefox-esr", "org.mozilla.firefox", "firefox-bin"}},
    {"org.mozilla.firefoxdeveloperedition", {"firefoxdeveloperedition", "firefox-developer-edition"}},
    {"org.mozilla.nightly", {"firefox-nightly", "firefox-trunk"}},
    {"io.gitlab.librewolf-community", {"librewolf", "io.gitlab.librewolf-community"}},
    {"com.google.Chrome", {"google-chrome", "google-chrome-stable", "com.google.chrome"}},
    {"com.google.Chrome.beta", {"google-chrome-beta"}},
    {"com.google.Chrome.dev", {"google-chrome-unstable", "google-chrome-dev"}},
    {"com.google.Chrome.canary", {"google-chrome-canary"}},
    {"org.chromium.Chromium",
     {"chromium", "chromium-browser", "org.chromium.chromium", "ungoogled-chromium",
      "io.github.ungoogled_software.ungoogled_chromium"}},
    {"com.brave.Browser", {"brave-browser", "brave", "brave-browser-stable", "com.brave.browser"}},
    {"com.brave.Browser.beta", {"brave-browser-beta"}},
    {"com.brave.Browser.nightly", {"brave-browser-nightly"}},
    {"com.vivaldi.Vivaldi", {"vivaldi-stable", "vivaldi", "vivaldi-bin", "com.vivaldi.vivaldi"}},
    {"com.vivaldi.Vivaldi.snapshot", {"vivaldi-snapshot"}},
    {"com.operasoftware.Opera", {"opera", "com.opera.opera"}},
    {"com.operasoftware.OperaNext", {"opera-beta"}},
    {"com.operasoftware.OperaDeveloper", {"opera-developer"}},
    {"com.microsoft.edgemac", {"microsoft-edge", "microsoft-edge-stable", "com.microsoft.edge", "msedge"}},
    {"com.microsoft.edgemac.Beta", {"microsoft-edge-beta"}},
    {"com.microsoft.edgemac.Dev", {"microsoft-edge-dev"}},
    // Linux-only browsers: the system browser.
    {"com.apple.Safari",
     {"epiphany", "org.gnome.epiphany", "falkon", "org.kde.falkon", "konqueror", "org.kde.konqueror"}},

    // Mail.
    {"org.mozilla.thunderbird", {"thunderbird", "org.mozilla.thunderbird", "thunderbird-esr"}},
    {"com.microsoft.Outlook", {"prospect-mail"}},
    {"com.apple.mail",
     {"evolution", "org.gnome.evolution", "geary", "org.gnome.geary", "kmail", "kmail2", "org.kde.kmail2",
      "org.kde.kmail", "claws-mail", "sylpheed", "balsa", "org.gnome.balsa"}},

    // Chat.
    {"com.tinyspeck.slackmacgap", {"slack", "com.slack.slack"}},
    {"com.hnc.Discord", {"discord", "com.discordapp.discord"}},
    {"com.hnc.DiscordPTB", {"discordptb", "discord-ptb"}},
    {"com.hnc.DiscordCanary", {"discordcanary", "discord-canary"}},
    {"org.telegram.desktop", {"telegram-desktop", "telegramdesktop", "org.telegram.desktop", "telegram"}},
    {"org.whispersystems.signal-desktop", {"signal", "signal-desktop", "org.signal.signal"}},
    // WhatsApp has no Linux app of its own; these clients stand in for it.
    {"net.whatsapp.WhatsApp",
     {"whatsapp", "whatsapp-for-linux", "com.github.eneshecan.whatsappforlinux", "zapzap", "com.rtosta.zapzap",
      "whatsdesk", "wasistlos", "com.github.xeco23.wasistlos"}},
    {"com.microsoft.teams", {"microsoft teams - preview", "teams"}},
    {"com.microsoft.teams2", {"teams-for-linux", "com.github.ismaelmartinez.teams_for_linux"}},
    {"im.riot.app", {"element", "element-desktop", "im.riot.riot"}},
    {"com.skype.skype", {"skype", "skypeforlinux", "com.skype.client"}},
    {"us.zoom.xos", {"zoom", "us.zoom.zoom"}},
    // Linux-only chat clients: the system messaging app.
    {"com.apple.MobileSMS",
     {"pidgin", "polari", "org.gnome.polari", "fractal", "org.gnome.fractal", "hexchat", "io.github.hexchat",
      "konversation", "org.kde.konversation", "neochat", "org.kde.neochat"}},

    // Notes and documents.
    {"md.obsidian", {"obsidian", "md.obsidian.obsidian"}},
    {"notion.id", {"notion", "notion-app", "notion-app-enhanced", "notion-snap", "notion-desktop"}},
    {"net.cozic.joplin-desktop", {"joplin", "net.cozic.joplin_desktop"}},
    {"abnerworks.Typora", {"typora", "io.typora.typora"}},
    // Linux-only note apps, word processors and office programs: the system's own.
    {"com.apple.Notes",
     {"bijiben", "org.gnome.notes", "gnote", "org.gnome.gnote", "knotes", "org.kde.knotes", "xpad", "tomboy"}},
    {"com.apple.iWork.Pages",
     {"libreoffice-writer", "org.libreoffice.libreoffice.writer", "abiword", "com.abisource.abiword", "calligrawords",
      "org.kde.calligrawords"}},
    {"com.apple.iWork.Numbers",
     {"libreoffice-calc", "org.libreoffice.libreoffice.calc", "gnumeric", "org.gnome.gnumeric", "calligrasheets",
      "org.kde.calligrasheets"}},
    {"com.apple.iWork.Keynote",
     {"libreoffice-impress", "org.libreoffice.libreoffice.impress", "calligrastage", "org.kde.calligrastage"}},
    {"org.libreoffice.script", {"libreoffice", "soffice", "libreoffice-startcenter", "org.libreoffice.libreoffice"}},

    // The file manager and the settings.
    {"com.apple.finder",
     {"nautilus", "org.gnome.nautilus", "dolphin", "org.kde.dolphin", "thunar", "org.xfce.thunar", "nemo", "caja",
      "pcmanfm", "pcmanfm-qt"}},
    {"com.apple.systempreferences",
     {"gnome-control-center", "org.gnome.settings", "systemsettings", "org.kde.systemsettings"}},

    // Others met daily.
    {"com.spotify.client", {"spotify", "com.spotify.client"}},
    {"org.videolan.vlc", {"vlc", "org.videolan.vlc"}},
    {"org.keepassxc.keepassxc", {"keepassxc", "org.keepassxc.keepassxc"}},

    // This app.
    {"dev.tembric.lorvane", {"lorvane", "dev.tembric.lorvane"}},
};

const QHash<QString, QString>& table() {
  static const QHash<QString, QString> names = [] {
    QHash<QString, QString> h;
    for (const Entry& e : kTable) {
      for (const char* name : e.names) h.insert(QString::fromLatin1(name), QString::fromLatin1(e.bundleIdentifier));
    }
    return h;
  }();
  return names;
}

const QSet<QString>& terminalIdentifiers() {
  static const QSet<QString> identifiers = [] {
    QSet<QString> set;
    for (const Entry& e : kTable) {
      if (e.terminal) set.insert(QString::fromLatin1(e.bundleIdentifier));
    }
    return set;
  }();
  return identifiers;
}

QString key(const QString& name) {
  QString k = name.trimmed().toLower();
  if (k.endsWith(QLatin1String(".desktop"))) k.chop(8);
  return k;
}

QString baseName(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  QString name = slash < 0 ? path : path.mid(slash + 1);
  // /proc/PID/exe of a program whose file was replaced since it started.
  if (name.endsWith(QLatin1String(" (deleted)"))) name.chop(10);
  return name;
}

// Programs that run the real app handed to them: the app is named by their first argument.
bool isRuntime(const QString& name) {
  static const QRegularExpression re(QStringLiteral(
      "^(python[0-9.]*|perl[0-9.]*|ruby[0-9.]*|java|node|nodejs|electron[0-9]*|sh|bash|dash|gjs|mono)$"));
  return re.match(name).hasMatch();
}

QString lookup(const QString& name) {
  if (name.isEmpty()) return {};
  const QString k = key(name);
  const auto it = table().constFind(k);
  if (it != table().constEnd()) return *it;
  // JetBrains names each IDE "jetbrains-<product>": new ones join the family by their prefix.
  static const QLatin1String jetbrains("jetbrains-");
  if (k.startsWith(jetbrains) && k.size() > jetbrains.size()) {
    return QStringLiteral("com.jetbrains.") + k.mid(jetbrains.size());
  }
  return {};
}

// A name that stays the same from run to run: lower case, only [a-z0-9._-].
QString ownName(const QString& name) {
  QString k = key(name);
  for (QChar& c : k) {
    const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                    (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                    c == QLatin1Char('-') || c == QLatin1Char('_');
    if (!ok) c = QLatin1Char('-');
  }
  return QStringLiteral("linux.") + k;
}

}  // namespace

namespace AppIdentity {

QString ownBundleIdentifier() { return QStringLiteral("dev.tembric.lorvane"); }

QString bundleIdentifier(const LinuxAppIdentity& identity) {
  // A web app window of a Chromium-based browser ("crx_<app id>" of class "Google-chrome")
  // belongs to the browser, as its own app shim does on the other platform.
  if (identity.wmInstance.startsWith(QLatin1String("crx_")) && identity.wmInstance.size() > 4) {
    const QString browser = lookup(identity.wmClass);
    if (!browser.isEmpty()) return browser + QStringLiteral(".app.") + identity.wmInstance.mid(4);
  }
  // The class names the app most reliably; the instance can be any name given with -name.
  QString program = baseName(identity.executable);
  QString script;
  if (isRuntime(program)) {
    for (qsizetype i = 1; i < identity.commandLine.size(); ++i) {
      const QString& arg = identity.commandLine.at(i);
      if (arg.startsWith(QLatin1Char('-'))) continue;
      script = baseName(arg);
      break;
    }
    program.clear();
  }
  for (const QString& name : {identity.wmClass, identity.desktopId, identity.wmInstance, program, script}) {
    const QString id = lookup(name);
    if (!id.isEmpty()) return id;
  }
  for (const QString& name : {identity.wmClass, identity.wmInstance, identity.desktopId, program, script}) {
    if (!key(name).isEmpty()) return ownName(name);
  }
  return {};
}

bool isTerminal(const LinuxAppIdentity& identity) { return terminalIdentifiers().contains(bundleIdentifier(identity)); }

bool isElectron(const QString& installFolder) {
  if (installFolder.isEmpty()) return false;
  // Callers may hold the executable or a launcher on the PATH that links into the install
  // folder: follow the link and look in the folder that holds the program.
  const QFileInfo given(installFolder);
  const QString canonical = given.canonicalFilePath();
  const QFileInfo info(canonical.isEmpty() ? given.absoluteFilePath() : canonical);
  const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  for (const char* item : {"resources/app.asar", "resources/app/package.json", "resources/default_app.asar",
                           "resources/electron.asar", "electron"}) {
    if (QFileInfo::exists(base + QLatin1String(item))) return true;
  }
  return false;
}

}  // namespace AppIdentity
