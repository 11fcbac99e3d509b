// The AI pane over a real model on the fakes: its status texts, provider choice, key
// actions, the connection test (on-device fake and a loopback server) and what it saves.
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "core/pipeline/AIKeychain.h"
#include "support/ModelFixture.h"
#include "support/RecordingHttpServer.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsControls.h"
#include "ui/kit/SettingsTheme.h"
#include "ui/settings/AIPane.h"

Q_DECLARE_METATYPE(AIProvider)
Q_DECLARE_METATYPE(SettingsStatusPill::Tone)

namespace {

using Tone = SettingsStatusPill::Tone;
const QString service = QString::fromUtf16(AIKeychain::service);
constexpr int answerTimeout = 30'000;

QByteArray chatAnswer(const QByteArray& content) {
  return "{\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\",\"content\":\"" + content + "\"}}]}";
}

QPalette schemePalette(bool dark) {
  QPalette palette;
  palette.setColor(QPalette::Window, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf5, 0xf5, 0xf5));
  palette.setColor(QPalette::WindowText, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
  palette.setColor(QPalette::Text, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
  palette.setColor(QPalette::Button, dark ? QColor(0x33, 0x33, 0x33) : QColor(0xfb, 0xfb, 0xfb));
  palette.setColor(QPalette::ButtonText, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
  const QColor disabled = dark ? QColor(0x80, 0x80, 0x80) : QColor(0xa0, 0xa0, 0xa0);
  for (const auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
    palette.setColor(QPalette::Disabled, role, disabled);
  return palette;
}

// The pane in a window as wide as the shell's content column.
struct Host {
  explicit Host(AppModel& model) : window(std::make_unique<QWidget>()) {
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    pane = new AIPane(model, window.get());
    layout->addWidget(pane);
    window->setFixedWidth(669);
    window->show();
    window->activateWindow();
  }
  bool ready() const { return QTest::qWaitForWindowActive(window.get()); }

  template <typename T = QWidget>
  T* child(const char* name) const {
    T* widget = pane->findChild<T*>(QString::fromLatin1(name));
    if (!widget) qFatal("no child %s", name);
    return widget;
  }
  SettingsField* field(const char* name) const { return child<SettingsField>(name); }
  QPushButton* button(const char* name) const { return child<QPushButton>(name); }
  QString text(const char* name) const { return child<QLabel>(name)->text(); }
  bool shown(const char* name) const { return child(name)->isVisible(); }
  SettingsStatusPill* headerPill() const { return pane->findChild<SettingsPaneHeader*>()->pill(); }
  // Chooses the provider in the menu as a person would; false when the menu does not offer it.
  bool choose(AIProvider provider) const {
    auto* menu = child<SettingsMenu>("providerMenu");
    const QList<AIProvider> offered = offeredProviders();
    const qsizetype index = offered.indexOf(provider);
    if (index < 0) return false;
    Q_EMIT menu->activated(int(index));
    return true;
  }
  QList<AIProvider> offeredProviders() const {
    QList<AIProvider> offered;
    for (const auto& [value, label] : child<SettingsMenu>("providerMenu")->options())
      offered << value.value<AIProvider>();
    return offered;
  }
  // Every text a person can read in the pane: labels, tool tips and the fields' own texts.
  QStringList readableTexts() const {
    QStringList texts;
    for (const QLabel* label : pane->findChildren<QLabel*>()) texts << label->text();
    for (const QWidget* widget : pane->findChildren<QWidget*>()) texts << widget->toolTip() << widget->accessibleName();
    for (const SettingsField* field : pane->findChildren<SettingsField*>()) {
      if (field->objectName() != QStringLiteral("keyField")) texts << field->text();
      texts << field->placeholderText();
    }
    return texts;
  }

  std::unique_ptr<QWidget> window;
  AIPane* pane = nullptr;
};

// Whether any stored preference holds the text.
bool preferencesContain(const MemoryUserDefaults& defaults, const QString& secret) {
  for (const QString& key : defaults.keys()) {
    if (defaults.stringValue(key).value_or(QString()).contains(secret)) return true;
    if (defaults.dataValue(key).value_or(QByteArray()).contains(secret.toUtf8())) return true;
    if (defaults.stringListValue(key).value_or(QStringList()).join(u'\n').contains(secret)) return true;
    const auto map = defaults.stringMapValue(key);
    if (map) {
      for (auto it = map->cbegin(); it != map->cend(); ++it) {
        if (it.key().contains(secret) || it.value().contains(secret)) return true;
      }
    }
  }
  return false;
}

}  // namespace

class TestAIPane : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { f_ = std::make_unique<ModelFixture>(); }
  void cleanup() { f_.reset(); }

  void statusPill_data();
  void statusPill();
  void keyStatus_data();
  void keyStatus();
  void applyPerProvider_data();
  void applyPerProvider();
  void providerSwitchEmptiesTheDraft();
  void appleIsOfferedOnlyWhileStored_data();
  void appleIsOfferedOnlyWhileStored();
  void saveKey_data();
  void saveKey();
  void removeKey_data();
  void removeKey();
  void showKeyKeepsTheDraft();
  void testConnection_data();
  void testConnection();
  void lateAnswerOnlyEndsTesting_data();
  void lateAnswerOnlyEndsTesting();
  void answerAfterThePaneIsGone();
  void featureAndTranscriptionRows();
  void privacyNote_data();
  void privacyNote();
  void saves_data();
  void saves();
  void screenshots();

 private:
  AppModel& build(AIProvider provider) {
    f_->defaults->setString("aiProvider", toRaw(provider));
    return f_->build();
  }
  void storeKey(AIProvider provider, const QByteArray& key) {
    f_->secrets->put(service, AIKeychain::account(provider), key);
  }
  // A custom provider on the loopback server: configured without a key.
  AppModel& buildLocal(const RecordingServer& server) {
    AppModel& m = build(AIProvider::custom);
    m.setAIEndpoint(server.base() + "/v1");
    m.setAIModel("test-model");
    return m;
  }

  std::unique_ptr<ModelFixture> f_;
};

// ---- Header pill

void TestAIPane::statusPill_data() {
  QTest::addColumn<AIProvider>("provider");
  QTest::addColumn<bool>("onDevice");
  QTest::addColumn<QByteArray>("key");
  QTest::addColumn<QString>("endpoint");
  QTest::addColumn<bool>("polish");
  QTest::addColumn<bool>("transcription");
  QTest::addColumn<QString>("text");
  QTest::addColumn<Tone>("tone");
  QTest::addColumn<QString>("blockPill");
  const QString remote = QStringLiteral("https://api.openai.com/v1");
  QTest::newRow("apple, no on-device model") << AIProvider::apple << false << QByteArray() << remote << true << false << "Unavailable" << Tone::amber << "Unavailable";
  QTest::newRow("apple, available, no feature") << AIProvider::apple << true << QByteArray() << remote << false << false << "Ready" << Tone::accent << "Available";
  QTest::newRow("apple, available, polish on") << AIProvider::apple << true << QByteArray() << remote << true << false << "Connected" << Tone::green << "Available";
  QTest::newRow("openAI without key") << AIProvider::openAI << true << QByteArray() << remote << true << true << "Off" << Tone::neutral << "";
  QTest::newRow("openAI with key, nothing on") << AIProvider::openAI << false << QByteArray("sk") << remote << false << false << "Ready" << Tone::accent << "";
  QTest::newRow("openAI, provider transcription") << AIProvider::openAI << false << QByteArray("sk") << remote << false << true << "Connected" << Tone::green << "";
  QTest::newRow("ollama local, transcription is not its") << AIProvider::ollama << false << QByteArray() << "http://127.0.0.1:11434/v1" << false << true << "Ready" << Tone::accent << "";
  QTest::newRow("custom .local, polish") << AIProvider::custom << false << QByteArray() << "http://gpu.local:8080/v1" << true << false << "Connected" << Tone::green << "";
  QTest::newRow("custom remote without key") << AIProvider::custom << false << QByteArray() << "https://llm.example.com/v1" << true << false << "Off" << Tone::neutral << "";
}

// The pill follows changes made while the pane is shown.
void TestAIPane::statusPill() {
  QFETCH(AIProvider, provider);
  QFETCH(bool, onDevice);
  QFETCH(QByteArray, key);
  QFETCH(QString, endpoint);
  QFETCH(bool, polish);
  QFETCH(bool, transcription);
  QFETCH(QString, text);
  QFETCH(Tone, tone);
  QFETCH(QString, blockPill);
  f_->languageModel->state =
      onDevice ? LanguageModel::Availability::available : LanguageModel::Availability::deviceNotEligible;
  AppModel& m = build(provider);
  m.setAITranscriptionEnabled(false);
  Host host(m);
  if (!key.isEmpty()) {
    storeKey(provider, key);
    m.refreshAIKeyState();
  }
  if (provider != AIProvider::apple) {
    m.setAIEndpoint(endpoint);
    if (m.aiModel().isEmpty()) m.setAIModel("model");
  }
  m.setAIPolishEnabled(polish);
  m.setAITranscriptionEnabled(transcription);
  QCOMPARE(host.pane->aiStatusPill(), (AIPane::Pill{text, tone}));
  QCOMPARE(host.headerPill()->text(), text);
  QCOMPARE(host.headerPill()->tone(), tone);
  QCOMPARE(host.shown("applePill"), provider == AIProvider::apple);
  if (provider == AIProvider::apple) {
    auto* pill = host.child<SettingsStatusPill>("applePill");
    QCOMPARE(pill->text(), blockPill);
    QCOMPARE(pill->tone(), onDevice ? Tone::green : Tone::amber);
    QCOMPARE(host.text("appleAvailability"), AIService::appleIntelligenceAvailabilityDescription(*f_->languageModel));
    QVERIFY(!host.shown("endpointField"));
    QVERIFY(!host.shown("keyField"));
  }
}

// ---- Key status

void TestAIPane::keyStatus_data() {
  QTest::addColumn<AIProvider>("provider");
  QTest::addColumn<QString>("endpoint");
  QTest::addColumn<QByteArray>("key");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("placeholder");
  QTest::addColumn<bool>("removeShown");
  QTest::newRow("stored key") << AIProvider::groq << "https://api.groq.com/openai/v1" << QByteArray("gsk") << "Saved in the keyring" << "Saved — enter a new key to replace it" << true;
  QTest::newRow("stored key, local endpoint") << AIProvider::custom << "http://localhost:8080/v1" << QByteArray("k") << "Saved in the keyring" << "Saved — enter a new key to replace it" << true;
  QTest::newRow("loopback, no key") << AIProvider::ollama << "http://127.0.0.1:11434/v1" << QByteArray() << "No key needed for a local endpoint" << "Paste your key" << false;
  QTest::newRow("IPv6 loopback, no key") << AIProvider::custom << "http://[::1]:9000/v1" << QByteArray() << "No key needed for a local endpoint" << "Paste your key" << false;
  QTest::newRow(".local host, no key") << AIProvider::custom << " http://box.local/v1 " << QByteArray() << "No key needed for a local endpoint" << "Paste your key" << false;
  QTest::newRow("remote, no key") << AIProvider::openAI << "https://api.openai.com/v1" << QByteArray() << "No key saved" << "Paste your key" << false;
  QTest::newRow("empty stored key") << AIProvider::openAI << "https://api.openai.com/v1" << QByteArray("") << "No key saved" << "Paste your key" << false;
}

void TestAIPane::keyStatus() {
  QFETCH(AIProvider, provider);
  QFETCH(QString, endpoint);
  QFETCH(QByteArray, key);
  QFETCH(QString, status);
  QFETCH(QString, placeholder);
  QFETCH(bool, removeShown);
  if (!key.isNull()) storeKey(provider, key);
  AppModel& m = build(provider);
  m.setAIEndpoint(endpoint);
  Host host(m);
  QCOMPARE(host.text("keyStatus"), status);
  QCOMPARE(host.field("keyField")->placeholderText(), placeholder);
  QCOMPARE(host.shown("removeKeyButton"), removeShown);
  // Opening the pane with a stored key says so as its key message.
  QCOMPARE(host.pane->keyMessage(), removeShown ? QStringLiteral("Saved in the keyring") : QString());
  QVERIFY(host.field("keyField")->text().isEmpty());
  QVERIFY(host.field("keyField")->isSecure());
}

// ---- Provider choice

void TestAIPane::applyPerProvider_data() {
  QTest::addColumn<AIProvider>("from");
  QTest::addColumn<AIProvider>("chosen");
  QTest::addColumn<QString>("endpoint");
  QTest::addColumn<QString>("model");
  QTest::addColumn<QString>("transcriptionPlaceholder");
  QTest::addColumn<bool>("focused");
  QTest::addColumn<int>("saves");
  QTest::newRow("openAI") << AIProvider::apple << AIProvider::openAI << "https://api.openai.com/v1" << "gpt-4.1-mini" << "whisper-1" << false << 1;
  QTest::newRow("groq") << AIProvider::apple << AIProvider::groq << "https://api.groq.com/openai/v1" << "openai/gpt-oss-120b" << "whisper-large-v3-turbo" << false << 1;
  QTest::newRow("ollama") << AIProvider::apple << AIProvider::ollama << "http://127.0.0.1:11434/v1" << "llama3.2" << "whisper-1" << false << 1;
  QTest::newRow("custom focuses Endpoint") << AIProvider::apple << AIProvider::custom << "" << "" << "whisper-1" << true << 1;
  QTest::newRow("custom from openAI") << AIProvider::openAI << AIProvider::custom << "" << "" << "whisper-1" << true << 1;
  QTest::newRow("the current one: nothing") << AIProvider::groq << AIProvider::groq << "https://api.groq.com/openai/v1" << "openai/gpt-oss-120b" << "whisper-large-v3-turbo" << false << 0;
}

void TestAIPane::applyPerProvider() {
  QFETCH(AIProvider, from);
  QFETCH(AIProvider, chosen);
  QFETCH(QString, endpoint);
  QFETCH(QString, model);
  QFETCH(QString, transcriptionPlaceholder);
  QFETCH(bool, focused);
  QFETCH(int, saves);
  AppModel& m = f_->build();
  m.selectAIProvider(from);
  Host host(m);
  QVERIFY(host.ready());
  host.child<SettingsMenu>("providerMenu")->setFocus();
  const int before = f_->defaults->saves;
  QVERIFY(host.choose(chosen));
  QCOMPARE(m.aiProvider(), chosen);
  QCOMPARE(m.aiEndpoint(), endpoint);
  QCOMPARE(m.aiModel(), model);
  QCOMPARE(f_->defaults->saves - before, saves);
  QCOMPARE(host.child<SettingsMenu>("providerMenu")->currentText(), AIPane::providerName(chosen));
  QCOMPARE(host.pane->endpointFocused(), focused);
  QCOMPARE(host.field("endpointField")->hasFocus(), focused);
  const bool apple = chosen == AIProvider::apple;
  QCOMPARE(host.shown("appleAvailability"), apple);
  QCOMPARE(host.shown("endpointField"), !apple);
  QCOMPARE(host.shown("modelField"), !apple);
  QCOMPARE(host.shown("keyField"), !apple);
  if (!apple) {
    QCOMPARE(host.field("endpointField")->text(), endpoint);
    QCOMPARE(host.field("modelField")->text(), model);
  }
  QCOMPARE(host.field("transcriptionModelField")->placeholderText(), transcriptionPlaceholder);
}

// A key typed for one provider is never saved under the next one.
void TestAIPane::providerSwitchEmptiesTheDraft() {
  AppModel& m = build(AIProvider::openAI);
  Host host(m);
  QTest::keyClicks(host.field("keyField"), "sk-for-openai");
  QCOMPARE(host.pane->keyDraft(), QStringLiteral("sk-for-openai"));
  QVERIFY(host.button("saveKeyButton")->isEnabled());
  QVERIFY(host.choose(AIProvider::groq));
  QCOMPARE(host.pane->keyDraft(), QString());
  QCOMPARE(host.field("keyField")->text(), QString());
  QVERIFY(!host.button("saveKeyButton")->isEnabled());
  QTest::mouseClick(host.button("saveKeyButton"), Qt::LeftButton);
  QCOMPARE(f_->secrets->saves, 0);

  // A switch made elsewhere empties it too.
  QTest::keyClicks(host.field("keyField"), "gsk-typed");
  m.selectAIProvider(AIProvider::custom);
  QCOMPARE(host.field("keyField")->text(), QString());
  QVERIFY(f_->secrets->items.isEmpty());
}

// ---- Save and Remove

void TestAIPane::saveKey_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("keyringFails");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("stored");
  QTest::newRow("saved, trimmed") << "  sk-live-1 \n" << false << true << "Saved in the keyring" << "sk-live-1";
  QTest::newRow("blanks only: Save disabled") << " \t " << false << false << "No key saved" << QString();
  QTest::newRow("keyring refuses") << "sk-live-1" << true << true << "Couldn’t save that key" << QString();
}

void TestAIPane::saveKey() {
  QFETCH(QString, typed);
  QFETCH(bool, keyringFails);
  QFETCH(bool, enabled);
  QFETCH(QString, status);
  QFETCH(QString, stored);
  f_->secrets->failSaves = keyringFails;
  AppModel& m = build(AIProvider::openAI);
  Host host(m);
  host.pane->setKeyDraft(typed);
  QCOMPARE(host.button("saveKeyButton")->isEnabled(), enabled);
  QTest::mouseClick(host.button("saveKeyButton"), Qt::LeftButton);
  QCOMPARE(host.text("keyStatus"), status);
  const auto item = f_->secrets->item(service, "api-key.openAI");
  QCOMPARE(item.has_value(), !stored.isNull());
  if (item) QCOMPARE(QString::fromUtf8(*item), stored);
  const bool saved = !stored.isNull();
  // A saved key leaves the draft; a refused one stays to be tried again.
  QCOMPARE(host.field("keyField")->text(), saved ? QString() : typed);
  QCOMPARE(host.shown("removeKeyButton"), saved);
  QCOMPARE(host.field("keyField")->placeholderText(),
           saved ? QStringLiteral("Saved — enter a new key to replace it") : QStringLiteral("Paste your key"));
  // The key is in the keyring only: no label, tip or preference shows it.
  const QString secret = QStringLiteral("sk-live-1");
  for (const QString& text : host.readableTexts()) QVERIFY2(!text.contains(secret), qPrintable(text));
  QVERIFY(!preferencesContain(*f_->defaults, secret));
}

void TestAIPane::removeKey_data() {
  QTest::addColumn<bool>("keyringFails");
  QTest::addColumn<QString>("status");
  QTest::addColumn<bool>("keyStays");
  QTest::newRow("removed") << false << "Key removed" << false;
  QTest::newRow("keyring refuses") << true << "Couldn’t remove the key" << true;
}

void TestAIPane::removeKey() {
  QFETCH(bool, keyringFails);
  QFETCH(QString, status);
  QFETCH(bool, keyStays);
  storeKey(AIProvider::groq, "gsk-1");
  storeKey(AIProvider::openAI, "sk-other");
  AppModel& m = build(AIProvider::groq);
  Host host(m);
  QVERIFY(host.shown("removeKeyButton"));
  host.pane->setKeyDraft("half-typed");
  f_->secrets->failRemoves = keyringFails;
  QTest::mouseClick(host.button("removeKeyButton"), Qt::LeftButton);
  QCOMPARE(host.text("keyStatus"), status);
  QCOMPARE(f_->secrets->item(service, "api-key.groq").has_value(), keyStays);
  QCOMPARE(m.aiKeyConfigured(), keyStays);
  QCOMPARE(host.shown("removeKeyButton"), keyStays);
  QCOMPARE(host.field("keyField")->placeholderText(),
           keyStays ? QStringLiteral("Saved — enter a new key to replace it") : QStringLiteral("Paste your key"));
  QCOMPARE(host.pane->keyDraft(), QString());
  // Only the provider's own key is touched.
  QCOMPARE(f_->secrets->item(service, "api-key.openAI"), std::optional(QByteArray("sk-other")));
}

void TestAIPane::showKeyKeepsTheDraft() {
  AppModel& m = build(AIProvider::openAI);
  Host host(m);
  auto* eye = host.child<QAbstractButton>("showKeyButton");
  QTest::keyClicks(host.field("keyField"), "sk-abc");
  QCOMPARE(eye->toolTip(), QStringLiteral("Show API key"));
  QTest::mouseClick(eye, Qt::LeftButton);
  QVERIFY(host.pane->showKey());
  QVERIFY(!host.field("keyField")->isSecure());
  QCOMPARE(eye->toolTip(), QStringLiteral("Hide API key"));
  QCOMPARE(host.field("keyField")->text(), QStringLiteral("sk-abc"));
  QTest::mouseClick(eye, Qt::LeftButton);
  QVERIFY(host.field("keyField")->isSecure());
  QCOMPARE(host.pane->keyDraft(), QStringLiteral("sk-abc"));
  // Return commits nothing.
  QTest::keyClick(host.field("keyField"), Qt::Key_Return);
  QCOMPARE(f_->secrets->saves, 0);
}

// ---- Connection test

void TestAIPane::testConnection_data() {
  QTest::addColumn<AIProvider>("provider");
  QTest::addColumn<bool>("onDevice");
  QTest::addColumn<int>("status");  // of the loopback server's answer; 0: no server
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("during");
  QTest::addColumn<QString>("outcome");
  QTest::newRow("apple unavailable: no test") << AIProvider::apple << false << 0 << QByteArray() << false << "Not available on this computer" << "" << "";
  QTest::newRow("apple on-device") << AIProvider::apple << true << 0 << QByteArray() << true << "Not available on this computer" << "Reaching Apple Intelligence…" << "Connected to Apple Intelligence: OK";
  QTest::newRow("remote without key: no test") << AIProvider::openAI << false << 0 << QByteArray() << false << "Requests go straight to api.openai.com" << "" << "";
  QTest::newRow("loopback OK") << AIProvider::custom << false << 200 << chatAnswer("OK") << true << "Requests go straight to 127.0.0.1" << "Reaching 127.0.0.1…" << "Connected to test-model: OK";
  QTest::newRow("refused, shown as typed") << AIProvider::custom << false << 401 << QByteArray("{\"error\":{\"message\":\"<b>x</b><img src=a>\"}}") << true << "Requests go straight to 127.0.0.1" << "Reaching 127.0.0.1…" << AIService::ServiceError::http(401, "<b>x</b><img src=a>").errorDescription();
}

void TestAIPane::testConnection() {
  QFETCH(AIProvider, provider);
  QFETCH(bool, onDevice);
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(bool, enabled);
  QFETCH(QString, before);
  QFETCH(QString, during);
  QFETCH(QString, outcome);
  RecordingServer server;
  QVERIFY(server.listen());
  f_->languageModel->state =
      onDevice ? LanguageModel::Availability::available : LanguageModel::Availability::deviceNotEligible;
  f_->languageModel->answer = QStringLiteral("OK");
  AppModel& m = status ? buildLocal(server) : build(provider);
  if (status) server.script.append({status, body});
  Host host(m);
  QPushButton* test = host.button("testButton");
  QCOMPARE(test->isEnabled(), enabled);
  QCOMPARE(host.text("testSubtitle"), before);
  QVERIFY(!host.shown("testSpinner"));
  if (!enabled) return;

  QTest::mouseClick(test, Qt::LeftButton);
  if (status) {
    // The answer can only come once the loop runs again: this is the state while it runs.
    QVERIFY(host.pane->isTesting());
    QCOMPARE(host.text("testSubtitle"), during);
    QVERIFY(host.shown("testSpinner"));
    QCOMPARE(test->text(), QStringLiteral("Testing…"));
    QVERIFY(!test->isEnabled());
    host.pane->testConnection();  // a second test while one runs is ignored
  }
  QTRY_VERIFY_WITH_TIMEOUT(!host.pane->isTesting(), answerTimeout);
  QCOMPARE(host.text("testSubtitle"), outcome);
  QCOMPARE(host.child<QLabel>("testSubtitle")->textFormat(), Qt::PlainText);
  QVERIFY(!host.shown("testSpinner"));
  QCOMPARE(test->text(), QStringLiteral("Test"));
  QVERIFY(test->isEnabled());
  QCOMPARE(server.requests.size(), status ? 1 : 0);

  // Editing the model afterwards brings back where the requests go.
  if (provider != AIProvider::apple) {
    QTest::keyClick(host.field("modelField"), Qt::Key_2);
    QCOMPARE(host.text("testSubtitle"), before);
  }
}

// An answer started before a change describes a setup that is gone: it only ends the test.
void TestAIPane::lateAnswerOnlyEndsTesting_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<bool>("shown");
  QTest::newRow("nothing changed") << "none" << true;
  QTest::newRow("provider") << "provider" << false;
  QTest::newRow("endpoint typed") << "endpoint" << false;
  QTest::newRow("model set elsewhere") << "model" << false;
  QTest::newRow("key saved") << "save" << false;
  QTest::newRow("key replaced") << "replace" << false;
  QTest::newRow("key removed") << "remove" << false;
  QTest::newRow("changed and back") << "back" << false;
}

