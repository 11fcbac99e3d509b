// The privacy pane over a real model on the in-memory platform: every text, pill and label in
// each AI state the model allows, the capture file's buttons as the file comes and goes, the
// two switches and the way to the AI pane.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QtTest>

#include "support/ModelFixture.h"
#include "support/SettingsPaneHost.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsControls.h"
#include "ui/settings/PrivacyPane.h"

using Tone = SettingsStatusPill::Tone;

Q_DECLARE_METATYPE(Tone)

namespace {

// Puts the model in one of the states the table names.
void configure(ModelFixture& fixture, const QString& state) {
  AppModel& m = *fixture.model;
  auto remote = [&](AIProvider provider) {
    m.selectAIProvider(provider);
    QVERIFY(m.saveAIKey(QStringLiteral("sk-test")));
  };
  // Apple Intelligence only as a stored choice: a fresh profile gets the local provider.
  if (state.startsWith(QLatin1String("apple"))) m.selectAIProvider(AIProvider::apple);
  if (state == "apple available, features off") {
    fixture.languageModel->state = LanguageModel::Availability::available;
  } else if (state == "apple available, polish on") {
    fixture.languageModel->state = LanguageModel::Availability::available;
    m.setAIPolishEnabled(true);
  } else if (state == "apple as on Linux, polish on") {
    m.setAIPolishEnabled(true);
  } else if (state == "openai, polish on, no provider audio") {
    remote(AIProvider::openAI);
    m.setAIPolishEnabled(true);
    m.setAITranscriptionEnabled(false);
  } else if (state == "groq, provider audio") {
    remote(AIProvider::groq);
  } else if (state == "custom local, provider audio") {
    m.selectAIProvider(AIProvider::custom);
    m.setAIEndpoint(QStringLiteral("http://localhost:8080/v1"));
    m.setAIModel(QStringLiteral("local-model"));
  } else if (state == "ollama, edit on") {
    m.selectAIProvider(AIProvider::ollama);
    m.setAIEnabled(true);
  } else if (state == "openai without its key") {
    m.selectAIProvider(AIProvider::openAI);
    m.setAIPolishEnabled(true);
  } else {
    QFAIL(qPrintable(state));
  }
}

struct Pane {
  explicit Pane(bool dark = false) : host(dark) { fixture.build(); }
  PrivacyPane* show() {
    pane = host.show(new PrivacyPane(model(), [this](SettingsPane target) { navigations << target; }));
    return pane;
  }
  AppModel& model() { return *fixture.model; }

  ModelFixture fixture;
  SettingsPaneHost host;
  PrivacyPane* pane = nullptr;
  QList<SettingsPane> navigations;
};

}  // namespace

class TestPrivacyPane : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void states_data();
  void states();
  void followsChangesMadeElsewhere();
  void providerNames();
  void fixedTexts();
  void captureButtonsFollowTheFile();
  void captureButtonsAreReadAgainOnShow();
  void switchesSaveOnce_data();
  void switchesSaveOnce();
  void manageOpensTheAIPane();
  void screenshots();
};

