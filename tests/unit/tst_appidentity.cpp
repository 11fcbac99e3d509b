// The one table from Linux application identities to bundle-style identifiers, fed with the
// WM_CLASS values, desktop ids and executables real apps present.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/platform/AppIdentity.h"

class TestAppIdentity : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void bundleIdentifier_data();
  void bundleIdentifier();
  void isTerminal_data();
  void isTerminal();
  void isElectron_data();
  void isElectron();
  void isElectronWithoutFolder();
};

void TestAppIdentity::bundleIdentifier_data() {
  QTest::addColumn<QString>("instance");
  QTest::addColumn<QString>("wmClass");
  QTest::addColumn<QString>("desktopId");
  QTest::addColumn<QString>("executable");
  QTest::addColumn<QStringList>("commandLine");
  QTest::addColumn<QString>("expected");
  const QStringList none;
  auto row = [&](const char* name, const char* instance, const char* wmClass, const char* expected) {
    QTest::newRow(name) << QString::fromUtf8(instance) << QString::fromUtf8(wmClass) << QString() << QString()
                        << none << QString::fromUtf8(expected);
  };

  // Terminals: the ones on both platforms keep their own identifiers, as the detector knows them.
  row("Alacritty", "Alacritty", "Alacritty", "org.alacritty");
  row("kitty", "kitty", "kitty", "net.kovidgoyal.kitty");
  row("WezTerm", "org.wezfurlong.wezterm", "org.wezfurlong.wezterm", "com.github.wez.wezterm");
  row("Ghostty", "com.mitchellh.ghostty", "com.mitchellh.ghostty", "com.mitchellh.ghostty");
  row("Warp", "dev.warp.Warp", "dev.warp.Warp", "dev.warp.Warp-Stable");
  row("Hyper", "hyper", "Hyper", "co.zeit.hyper");
  row("Tabby", "tabby", "tabby", "org.tabby");
  // Linux terminals: the system terminal.
  row("GNOME Terminal", "gnome-terminal-server", "Gnome-terminal", "com.apple.Terminal");
  row("GNOME Console", "kgx", "kgx", "com.apple.Terminal");
  row("Konsole", "konsole", "konsole", "com.apple.Terminal");
  row("xterm", "xterm", "XTerm", "com.apple.Terminal");
  row("xterm with a class of its own", "xterm", "ProbeTerm", "com.apple.Terminal");
  row("Tilix", "tilix", "Tilix", "com.apple.Terminal");
  row("Terminator", "terminator", "Terminator", "com.apple.Terminal");
  row("xfce4-terminal", "xfce4-terminal", "Xfce4-terminal", "com.apple.Terminal");
  row("urxvt", "urxvt", "URxvt", "com.apple.Terminal");

  // Editors and IDEs.
  row("VS Code", "code", "Code", "com.microsoft.VSCode");
  row("Cursor", "cursor", "Cursor", "com.todesktop.230313mzl4w4u92");
  row("Zed", "dev.zed.Zed", "dev.zed.Zed", "dev.zed.Zed");
  row("Sublime Text", "sublime_text", "Sublime_text", "com.sublimetext.4");
  row("Emacs", "emacs", "Emacs", "org.gnu.Emacs");
  row("Atom", "atom", "Atom", "com.github.atom");
  row("IntelliJ IDEA", "jetbrains-idea", "jetbrains-idea", "com.jetbrains.intellij");
  row("PyCharm CE", "jetbrains-pycharm-ce", "jetbrains-pycharm-ce", "com.jetbrains.pycharm.ce");
  row("a JetBrains IDE not in the table", "jetbrains-writerside", "jetbrains-writerside", "com.jetbrains.writerside");
  row("Android Studio", "jetbrains-studio", "jetbrains-studio", "com.google.android.studio");
  row("GNOME Builder", "gnome-builder", "Gnome-builder", "com.apple.dt.Xcode");
  row("gedit", "gedit", "Gedit", "com.apple.TextEdit");
  row("Kate", "kate", "kate", "com.apple.TextEdit");
  row("Mousepad", "mousepad", "Mousepad", "com.apple.TextEdit");
  row("GNOME Text Editor (GTK 4)", "org.gnome.TextEditor", "org.gnome.TextEditor", "com.apple.TextEdit");

  // Browsers: identifiers that begin with the browser prefixes.
  row("Firefox", "Navigator", "firefox", "org.mozilla.firefox");
  row("Firefox ESR", "Navigator", "firefox-esr", "org.mozilla.firefox");
  row("Chrome", "google-chrome", "Google-chrome", "com.google.Chrome");
  row("Chrome Beta", "google-chrome-beta", "Google-chrome-beta", "com.google.Chrome.beta");
  row("Chrome web app", "crx_mjoklplbddabcmpepnokjaffbmgbkkgg", "Google-chrome",
      "com.google.Chrome.app.mjoklplbddabcmpepnokjaffbmgbkkgg");
  row("Chromium", "chromium", "Chromium", "org.chromium.Chromium");
  row("Brave", "brave-browser", "Brave-browser", "com.brave.Browser");
  row("Vivaldi", "vivaldi-stable", "Vivaldi-stable", "com.vivaldi.Vivaldi");
  row("Opera", "opera", "Opera", "com.operasoftware.Opera");
  row("Edge", "microsoft-edge", "Microsoft-edge", "com.microsoft.edgemac");
  row("GNOME Web", "epiphany", "Epiphany", "com.apple.Safari");

  // Mail, chat, documents.
  row("Thunderbird", "Mail", "thunderbird", "org.mozilla.thunderbird");
  row("Evolution", "evolution", "Evolution", "com.apple.mail");
  row("Geary", "geary", "Geary", "com.apple.mail");
  row("Slack", "slack", "Slack", "com.tinyspeck.slackmacgap");
  row("Discord", "discord", "discord", "com.hnc.Discord");
  row("Telegram", "telegram-desktop", "TelegramDesktop", "org.telegram.desktop");
  row("Signal", "signal", "Signal", "org.whispersystems.signal-desktop");
  row("WhatsApp client", "whatsapp-for-linux", "Whatsapp-for-linux", "net.whatsapp.WhatsApp");
  row("Teams (old Linux app)", "microsoft teams - preview", "Microsoft Teams - Preview", "com.microsoft.teams");
  row("Teams for Linux", "teams-for-linux", "teams-for-linux", "com.microsoft.teams2");
  row("Obsidian", "obsidian", "obsidian", "md.obsidian");
  row("Notion", "notion-app", "Notion", "notion.id");
  row("LibreOffice Writer", "libreoffice", "libreoffice-writer", "com.apple.iWork.Pages");
  row("LibreOffice Calc", "libreoffice", "libreoffice-calc", "com.apple.iWork.Numbers");
  row("LibreOffice Impress", "libreoffice", "libreoffice-impress", "com.apple.iWork.Keynote");
  row("GNOME Notes", "bijiben", "Bijiben", "com.apple.Notes");

  row("this app", "lorvane", "Lorvane", "dev.tembric.lorvane");

  // Apps the table does not know keep one identifier of their own.
  row("unknown app", "gimp-2.10", "Gimp-2.10", "linux.gimp-2.10");
  row("unknown app, blanks in its class", "my app", "My App", "linux.my-app");
  row("unknown app, class only", "", "ProbeWindow", "linux.probewindow");
  row("nothing known", "", "", "");

  // Other sources of identity when WM_CLASS says nothing.
  QTest::newRow("desktop id of a GTK app") << QString() << QString() << QStringLiteral("org.gnome.Nautilus.desktop")
                                           << QString() << none << QStringLiteral("com.apple.finder");
  QTest::newRow("generic class, known desktop id")
      << QStringLiteral("electron") << QStringLiteral("Electron") << QStringLiteral("slack") << QString() << none
      << QStringLiteral("com.tinyspeck.slackmacgap");
  QTest::newRow("executable only") << QString() << QString() << QString() << QStringLiteral("/usr/share/code/code")
                                   << none << QStringLiteral("com.microsoft.VSCode");
  QTest::newRow("executable replaced since start")
      << QString() << QString() << QString() << QStringLiteral("/usr/bin/kitty (deleted)") << none
      << QStringLiteral("net.kovidgoyal.kitty");
  QTest::newRow("script run by an interpreter")
      << QString() << QString() << QString() << QStringLiteral("/usr/bin/python3.11")
      << QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("-O"), QStringLiteral("/usr/bin/terminator")}
      << QStringLiteral("com.apple.Terminal");
  QTest::newRow("interpreter is not the app")
      << QString() << QString() << QString() << QStringLiteral("/usr/bin/python3.11")
      << QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("/opt/tool/run.py")}
      << QStringLiteral("linux.run.py");
}