void TestAIPane::lateAnswerOnlyEndsTesting() {
  QFETCH(QString, change);
  QFETCH(bool, shown);
  RecordingServer server;
  QVERIFY(server.listen());
  if (change == "replace" || change == "remove") storeKey(AIProvider::custom, "sk-old");
  AppModel& m = buildLocal(server);
  server.script.append({200, chatAnswer("OK")});
  Host host(m);
  QTest::mouseClick(host.button("testButton"), Qt::LeftButton);
  QVERIFY(host.pane->isTesting());
  if (change == "provider") {
    QVERIFY(host.choose(AIProvider::ollama));
  } else if (change == "endpoint") {
    QTest::keyClick(host.field("endpointField"), Qt::Key_Slash);
  } else if (change == "model") {
    m.setAIModel("other-model");
  } else if (change == "save" || change == "replace") {
    host.pane->setKeyDraft("sk-new");
    QTest::mouseClick(host.button("saveKeyButton"), Qt::LeftButton);
  } else if (change == "remove") {
    QTest::mouseClick(host.button("removeKeyButton"), Qt::LeftButton);
  } else if (change == "back") {
    const QString endpoint = m.aiEndpoint();
    m.setAIEndpoint(endpoint + "x");
    m.setAIEndpoint(endpoint);
  }
  QTRY_VERIFY_WITH_TIMEOUT(!host.pane->isTesting(), answerTimeout);
  QCOMPARE(server.requests.size(), 1);
  QCOMPARE(host.pane->testMessage(), shown ? QStringLiteral("Connected to test-model: OK") : QString());
  QCOMPARE(host.text("testSubtitle").startsWith("Connected to"), shown);
  QCOMPARE(host.button("testButton")->text(), QStringLiteral("Test"));
}

