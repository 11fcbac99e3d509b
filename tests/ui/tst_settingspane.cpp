#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "core/model/SettingsPane.h"
#include "ui/kit/SettingsSymbols.h"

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
  void symbolSheet();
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
  for (const SettingsPane pane : allCases) {
    QCOMPARE(listed.count(pane), 1);
    // The sidebar draws each pane's icon from the app's own symbols.
    QVERIFY2(SettingsSymbols::contains(icon(pane)), qPrintable(icon(pane)));
  }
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

void TestSettingsPane::symbolSheet() {
  const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots");
  QVERIFY(QDir().mkpath(dir));
  const QStringList names = SettingsSymbols::names();
  for (const bool dark : {false, true}) {
    QImage sheet(QSize(int(names.size()) * 40 + 8, 48) * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    sheet.fill(dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf5, 0xf5, 0xf5));
    QPainter painter(&sheet);
    for (int i = 0; i < names.size(); ++i)
      SettingsSymbols::paint(painter, names[i], QRectF(8 + i * 40, 12, 24, 24), dark ? Qt::white : Qt::black);
    painter.end();
    QVERIFY(sheet.save(dir + (dark ? QStringLiteral("/symbols-dark.png") : QStringLiteral("/symbols-light.png"))));
  }
}

QTEST_MAIN(TestSettingsPane)
#include "tst_settingspane.moc"