void TestAppIdentity::bundleIdentifier() {
  QFETCH(QString, instance);
  QFETCH(QString, wmClass);
  QFETCH(QString, desktopId);
  QFETCH(QString, executable);
  QFETCH(QStringList, commandLine);
  QFETCH(QString, expected);
  LinuxAppIdentity identity{instance, wmClass, desktopId, executable, commandLine};
  QCOMPARE(AppIdentity::bundleIdentifier(identity), expected);
}

// The key poster pastes with Ctrl+Shift+V exactly where this says "terminal"; the names are
// the WM_CLASS pairs the terminals set on X11.
void TestAppIdentity::isTerminal_data() {
  QTest::addColumn<QString>("instance");
  QTest::addColumn<QString>("wmClass");
  QTest::addColumn<bool>("terminal");
  auto row = [](const char* name, const char* instance, const char* wmClass, bool terminal) {
    QTest::newRow(name) << QString::fromUtf8(instance) << QString::fromUtf8(wmClass) << terminal;
  };
  row("Ptyxis", "org.gnome.Ptyxis", "Org.gnome.Ptyxis", true);
  row("Ptyxis by program name", "ptyxis", "Ptyxis", true);
  row("GNOME Terminal", "gnome-terminal-server", "Gnome-terminal", true);
  row("GNOME Console", "kgx", "kgx", true);
  row("Konsole", "konsole", "konsole", true);
  row("xterm", "xterm", "XTerm", true);
  row("xterm with a class of its own", "xterm", "ProbeTerm", true);
  row("uxterm", "uxterm", "UXTerm", true);
  row("urxvt", "urxvt", "URxvt", true);
  row("Tilix", "tilix", "Tilix", true);
  row("Terminator", "terminator", "Terminator", true);
  row("xfce4-terminal", "xfce4-terminal", "Xfce4-terminal", true);
  row("MATE Terminal", "mate-terminal", "Mate-terminal", true);
  row("LXTerminal", "lxterminal", "Lxterminal", true);
  row("QTerminal", "qterminal", "qterminal", true);
  row("st", "st-256color", "st-256color", true);
  row("foot", "foot", "foot", true);
  row("Terminology", "terminology", "terminology", true);
  row("Guake", "guake", "Guake", true);
  row("Yakuake", "yakuake", "yakuake", true);
  row("Tilda", "tilda", "Tilda", true);
  row("Sakura", "sakura", "Sakura", true);
  row("cool-retro-term", "cool-retro-term", "cool-retro-term", true);
  row("elementary Terminal", "io.elementary.terminal", "Io.elementary.terminal", true);
  row("Black Box", "com.raggesilver.BlackBox", "com.raggesilver.BlackBox", true);
  row("Contour", "contour", "contour", true);
  row("Termite", "termite", "Termite", true);
  row("Alacritty", "Alacritty", "Alacritty", true);
  row("kitty", "kitty", "kitty", true);
  row("WezTerm", "org.wezfurlong.wezterm", "org.wezfurlong.wezterm", true);
  row("Ghostty", "com.mitchellh.ghostty", "com.mitchellh.ghostty", true);
  row("Warp", "dev.warp.Warp", "dev.warp.Warp", true);
  row("Hyper", "hyper", "Hyper", true);
  row("Tabby", "tabby", "tabby", true);
  // Everything else pastes with Ctrl+V.
  row("Firefox", "Navigator", "firefox", false);
  row("VS Code", "code", "Code", false);
  row("gedit", "gedit", "Gedit", false);
  row("a web app of Chrome", "crx_abcdefghijklmnop", "Google-chrome", false);
  row("an unknown app", "probe", "Probe", false);
  row("no class", "", "", false);
}