// Leaving the pane mid-test: the answer arrives for a pane that is gone and touches nothing
// of it (run under AddressSanitizer to see a write to freed memory).
void TestAIPane::answerAfterThePaneIsGone() {
  RecordingServer server;
  QVERIFY(server.listen());
  AppModel& m = buildLocal(server);
  server.script.append({200, chatAnswer("OK"), 20});
  QSignalSpy finished(&m.aiServices().sessions->manager(AIService::Session::chat), &QNetworkAccessManager::finished);
  {
    Host host(m);
    QTest::mouseClick(host.button("testButton"), Qt::LeftButton);
    QPointer<AIPane> pane = host.pane;
    pane->deleteLater();  // as the shell leaves a pane
    QTRY_VERIFY(!pane);
  }
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, answerTimeout);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  QCOMPARE(server.requests.size(), 1);
  // The model is untouched and tests again.
  QCOMPARE(m.aiEndpoint(), server.base() + "/v1");
}

// ---- Features and transcription

void TestAIPane::featureAndTranscriptionRows() {
  AppModel& m = build(AIProvider::groq);
  m.setAIGenerateEnabled(false);
  m.setAIGenerateTrigger("compose");
  m.setAITranscriptionEnabled(false);
  Host host(m);
  QVERIFY(!host.shown("triggerField"));
  QTest::mouseClick(host.child("aiGenerateEnabled"), Qt::LeftButton);
  QVERIFY(host.shown("triggerField"));
  QCOMPARE(host.field("triggerField")->placeholderText(), QStringLiteral("generate"));
  QCOMPARE(host.field("triggerField")->text(), QStringLiteral("compose"));
  QTest::mouseClick(host.child("aiGenerateEnabled"), Qt::LeftButton);
  QVERIFY(!host.shown("triggerField"));
  QCOMPARE(m.aiGenerateTrigger(), QStringLiteral("compose"));

  // Groq: the switch, and once on, the model field.
  auto* group = host.pane->findChildren<SettingsGroup*>().last();
  QCOMPARE(group->caption()->text(), QStringLiteral("Transcription"));
  QVERIFY(host.shown("aiTranscriptionEnabled"));
  QVERIFY(!host.shown("transcriptionModelField"));
  QVERIFY(!host.shown("ollamaText"));
  QTest::mouseClick(host.child("aiTranscriptionEnabled"), Qt::LeftButton);
  QVERIFY(host.shown("transcriptionModelField"));
  QCOMPARE(host.field("transcriptionModelField")->placeholderText(), QStringLiteral("whisper-large-v3-turbo"));
  const QStringList texts = host.readableTexts();
  QVERIFY(texts.contains(
      "Send recorded audio to Groq for the final transcript. Off uses the on-device recognizer."));

  // Ollama: only the explanation.
  QVERIFY(host.choose(AIProvider::ollama));
  QVERIFY(group->isVisible());
  QVERIFY(!host.shown("aiTranscriptionEnabled"));
  QVERIFY(!host.shown("transcriptionModelField"));
  QCOMPARE(host.text("ollamaText"),
           QStringLiteral("Ollama doesn’t expose audio transcription, so dictation stays with the on-device recognizer. "
                          "For local Whisper, choose Custom and point it at an OpenAI-compatible server."));

  // Apple (a stored choice; the menu no longer offers it): no group; another provider brings
  // it back with its stored switch.
  m.selectAIProvider(AIProvider::apple);
  QVERIFY(!group->isVisible());
  QVERIFY(host.choose(AIProvider::openAI));
  QVERIFY(group->isVisible());
  QVERIFY(host.child<SettingsToggle>("aiTranscriptionEnabled")->isOn());
  QVERIFY(host.shown("transcriptionModelField"));
}

