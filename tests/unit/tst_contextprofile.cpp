#include <QTest>

#include "core/pipeline/ContextProfile.h"
#include "fakes/FakeWorkspace.h"

Q_DECLARE_METATYPE(ContextProfile)
Q_DECLARE_METATYPE(ContextMode)

namespace {
// Counts the title reads, which only a browser may cause.
class CountingWorkspace : public FakeWorkspace {
 public:
  int titleReads = 0;
  QString windowTitle(const RunningApplication& a) override {
    ++titleReads;
    return FakeWorkspace::windowTitle(a);
  }
};

RunningApplication app(const QString& bundleID, qint64 pid = 42) {
  RunningApplication a;
  a.pid = pid;
  a.bundleIdentifier = bundleID;
  return a;
}
}  // namespace

class TestContextProfile : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void profileTable_data();
  void profileTable();
  void rawValuesAreExactAndCaseSensitive();
  void modes_data();
  void modes();
  void detectByBundleIdentifier_data();
  void detectByBundleIdentifier();
  void browserTitles_data();
  void browserTitles();
  void missingPiecesGiveGeneric();
  void titleIsReadOnlyForBrowsers();
  void identifierSets();
};

void TestContextProfile::profileTable_data() {
  QTest::addColumn<ContextProfile>("profile");
  QTest::addColumn<QString>("raw");
  QTest::addColumn<QString>("label");
  QTest::addColumn<bool>("codeLike");
  QTest::newRow("generic") << ContextProfile::generic << "generic" << "Generic" << false;
  QTest::newRow("code") << ContextProfile::code << "code" << "Code" << true;
  QTest::newRow("terminal") << ContextProfile::terminal << "terminal" << "Terminal" << true;
  QTest::newRow("email") << ContextProfile::email << "email" << "Email" << false;
  QTest::newRow("chat") << ContextProfile::chat << "chat" << "Chat" << false;
  QTest::newRow("document") << ContextProfile::document << "document" << "Document" << false;
}

void TestContextProfile::profileTable() {
  QFETCH(ContextProfile, profile);
  QFETCH(QString, raw);
  QFETCH(QString, label);
  QFETCH(bool, codeLike);
  QCOMPARE(toRaw(profile), raw);
  QCOMPARE(contextProfileFromRaw(raw), std::optional<ContextProfile>(profile));
  QCOMPARE(::label(profile), label);
  QCOMPARE(isCodeLike(profile), codeLike);
  QCOMPARE(usesCodeSymbols(profile), codeLike);
  QCOMPARE(capitalizesSentences(profile), !codeLike);
  QCOMPARE(addsTerminalPunctuation(profile), !codeLike);
}

void TestContextProfile::rawValuesAreExactAndCaseSensitive() {
  QCOMPARE(allContextProfiles(), (QList<ContextProfile>{ContextProfile::generic, ContextProfile::code, ContextProfile::terminal,
                                                         ContextProfile::email, ContextProfile::chat, ContextProfile::document}));
  QCOMPARE(contextProfileFromRaw(QStringLiteral("Code")), std::nullopt);
  QCOMPARE(contextProfileFromRaw(QStringLiteral(" code")), std::nullopt);
  QCOMPARE(contextProfileFromRaw(QStringLiteral("auto")), std::nullopt);
  QCOMPARE(contextModeFromRaw(QStringLiteral("Auto")), std::nullopt);
  QCOMPARE(contextModeFromRaw(QString()), std::nullopt);
  QCOMPARE(allContextModes(), (QList<ContextMode>{ContextMode::auto_, ContextMode::generic, ContextMode::code,
                                                  ContextMode::terminal, ContextMode::email, ContextMode::chat,
                                                  ContextMode::document}));
}

void TestContextProfile::modes_data() {
  QTest::addColumn<ContextMode>("mode");
  QTest::addColumn<QString>("raw");
  QTest::addColumn<QString>("label");
  QTest::addColumn<std::optional<ContextProfile>>("profile");
  QTest::newRow("auto") << ContextMode::auto_ << "auto" << "Auto (recommended)" << std::optional<ContextProfile>();
  QTest::newRow("generic") << ContextMode::generic << "generic" << "Generic" << std::optional(ContextProfile::generic);
  QTest::newRow("code") << ContextMode::code << "code" << "Code" << std::optional(ContextProfile::code);
  QTest::newRow("terminal") << ContextMode::terminal << "terminal" << "Terminal" << std::optional(ContextProfile::terminal);
  QTest::newRow("email") << ContextMode::email << "email" << "Email" << std::optional(ContextProfile::email);
  QTest::newRow("chat") << ContextMode::chat << "chat" << "Chat" << std::optional(ContextProfile::chat);
  QTest::newRow("document") << ContextMode::document << "document" << "Document" << std::optional(ContextProfile::document);
}