void TestPrivacyPane::states_data() {
  QTest::addColumn<QString>("state");
  QTest::addColumn<QString>("header");
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("second");
  QTest::addColumn<QString>("audioPill");
  QTest::addColumn<QString>("audio");
  QTest::addColumn<QString>("aiPill");
  QTest::addColumn<Tone>("aiTone");
  QTest::addColumn<QString>("request");
  QTest::addColumn<QString>("provider");
  QTest::addColumn<QString>("providerPill");  // empty: none

  const QString here = QStringLiteral("On this computer");
  const QString inMemory = QStringLiteral("Audio is transcribed in memory and discarded. It is never written to disk.");
  const QString appleText = QStringLiteral("Apple Intelligence runs on a Mac. No key or endpoint is needed.");
  const QString appleOnLinux =
      QStringLiteral("Apple Intelligence runs only on a Mac. Choose Ollama under AI to keep text on this computer.");
  const QString noAppleHere =
      QStringLiteral("Apple Intelligence isn’t available on this computer, so AI processes no text.");
  const QString keyring = QStringLiteral("Configured under AI. Keys live in your desktop\u2019s keyring.");
  const QString onlyText = QStringLiteral("Only the text you dictated or selected is sent to your provider.");
  const QString onDeviceApple = QStringLiteral("Text is processed on-device by Apple Intelligence.");

  QTest::newRow("apple available, features off")
      << "apple available, features off" << "Local first" << here << "AI processing" << "Not saved" << inMemory
      << "Off" << Tone::neutral << onDeviceApple << appleText << "Apple Intelligence \u00B7 this computer";
  QTest::newRow("apple available, polish on")
      << "apple available, polish on" << "On-device" << here << "AI processing" << "Not saved" << inMemory
      << "On-device" << Tone::green << onDeviceApple << appleText << "Apple Intelligence \u00B7 this computer";
  QTest::newRow("apple as on Linux: never configured")
      << "apple as on Linux, polish on" << "Local first" << here << "AI processing" << "Not saved" << inMemory << "Off"
      << Tone::neutral << noAppleHere << appleOnLinux << "";
  QTest::newRow("openai remote") << "openai, polish on, no provider audio" << "Local + API key" << here
                                 << "Leaves this computer" << "Not saved" << inMemory << "Only when enabled"
                                 << Tone::green << onlyText << keyring << "OpenAI \u00B7 api.openai.com";
  QTest::newRow("groq with provider audio")
      << "groq, provider audio" << "Local + provider audio" << "On this computer and provider"
      << "Leaves this computer" << "Temporary"
      << "A temporary audio file is written, sent to Groq, then deleted." << "Audio + text" << Tone::green
      << "Audio goes to Groq for transcription; text for AI features." << keyring << "Groq \u00B7 api.groq.com";
  QTest::newRow("custom local endpoint with provider audio")
      << "custom local, provider audio" << "Local + provider audio" << "On this computer and provider"
      << "AI processing" << "Temporary" << "A temporary audio file is written, sent to Custom, then deleted."
      << "Audio + text" << Tone::green << "Audio goes to Custom for transcription; text for AI features." << keyring
      << "Custom \u00B7 localhost";
  QTest::newRow("ollama on this computer") << "ollama, edit on" << "On-device" << here << "AI processing"
                                           << "Not saved" << inMemory << "On-device" << Tone::green << onlyText
                                           << keyring << "Ollama \u00B7 127.0.0.1";
  QTest::newRow("remote provider without its key")
      << "openai without its key" << "Local first" << here << "Leaves this computer" << "Not saved" << inMemory
      << "Off" << Tone::neutral << onlyText << keyring << "";
}

void TestPrivacyPane::states() {
  QFETCH(QString, state);
  QFETCH(QString, header);
  QFETCH(QString, first);
  QFETCH(QString, second);
  QFETCH(QString, audioPill);
  QFETCH(QString, audio);
  QFETCH(QString, aiPill);
  QFETCH(Tone, aiTone);
  QFETCH(QString, request);
  QFETCH(QString, provider);
  QFETCH(QString, providerPill);

  Pane p;
  configure(p.fixture, state);
  PrivacyPane& pane = *p.show();
  QCOMPARE(pane.headerPill()->text(), header);
  QCOMPARE(pane.headerPill()->tone(), Tone::accent);
  QCOMPARE(pane.firstGroup()->caption()->text(), first);
  QCOMPARE(pane.secondGroup()->caption()->text(), second);
  QCOMPARE(pane.audioPill()->text(), audioPill);
  QCOMPARE(pane.audioPill()->tone(), Tone::neutral);
  QCOMPARE(pane.audioRow()->subtitle()->text(), audio);
  QCOMPARE(pane.aiPill()->text(), aiPill);
  QCOMPARE(pane.aiPill()->tone(), aiTone);
  QCOMPARE(pane.requestRow()->subtitle()->text(), request);
  QCOMPARE(pane.providerRow()->subtitle()->text(), provider);
  QCOMPARE(pane.providerPill()->isVisibleTo(&pane), !providerPill.isEmpty());
  if (!providerPill.isEmpty()) QCOMPARE(pane.providerPill()->text(), providerPill);
  QCOMPARE(pane.providerPill()->tone(), Tone::neutral);
  QVERIFY(pane.manageButton()->isVisibleTo(&pane));
}