void TestAIPane::privacyNote_data() {
  QTest::addColumn<AIProvider>("provider");
  QTest::addColumn<bool>("transcription");
  QTest::addColumn<QString>("note");
  QTest::newRow("apple") << AIProvider::apple << true << "Apple Intelligence isn’t available on this computer, so AI processes no text. Audio never leaves this computer.";
  QTest::newRow("openAI, audio sent") << AIProvider::openAI << true << "Audio is sent to OpenAI for transcription. Text is sent only when an AI feature runs.";
  QTest::newRow("openAI, switch off") << AIProvider::openAI << false << "Only text is sent to OpenAI. Audio never leaves this computer.";
  QTest::newRow("ollama") << AIProvider::ollama << true << "Only text is sent to Ollama. Audio never leaves this computer.";
}

void TestAIPane::privacyNote() {
  QFETCH(AIProvider, provider);
  QFETCH(bool, transcription);
  QFETCH(QString, note);
  storeKey(provider, "k");
  AppModel& m = build(provider);
  m.setAITranscriptionModel("whisper-1");
  Host host(m);
  // The note follows the switch while shown.
  m.setAITranscriptionEnabled(transcription);
  QCOMPARE(host.pane->privacyNote(), note);
  QVERIFY(host.readableTexts().contains(note));
}