void TestContextProfile::modes() {
  QFETCH(ContextMode, mode);
  QFETCH(QString, raw);
  QFETCH(QString, label);
  QFETCH(std::optional<ContextProfile>, profile);
  QCOMPARE(toRaw(mode), raw);
  QCOMPARE(contextModeFromRaw(raw), std::optional<ContextMode>(mode));
  QCOMPARE(::label(mode), label);
  QCOMPARE(::profile(mode), profile);
}

void TestContextProfile::detectByBundleIdentifier_data() {
  QTest::addColumn<QString>("bundleID");
  QTest::addColumn<ContextProfile>("expected");
  QTest::newRow("Terminal") << "com.apple.Terminal" << ContextProfile::terminal;
  QTest::newRow("Terminal in other letter case is in no set") << "com.apple.terminal" << ContextProfile::generic;
  QTest::newRow("iTerm2") << "com.googlecode.iterm2" << ContextProfile::terminal;
  QTest::newRow("Ghostty") << "com.mitchellh.ghostty" << ContextProfile::terminal;
  QTest::newRow("WezTerm") << "com.github.wez.wezterm" << ContextProfile::terminal;
  QTest::newRow("kitty") << "net.kovidgoyal.kitty" << ContextProfile::terminal;
  QTest::newRow("Alacritty") << "org.alacritty" << ContextProfile::terminal;
  QTest::newRow("VS Code") << "com.microsoft.VSCode" << ContextProfile::code;
  QTest::newRow("Cursor") << "com.todesktop.230313mzl4w4u92" << ContextProfile::code;
  QTest::newRow("Emacs") << "org.gnu.Emacs" << ContextProfile::code;
  QTest::newRow("any JetBrains IDE") << "com.jetbrains.intellij" << ContextProfile::code;
  QTest::newRow("JetBrains prefix alone") << "com.jetbrains." << ContextProfile::code;
  QTest::newRow("JetBrains without the final full stop") << "com.jetbrains" << ContextProfile::generic;
  QTest::newRow("Mail") << "com.apple.mail" << ContextProfile::email;
  QTest::newRow("Superhuman") << "com.superhuman.electron" << ContextProfile::email;
  QTest::newRow("Slack") << "com.tinyspeck.slackmacgap" << ContextProfile::chat;
  QTest::newRow("Telegram") << "org.telegram.desktop" << ContextProfile::chat;
  QTest::newRow("Teams") << "com.microsoft.teams2" << ContextProfile::chat;
  QTest::newRow("Obsidian") << "md.obsidian" << ContextProfile::document;
  QTest::newRow("Notion") << "notion.id" << ContextProfile::document;
  QTest::newRow("TextEdit") << "com.apple.TextEdit" << ContextProfile::document;
  QTest::newRow("unknown app") << "org.example.Thing" << ContextProfile::generic;
  QTest::newRow("a set member with a suffix is not a member") << "com.microsoft.VSCode.helper" << ContextProfile::generic;
}

void TestContextProfile::detectByBundleIdentifier() {
  QFETCH(QString, bundleID);
  QFETCH(ContextProfile, expected);
  CountingWorkspace workspace;
  workspace.titles.insert(42, QStringLiteral("Inbox - Gmail"));  // never read for a non-browser
  QCOMPARE(ContextDetector::detect(workspace, app(bundleID)), expected);
  QCOMPARE(workspace.titleReads, 0);
}