void TestPrivacyPane::followsChangesMadeElsewhere() {
  Pane p;
  PrivacyPane& pane = *p.show();
  QCOMPARE(pane.headerPill()->text(), QStringLiteral("Local first"));
  // The AI pane chooses Groq and saves its key: the pane rewords itself.
  p.model().selectAIProvider(AIProvider::groq);
  QVERIFY(p.model().saveAIKey(QStringLiteral("gsk-test")));
  QCOMPARE(pane.headerPill()->text(), QStringLiteral("Local + provider audio"));
  QCOMPARE(pane.providerPill()->text(), QStringLiteral("Groq \u00B7 api.groq.com"));
  QVERIFY(pane.providerPill()->isVisibleTo(&pane));
  // A new endpoint shows its host.
  p.model().setAIEndpoint(QStringLiteral("https://llm.example.org:8443/v1"));
  QCOMPARE(pane.providerPill()->text(), QStringLiteral("Groq \u00B7 llm.example.org"));
  // Provider audio off: the audio stays here.
  p.model().setAITranscriptionEnabled(false);
  QCOMPARE(pane.audioPill()->text(), QStringLiteral("Not saved"));
  QCOMPARE(pane.headerPill()->text(), QStringLiteral("Local first"));
  // The key removed: no provider pill.
  p.fixture.secrets->items.clear();
  p.model().refreshAIKeyState();
  QVERIFY(!pane.providerPill()->isVisibleTo(&pane));
}

void TestPrivacyPane::providerNames() {
  const QStringList expected{"Apple Intelligence", "OpenAI", "Groq", "Ollama", "Custom"};
  QStringList names;
  for (AIProvider provider : allAIProviders) names << PrivacyPane::providerName(provider);
  QCOMPARE(names, expected);
}

void TestPrivacyPane::fixedTexts() {
  Pane p;
  PrivacyPane& pane = *p.show();
  QStringList shown;
  for (QLabel* label : pane.findChildren<QLabel*>()) {
    shown << label->text();
    QCOMPARE(label->textFormat(), Qt::PlainText);
  }
  for (const QString& text :
       {QStringLiteral("Privacy"), QStringLiteral("What is stored locally, and what leaves your computer."),
        QStringLiteral("Dictation history"), QStringLiteral("The text of each finished dictation, kept for recovery."),
        QStringLiteral("Review cleanup"),
        QStringLiteral("Appends raw and cleaned text to a file so you can compare them."),
        QStringLiteral("Capture file"), QStringLiteral("No capture file yet."), QStringLiteral("Audio recordings"),
        QStringLiteral("AI requests"), QStringLiteral("Provider"), QStringLiteral("Analytics and accounts"),
        QStringLiteral("No account, no telemetry, no third-party SDKs."),
        QStringLiteral("Uninstalling keeps local data in your home folder. The keyring item is removed from the AI "
                       "screen.")})
    QVERIFY2(shown.contains(text), qPrintable(text));
  QStringList pills;
  for (SettingsStatusPill* pill : pane.findChildren<SettingsStatusPill*>()) pills << pill->text();
  QVERIFY(pills.contains(QStringLiteral("None")));
  QCOMPARE(pane.revealButton()->text(), QStringLiteral("Reveal"));
  QCOMPARE(pane.deleteButton()->text(), QStringLiteral("Delete"));
  QCOMPARE(pane.manageButton()->text(), QStringLiteral("Manage"));
}