// ---- Saves: one per user change, none for the first display.

void TestAIPane::saves_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<int>("saves");
  QTest::newRow("first display") << "" << 0;
  QTest::newRow("Polish dictation") << "aiPolishEnabled" << 1;
  QTest::newRow("Rewrite selection") << "aiEnabled" << 1;
  QTest::newRow("Generate text") << "aiGenerateEnabled" << 1;
  QTest::newRow("Provider transcription") << "aiTranscriptionEnabled" << 1;
  QTest::newRow("provider menu") << "providerMenu" << 1;
  QTest::newRow("a keystroke in Endpoint") << "endpointField" << 1;
  QTest::newRow("a keystroke in Model") << "modelField" << 1;
  QTest::newRow("a keystroke in Trigger word") << "triggerField" << 1;
  QTest::newRow("a keystroke in Transcription model") << "transcriptionModelField" << 1;
  QTest::newRow("a keystroke in the key") << "keyField" << 0;
}

void TestAIPane::saves() {
  QFETCH(QString, control);
  QFETCH(int, saves);
  AppModel& m = build(AIProvider::openAI);
  m.setAIGenerateEnabled(true);
  m.setAITranscriptionEnabled(true);
  const int before = f_->defaults->saves;
  Host host(m);
  QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
  const QByteArray name = control.toLatin1();
  if (control == "providerMenu") {
    QVERIFY(host.choose(AIProvider::groq));
  } else if (control.endsWith("Field")) {
    QTest::keyClick(host.field(name.constData()), Qt::Key_A);
  } else if (!control.isEmpty()) {
    QTest::mouseClick(host.child(name.constData()), Qt::LeftButton);
  }
  QCOMPARE(f_->defaults->saves - before, saves);
}