void TestAppIdentity::isTerminal() {
  QFETCH(QString, instance);
  QFETCH(QString, wmClass);
  QFETCH(bool, terminal);
  LinuxAppIdentity identity;
  identity.wmInstance = instance;
  identity.wmClass = wmClass;
  QCOMPARE(AppIdentity::isTerminal(identity), terminal);
}

void TestAppIdentity::isElectron_data() {
  QTest::addColumn<QStringList>("files");  // relative to the install folder
  QTest::addColumn<bool>("expected");
  QTest::newRow("packed app (Slack, Discord, Obsidian)")
      << QStringList{"slack", "resources/app.asar", "libffmpeg.so"} << true;
  QTest::newRow("unpacked app (VS Code)") << QStringList{"code", "resources/app/package.json"} << true;
  QTest::newRow("Electron runtime running an app")
      << QStringList{"electron", "resources/default_app.asar"} << true;
  QTest::newRow("Chromium browser, same pak files, no app")
      << QStringList{"chrome", "resources.pak", "v8_context_snapshot.bin", "locales/en-US.pak"} << false;
  QTest::newRow("empty resources/app folder") << QStringList{"tool", "resources/app/"} << false;
  QTest::newRow("native app") << QStringList{"gedit"} << false;
}

void TestAppIdentity::isElectron() {
  QFETCH(QStringList, files);
  QFETCH(bool, expected);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  for (const QString& f : files) {
    const QString path = dir.filePath(f);
    if (f.endsWith(QLatin1Char('/'))) {
      QVERIFY(QDir().mkpath(path));
      continue;
    }
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  QCOMPARE(AppIdentity::isElectron(dir.path()), expected);
  QCOMPARE(AppIdentity::isElectron(dir.path() + QLatin1Char('/')), expected);
}

// An app whose install folder is unknown (or gone) is not taken for Electron.
void TestAppIdentity::isElectronWithoutFolder() {
  QVERIFY(!AppIdentity::isElectron(QString()));
  QTemporaryDir dir;
  QVERIFY(!AppIdentity::isElectron(dir.filePath(QStringLiteral("missing"))));
}

QTEST_GUILESS_MAIN(TestAppIdentity)
#include "tst_appidentity.moc"