void TestPrivacyPane::captureButtonsFollowTheFile() {
  Pane p;
  PrivacyPane& pane = *p.show();
  QVERIFY(!pane.revealButton()->isEnabled());
  QVERIFY(!pane.deleteButton()->isEnabled());

  // Capturing on, no dictation yet: still nothing to show.
  auto* review = pane.findChildren<SettingsToggle*>().value(1);
  QVERIFY(review);
  QTest::mouseClick(review, Qt::LeftButton);
  QVERIFY(p.model().captureDictations());
  QVERIFY(!pane.revealButton()->isEnabled());

  p.model().captureDictation(QStringLiteral("um hello"), QStringLiteral("Hello."), QStringLiteral("dictation"));
  QVERIFY(QFile::exists(p.model().captureFileURL()));
  QVERIFY(pane.revealButton()->isEnabled());
  QVERIFY(pane.deleteButton()->isEnabled());
  QCOMPARE(pane.captureRow()->subtitle()->text(), QStringLiteral("1 dictation \u00B7 1 KB"));

  QTest::mouseClick(pane.revealButton(), Qt::LeftButton);
  QCOMPARE(p.fixture.workspace->revealedFiles, QStringList{p.model().captureFileURL()});

  // Delete asks nothing.
  QTest::mouseClick(pane.deleteButton(), Qt::LeftButton);
  QVERIFY(!QFile::exists(p.model().captureFileURL()));
  QVERIFY(!pane.revealButton()->isEnabled());
  QVERIFY(!pane.deleteButton()->isEnabled());
  QCOMPARE(pane.captureRow()->subtitle()->text(), QStringLiteral("No capture file yet."));
}

void TestPrivacyPane::captureButtonsAreReadAgainOnShow() {
  Pane p;
  PrivacyPane& pane = *p.show();
  QVERIFY(!pane.revealButton()->isEnabled());
  p.host.window.hide();
  // The file appears with no status change the pane could hear.
  QVERIFY(QDir().mkpath(QFileInfo(p.model().captureFileURL()).absolutePath()));
  QFile file(p.model().captureFileURL());
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("{}\n");
  file.close();
  QVERIFY(!pane.revealButton()->isEnabled());
  p.host.window.show();
  QVERIFY(pane.revealButton()->isEnabled());
  QVERIFY(pane.deleteButton()->isEnabled());
}

void TestPrivacyPane::switchesSaveOnce_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QByteArray>("property");
  QTest::newRow("Dictation history") << 0 << QByteArray("historyEnabled");
  QTest::newRow("Review cleanup") << 1 << QByteArray("captureDictations");
}

void TestPrivacyPane::switchesSaveOnce() {
  QFETCH(int, index);
  QFETCH(QByteArray, property);
  Pane p;
  PrivacyPane& pane = *p.show();
  const bool before = p.model().property(property.constData()).toBool();
  const int saves = p.fixture.defaults->saves;
  QTest::mouseClick(pane.findChildren<SettingsToggle*>().value(index), Qt::LeftButton);
  QCOMPARE(p.model().property(property.constData()).toBool(), !before);
  QCOMPARE(p.fixture.defaults->saves, saves + 1);
}

void TestPrivacyPane::manageOpensTheAIPane() {
  Pane p;
  PrivacyPane& pane = *p.show();
  QTest::mouseClick(pane.manageButton(), Qt::LeftButton);
  QCOMPARE(p.navigations, QList<SettingsPane>{SettingsPane::ai});
}

void TestPrivacyPane::screenshots() {
  for (const bool dark : {false, true}) {
    {
      Pane p(dark);
      p.show();
      QVERIFY(p.host.screenshot(QStringLiteral("privacy-local-") + SettingsPaneHost::scheme(dark)));
    }
    {
      Pane p(dark);
      configure(p.fixture, "openai, polish on, no provider audio");
      p.model().setCaptureDictations(true);
      p.model().captureDictation(QStringLiteral("um hello"), QStringLiteral("Hello."), QStringLiteral("dictation"));
      p.show();
      QVERIFY(p.host.screenshot(QStringLiteral("privacy-remote-capture-") + SettingsPaneHost::scheme(dark)));
    }
    {
      Pane p(dark);
      configure(p.fixture, "groq, provider audio");
      p.show();
      QVERIFY(p.host.screenshot(QStringLiteral("privacy-provider-audio-") + SettingsPaneHost::scheme(dark)));
    }
    {
      Pane p(dark);
      configure(p.fixture, "apple as on Linux, polish on");
      p.show();
      QVERIFY(p.host.screenshot(QStringLiteral("privacy-apple-") + SettingsPaneHost::scheme(dark)));
    }
  }
}

QTEST_MAIN(TestPrivacyPane)
#include "tst_privacypane.moc"