// ---- Apple Intelligence, which has no model on Linux

// The menu offers Apple Intelligence only while it is the stored choice; then the pane reads
// it as unavailable and offers the local provider, and once another is chosen it is gone.
void TestAIPane::appleIsOfferedOnlyWhileStored_data() {
  QTest::addColumn<QString>("stored");  // empty: no provider stored
  QTest::addColumn<bool>("appleOffered");
  QTest::newRow("nothing stored") << QString() << false;
  QTest::newRow("openAI stored") << "openAI" << false;
  QTest::newRow("apple stored") << "apple" << true;
}

void TestAIPane::appleIsOfferedOnlyWhileStored() {
  QFETCH(QString, stored);
  QFETCH(bool, appleOffered);
  if (!stored.isEmpty()) f_->defaults->setString("aiProvider", stored);
  AppModel& m = f_->build();
  Host host(m);
  QVERIFY(host.ready());
  const QList<AIProvider> others{AIProvider::openAI, AIProvider::groq, AIProvider::ollama, AIProvider::custom};
  QCOMPARE(host.offeredProviders(), appleOffered ? QList<AIProvider>{AIProvider::apple} + others : others);
  auto* menu = host.child<SettingsMenu>("providerMenu");
  QCOMPARE(menu->currentText(), AIPane::providerName(m.aiProvider()));
  const QStringList texts = host.readableTexts();
  // No text says that Apple Intelligence processes anything here.
  for (const QString& text : texts) QVERIFY2(!text.contains(QStringLiteral("processed on-device")), qPrintable(text));
  QVERIFY(!texts.contains(QStringLiteral("Runs on a Mac through the Foundation Models framework.")));
  if (!appleOffered) {
    QVERIFY(!host.shown("applePill"));
    return;
  }
  QCOMPARE(host.child<SettingsStatusPill>("applePill")->text(), QStringLiteral("Unavailable"));
  QCOMPARE(host.headerPill()->text(), QStringLiteral("Unavailable"));
  QVERIFY(texts.contains(
      QStringLiteral("Apple Intelligence runs only on a Mac. Choose Ollama to keep AI on this computer.")));
  QVERIFY(host.choose(AIProvider::ollama));
  QCOMPARE(m.aiProvider(), AIProvider::ollama);
  QCOMPARE(host.offeredProviders(), others);
  QCOMPARE(menu->currentText(), QStringLiteral("Ollama"));
  QCOMPARE(m.aiEndpoint(), QStringLiteral("http://127.0.0.1:11434/v1"));
}

