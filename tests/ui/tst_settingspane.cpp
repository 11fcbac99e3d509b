#include <QTest>

#include "settings/SettingsPane.h"
#include "settings/SettingsSymbols.h"

using namespace SettingsPanes;

namespace {

// The sidebar for a search: each shown section's heading and its panes' titles.
QStringList sidebar(const QString& search) {
  QStringList lines;
  for (const Group group : allGroups) {
    const QList<SettingsPane> shown = visiblePanes(group, search);
    if (shown.isEmpty()) continue;
    QStringList titles;
    for (const SettingsPane pane : shown) titles.append(title(pane));
    lines.append(toRaw(group) + QStringLiteral(": ") + titles.join(QStringLiteral(", ")));
  }
  return lines;
}

}  // namespace

class TestSettingsPane : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void search_data();
  void search();
  void everyPaneInOneGroup();
  void rawValues();
  void providerHost_data();
  void providerHost();
};

void TestSettingsPane::search_data() {
  QTest::addColumn<QString>("search");
  QTest::addColumn<QStringList>("shown");
  const QStringList everything = {"General: Overview", "Dictation: Activation, Transcription, Personalization",
                                  "Output: Output, History", "Intelligence: AI", "System: Permissions, Privacy"};
  QTest::newRow("empty") << "" << everything;
  QTest::newRow("blanks only") << "   \t " << everything;
  QTest::newRow("KEY, padded") << "  KEY\n"
                               << QStringList{"Dictation: Activation", "Intelligence: AI", "System: Privacy"};
  QTest::newRow("ai") << "ai"
                      << QStringList{"Dictation: Activation, Transcription", "Intelligence: AI", "System: Privacy"};
  QTest::newRow("privacy") << "privacy" << QStringList{"System: Permissions, Privacy"};
  QTest::newRow("dictation: headings are not searched") << "dictation" << QStringList{"Output: History"};
  QTest::newRow("general") << "general" << QStringList{};
  QTest::newRow("n v: across title and keywords") << "n v" << QStringList{"Dictation: Personalization"};
  QTest::newRow("w h") << "w h" << QStringList{"General: Overview"};
  QTest::newRow("inner blanks stay") << "hold  fn" << QStringList{};
}

void TestSettingsPane::search() {
  QFETCH(QString, search);
  QFETCH(QStringList, shown);
  QCOMPARE(sidebar(search), shown);
  QCOMPARE(hasSearchResults(search), !shown.isEmpty());
}

void TestSettingsPane::everyPaneInOneGroup() {
  QList<SettingsPane> listed;
  for (const Group group : allGroups) listed += panes(group);
  QCOMPARE(listed.size(), qsizetype(allCases.size()));
  for (const SettingsPane pane : allCases) QCOMPARE(listed.count(pane), 1);
}

void TestSettingsPane::rawValues() {
  QCOMPARE(paneFromRaw(QStringLiteral("overview")), std::optional(SettingsPane::overview));
  QCOMPARE(paneFromRaw(QStringLiteral("Overview")), std::nullopt);
  QCOMPARE(groupFromRaw(QStringLiteral("General")), std::optional(Group::general));
  QCOMPARE(groupFromRaw(QStringLiteral("general")), std::nullopt);
  for (const SettingsPane pane : allCases) QCOMPARE(paneFromRaw(toRaw(pane)), std::optional(pane));
}

void TestSettingsPane::providerHost_data() {
  QTest::addColumn<AIProvider>("provider");
  QTest::addColumn<QString>("endpoint");
  QTest::addColumn<QString>("host");
  QTest::newRow("on-device") << AIProvider::apple << "https://api.example.com" << "this computer";
  QTest::newRow("empty") << AIProvider::custom << "" << "your endpoint";
  QTest::newRow("unparsable") << AIProvider::custom << "http://exa mple.com:x/" << "your endpoint";
  QTest::newRow("no host") << AIProvider::openAI << "not a url" << "your endpoint";
  QTest::newRow("host, port and path") << AIProvider::ollama << "http://localhost:11434/v1/chat" << "localhost";
  QTest::newRow("user info left out") << AIProvider::custom << "https://user:secret@llm.example.org/v1"
                                      << "llm.example.org";
}

void TestSettingsPane::providerHost() {
  QFETCH(AIProvider, provider);
  QFETCH(QString, endpoint);
  QFETCH(QString, host);
  QCOMPARE(SettingsPanes::providerHost(provider, endpoint), host);
}

QTEST_MAIN(TestSettingsPane)
#include "tst_settingspane.moc"