void TestContextProfile::browserTitles_data() {
  QTest::addColumn<QString>("bundleID");
  QTest::addColumn<QString>("title");
  QTest::addColumn<ContextProfile>("expected");
  QTest::newRow("Gmail in any letter case") << "com.google.Chrome" << "Inbox (3) - me@example.com - GMAIL" << ContextProfile::email;
  QTest::newRow("blank, hyphen, blank, mail") << "org.mozilla.firefox" << "Inbox - Mail" << ContextProfile::email;
  QTest::newRow("hyphen without blanks is no mail keyword") << "org.mozilla.firefox" << "e-mail tips" << ContextProfile::generic;
  QTest::newRow("Slack") << "com.brave.Browser" << "general | Acme | Slack" << ContextProfile::chat;
  QTest::newRow("ends with Google Docs") << "com.apple.Safari" << "Plan - Google Docs" << ContextProfile::document;
  QTest::newRow("no keyword") << "com.google.Chrome" << "Weather today" << ContextProfile::generic;
  QTest::newRow("email group before chat") << "com.google.Chrome" << "Slack digest - Gmail" << ContextProfile::email;
  QTest::newRow("chat group before document") << "com.google.Chrome" << "Notion notes on Discord" << ContextProfile::chat;
  QTest::newRow("teams inside a longer word") << "com.vivaldi.Vivaldi" << "Steamship schedule" << ContextProfile::chat;
  QTest::newRow("coda inside a longer word") << "com.operasoftware.Opera" << "Barcodas and more" << ContextProfile::document;
  QTest::newRow("capital letters are lower-cased first") << "com.microsoft.edgemac" << "CONFLUENCE" << ContextProfile::document;
  QTest::newRow("full lower-casing of the title") << "com.google.Chrome" << "WHATSAPP WEB" << ContextProfile::chat;
  QTest::newRow("canary channel extends a prefix") << "com.google.Chrome.canary" << "Gmail" << ContextProfile::email;
  QTest::newRow("anything beginning with a prefix") << "com.google.Chromebook" << "Gmail" << ContextProfile::email;
  QTest::newRow("Arc") << "company.thebrowser.Browser" << "Telegram Web" << ContextProfile::chat;
  QTest::newRow("prefixes are case-sensitive") << "com.google.chrome" << "Gmail" << ContextProfile::generic;
  QTest::newRow("unreadable title") << "com.google.Chrome" << "" << ContextProfile::generic;
}

void TestContextProfile::browserTitles() {
  QFETCH(QString, bundleID);
  QFETCH(QString, title);
  QFETCH(ContextProfile, expected);
  CountingWorkspace workspace;
  if (!title.isEmpty()) workspace.titles.insert(7, title);
  QCOMPARE(ContextDetector::detect(workspace, app(bundleID, 7)), expected);
}

void TestContextProfile::missingPiecesGiveGeneric() {
  CountingWorkspace workspace;
  QCOMPARE(ContextDetector::detect(workspace, std::nullopt), ContextProfile::generic);
  QCOMPARE(ContextDetector::detect(workspace, app(QString())), ContextProfile::generic);
  QCOMPARE(ContextDetector::windowTitle(workspace, app(QStringLiteral("com.google.Chrome"))), std::nullopt);
  workspace.titles.insert(42, QStringLiteral("Docs"));
  QCOMPARE(ContextDetector::windowTitle(workspace, app(QStringLiteral("com.google.Chrome"))), std::optional<QString>(QStringLiteral("Docs")));
}

void TestContextProfile::titleIsReadOnlyForBrowsers() {
  CountingWorkspace workspace;
  workspace.titles.insert(42, QStringLiteral("Slack"));
  QCOMPARE(ContextDetector::detect(workspace, app(QStringLiteral("com.google.Chrome.beta"))), ContextProfile::chat);
  QCOMPARE(workspace.titleReads, 1);
  // Every detection reads the title afresh.
  workspace.titles.insert(42, QStringLiteral("Gmail"));
  QCOMPARE(ContextDetector::detect(workspace, app(QStringLiteral("com.google.Chrome.beta"))), ContextProfile::email);
  QCOMPARE(workspace.titleReads, 2);
}

void TestContextProfile::identifierSets() {
  using namespace ContextDetector;
  QCOMPARE(terminalIDs().size(), 9);
  QCOMPARE(codeIDs().size(), 12);
  QCOMPARE(emailIDs().size(), 5);
  QCOMPARE(chatIDs().size(), 8);
  QCOMPARE(documentIDs().size(), 9);
  // Each identifier belongs to one set only, so the order of the tests never decides.
  const QList<const QSet<QString>*> sets{&terminalIDs(), &codeIDs(), &emailIDs(), &chatIDs(), &documentIDs()};
  QSet<QString> all;
  for (const QSet<QString>* s : sets) all.unite(*s);
  QCOMPARE(all.size(), 9 + 12 + 5 + 8 + 9);
  QVERIFY(!detail::isBrowser(QStringLiteral("com.apple.Terminal")));
  QCOMPARE(detail::profileForBrowserTitle(QStringLiteral("proton mail")), std::optional(ContextProfile::email));
  QCOMPARE(detail::profileForBrowserTitle(QStringLiteral("quip")), std::optional(ContextProfile::document));
  QCOMPARE(detail::profileForBrowserTitle(QStringLiteral("GMAIL")), std::nullopt);  // callers lower-case first
}

QTEST_GUILESS_MAIN(TestContextProfile)
#include "tst_contextprofile.moc"