// ---- Screenshots for review

void TestAIPane::screenshots() {
  const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/settings");
  QVERIFY(QDir().mkpath(dir));
  RecordingServer server;
  QVERIFY(server.listen());
  const QStringList states{"fresh", "apple", "openai-unsaved", "openai-saved", "ollama", "custom", "testing"};
  for (const bool dark : {false, true}) {
    for (const QString& state : states) {
      f_ = std::make_unique<ModelFixture>();
      const AIProvider provider = state == "apple"      ? AIProvider::apple
                                  : state == "ollama"   ? AIProvider::ollama
                                  : state == "custom"   ? AIProvider::custom
                                  : state == "testing" ? AIProvider::custom
                                                        : AIProvider::openAI;
      if (state == "openai-saved") storeKey(provider, "sk-stored");
      AppModel& m = f_->build();
      // "fresh": a profile that stores no provider, every feature off.
      if (state != "fresh") {
        m.selectAIProvider(provider);  // with the provider's own defaults, as a person gets them
        m.setAIPolishEnabled(true);
        m.setAIGenerateEnabled(state != "ollama");
      }
      if (state == "custom" || state == "testing") {
        m.setAIEndpoint(state == "testing" ? server.base() + "/v1" : QStringLiteral("https://llm.example.com/v1"));
        m.setAIModel("test-model");
      }
      Host host(m);
      host.window->setPalette(schemePalette(dark));
      QPalette background = host.window->palette();
      background.setColor(QPalette::Window, SettingsTheme::color(SettingsColor::window, dark));
      host.window->setPalette(background);
      host.window->setAutoFillBackground(true);
      if (state == "openai-unsaved") host.pane->setKeyDraft("sk-typed");
      if (state == "testing") {
        server.script.append({200, chatAnswer("OK"), 0, true});  // never answers
        host.pane->testConnection();
      }
      QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
      // As tall as the pane's content at the column's width: the shell scrolls the rest.
      host.window->setFixedHeight(host.window->layout()->totalHeightForWidth(669));
      QCoreApplication::processEvents();
      const QString file = dir + "/ai-" + state + (dark ? "-dark.png" : "-light.png");
      QVERIFY2(host.window->grab().save(file), qPrintable(file));
    }
  }
}

QTEST_MAIN(TestAIPane)
#include "tst_aipane.moc"
