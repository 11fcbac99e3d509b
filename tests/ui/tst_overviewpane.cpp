// The overview pane over a real model on the in-memory platform: its rule tables as the pane
// shows them, where each row leads, what its two controls save, and how it follows the model.
#include <QAbstractButton>
#include <QtTest>

#include "core/shortcuts/ShortcutBackend.h"
#include "support/ModelFixture.h"
#include "support/SettingsPaneHost.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/settings/OverviewPane.h"
#include "ui/settings/RelativeTime.h"

using Tone = SettingsStatusPill::Tone;
Q_DECLARE_METATYPE(Tone)
Q_DECLARE_METATYPE(SettingsPane)
Q_DECLARE_METATYPE(ShortcutConfiguration)

namespace {

const AudioFormat usableInput{16000.0, 1, SampleFormat::float32};
const AudioFormat noInput{0.0, 0, SampleFormat::float32};

// The AI states the tables need, by name.
//   none: the on-device provider where there is no on-device model (Linux)
//   apple: the on-device provider with a model available
//   openAI: OpenAI with a stored key and its default endpoint and model
//   openAINoModel: the same with an empty model
//   openAINoKey: OpenAI without a key
//   ollama: a local endpoint, no key
//   custom: a custom endpoint with a key
void configureAI(ModelFixture& f, const QString& how) {
  AppModel& model = *f.model;
  f.languageModel->state =
      how == "apple" ? LanguageModel::Availability::available : LanguageModel::Availability::deviceNotEligible;
  // "none": Apple Intelligence stored as the provider, which cannot run on Linux.
  if (how == "none" || how == "nonePolish" || how == "apple") {
    model.selectAIProvider(AIProvider::apple);
    if (how == "nonePolish") model.setAIPolishEnabled(true);
    return;
  }
  const AIProvider provider = how == "ollama" ? AIProvider::ollama
                              : how == "custom" ? AIProvider::custom
                                                : AIProvider::openAI;
  model.selectAIProvider(provider);
  if (how == "ollama") {
    model.setAIEndpoint(QStringLiteral("http://localhost:11434/v1"));
    model.setAIModel(QStringLiteral("llama3.2"));
  }
  if (how == "custom") {
    model.setAIEndpoint(QStringLiteral("https://llm.example.com/v1"));
    model.setAIModel(QStringLiteral("house-model"));
  }
  if (how == "openAINoModel") model.setAIModel(QString());
  if (how != "openAINoKey" && how != "ollama") QVERIFY(model.saveAIKey(QStringLiteral("sk-test")));
}

void setPermissions(ModelFixture& f, bool microphone, bool accessibility) {
  f.audioInput->format = microphone ? usableInput : noInput;
  f.accessibility->trusted = accessibility;
  f.model->refreshPermissions();
}

QList<DictationRecord> records(int count) {
  QList<DictationRecord> list;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < count; ++i)
    list.append({QUuid::createUuid(), now.addSecs(-300 * (i + 1)), QStringLiteral("App %1").arg(i),
                 QStringLiteral("Dictation number %1").arg(i), std::nullopt});
  return list;
}

ShortcutBinding f5() {
  return {96, QStringLiteral("F5"), {}, ShortcutBindingKind::key, ShortcutPreset::f5, std::nullopt};
}

struct Pane {
  explicit Pane(bool dark = false, bool reportableShortcut = true) : host(dark) {
    if (reportableShortcut) fixture.storeReportableShortcut();
    fixture.build();
  }
  OverviewPane* show() {
    pane = host.show(new OverviewPane(*fixture.model, [this](SettingsPane p) { navigated.append(p); }));
    return pane;
  }
  AppModel& model() { return *fixture.model; }
  template <typename T = QWidget>
  T* child(const char* name) {
    return pane->findChild<T*>(QString::fromLatin1(name));
  }
  SettingsStatusPill* headerPill() { return pane->findChild<SettingsPaneHeader*>()->pill(); }
  SettingsStatusPill* rowPill(const char* row) { return child(row)->findChild<SettingsStatusPill*>(); }
  // The row's texts, in order: its title, then its detail in full.
  QStringList rowTexts(const char* row) {
    QStringList texts;
    for (SettingsText* text : child(row)->findChildren<SettingsText*>()) texts << text->text();
    return texts;
  }
  QString subtitle(const char* row) { return child<SettingsRow>(row)->subtitle()->text(); }
  QList<QWidget*> recentRows() { return child("recentCard")->findChildren<QWidget*>(QStringLiteral("recentRow")); }

  ModelFixture fixture;
  SettingsPaneHost host;
  OverviewPane* pane = nullptr;
  QList<SettingsPane> navigated;
};

}  // namespace

class TestOverviewPane : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  void headerStatus_data() {
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<bool>("accessibility");
    QTest::addColumn<QString>("ai");
    QTest::addColumn<bool>("polish");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Tone>("tone");
    QTest::newRow("accessibility missing, AI ready") << true << false << "ollama" << true << "Setup needed"
                                                     << Tone::amber;
    QTest::newRow("microphone missing") << false << true << "none" << false << "Setup needed" << Tone::amber;
    QTest::newRow("both, AI not ready") << true << true << "none" << true << "On-device" << Tone::accent;
    QTest::newRow("both, AI configured, no feature on") << true << true << "ollama" << false << "On-device"
                                                        << Tone::accent;
    QTest::newRow("both, AI ready") << true << true << "ollama" << true << "Ready" << Tone::green;
  }
  void headerStatus() {
    QFETCH(bool, microphone);
    QFETCH(bool, accessibility);
    QFETCH(QString, ai);
    QFETCH(bool, polish);
    QFETCH(QString, text);
    QFETCH(Tone, tone);
    Pane p;
    configureAI(p.fixture, ai);
    p.model().setAIPolishEnabled(polish);
    setPermissions(p.fixture, microphone, accessibility);
    p.show();
    QCOMPARE(p.headerPill()->text(), text);
    QCOMPARE(p.headerPill()->tone(), tone);
    QCOMPARE(p.rowPill("microphoneRow")->text(), microphone ? QStringLiteral("Granted") : QStringLiteral("Needed"));
    QCOMPARE(p.rowPill("microphoneRow")->tone(), microphone ? Tone::green : Tone::amber);
    QCOMPARE(p.rowPill("accessibilityRow")->text(),
             accessibility ? QStringLiteral("Enabled") : QStringLiteral("Needed"));
    QCOMPARE(p.rowPill("accessibilityRow")->tone(), accessibility ? Tone::green : Tone::amber);
  }

  void activation_data() {
    QTest::addColumn<ShortcutConfiguration>("configuration");
    QTest::addColumn<QString>("detail");
    // Keycaps and separators in order; "Off" when both are disabled.
    QTest::addColumn<QStringList>("keys");
    const ShortcutConfiguration standard = ShortcutConfiguration::defaultConfiguration();
    const ShortcutBinding disabled = ShortcutBinding::disabled();
    QTest::newRow("default") << standard << "Hold Fn to talk, or tap Super + Fn to toggle"
                             << QStringList{"Fn", "Super", "+", "Fn"};
    QTest::newRow("hold disabled") << standard.replacing(ShortcutRole::hold, disabled) << "Tap Super + Fn to toggle"
                                   << QStringList{"Super", "+", "Fn"};
    QTest::newRow("toggle disabled") << standard.replacing(ShortcutRole::toggle, disabled) << "Hold Fn to talk"
                                     << QStringList{"Fn"};
    QTest::newRow("both disabled, paste again set")
        << ShortcutConfiguration::disabled().replacing(ShortcutRole::copyAgain, f5()) << "No shortcut set"
        << QStringList{"Off"};
  }
  void activation() {
    QFETCH(ShortcutConfiguration, configuration);
    QFETCH(QString, detail);
    QFETCH(QStringList, keys);
    Pane p;
    p.model().setShortcutConfiguration(configuration);
    p.show();
    QCOMPARE(p.rowTexts("activationRow").mid(0, 2), (QStringList{"Activation", detail}));
    QStringList shown;
    for (QWidget* w : p.child("activationKeys")->findChildren<QWidget*>()) {
      auto* text = qobject_cast<SettingsText*>(w);
      shown << (text ? text->text() : w->accessibleName());
    }
    QCOMPARE(shown, keys);
    QCOMPARE(p.child("activationRow")->accessibleName(), QStringLiteral("Activation, ") + detail);
    QCOMPARE(p.child("activationRow")->accessibleDescription(), QStringLiteral("Opens Activation settings"));

    // A change made elsewhere shows at once.
    p.model().setShortcutConfiguration(ShortcutConfiguration::disabled().replacing(ShortcutRole::hold, f5()));
    QCOMPARE(p.rowTexts("activationRow").mid(0, 2), (QStringList{"Activation", "Hold F5 to talk"}));
    QCOMPARE(p.child("activationKeys")->findChildren<QWidget*>().size(), 1);
  }

  void intelligence_data() {
    QTest::addColumn<QString>("ai");
    QTest::addColumn<bool>("polish");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("generate");
    QTest::addColumn<bool>("transcription");
    QTest::addColumn<QString>("detail");
    QTest::newRow("not configured, polish on") << "none" << true << false << false << true << "On-device cleanup only";
    QTest::newRow("OpenAI, polish and edit") << "openAI" << true << true << false << false
                                             << "OpenAI · gpt-4.1-mini · Polish on · Edit on";
    QTest::newRow("OpenAI, provider audio") << "openAI" << false << false << false << true
                                            << "OpenAI · gpt-4.1-mini · Provider audio";
    QTest::newRow("on-device, no model name") << "apple" << true << false << true << true
                                              << "Apple Intelligence · Polish on · Generate on";
    QTest::newRow("local endpoint, everything on") << "ollama" << true << true << true << true
                                                   << "Ollama · llama3.2 · Polish on · Edit on · Generate on";
  }
  void intelligence() {
    QFETCH(QString, ai);
    QFETCH(bool, polish);
    QFETCH(bool, edit);
    QFETCH(bool, generate);
    QFETCH(bool, transcription);
    QFETCH(QString, detail);
    Pane p;
    configureAI(p.fixture, ai);
    p.model().setAIPolishEnabled(polish);
    p.model().setAIEnabled(edit);
    p.model().setAIGenerateEnabled(generate);
    p.model().setAITranscriptionEnabled(transcription);
    p.show();
    QCOMPARE(p.subtitle("intelligenceRow"), detail);
  }

  void aiProviderRow_data() {
    QTest::addColumn<QString>("ai");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("status");
    QTest::addColumn<Tone>("tone");
    QTest::newRow("on-device, available") << "apple" << "Apple Intelligence on this computer" << "Ready" << Tone::green;
    // A provider that cannot run needs attention only once a feature would use it.
    QTest::newRow("on-device, unavailable (Linux), AI off")
        << "none" << "Apple Intelligence isn’t available on this computer" << "Optional" << Tone::neutral;
    QTest::newRow("on-device, unavailable (Linux), polish on")
        << "nonePolish" << "Unavailable — choose another provider" << "Unavailable" << Tone::amber;
    QTest::newRow("key, configured") << "openAI" << "OpenAI connected with your key" << "Ready" << Tone::green;
    QTest::newRow("key, no model") << "openAINoModel" << "OpenAI connected with your key" << "Optional"
                                   << Tone::neutral;
    QTest::newRow("local endpoint") << "ollama" << "Local endpoint, no key needed" << "Ready" << Tone::green;
    QTest::newRow("no key") << "openAINoKey" << "Choose a provider in AI" << "Optional" << Tone::neutral;
  }
  void aiProviderRow() {
    QFETCH(QString, ai);
    QFETCH(QString, detail);
    QFETCH(QString, status);
    QFETCH(Tone, tone);
    Pane p;
    configureAI(p.fixture, ai);
    p.show();
    QCOMPARE(p.rowTexts("aiProviderRow"), (QStringList{"AI provider", detail}));
    QCOMPARE(p.rowPill("aiProviderRow")->text(), status);
    QCOMPARE(p.rowPill("aiProviderRow")->tone(), tone);
    QCOMPARE(p.child("aiProviderRow")->accessibleName(), QStringLiteral("AI provider, ") + status);
    QCOMPARE(p.child("aiProviderRow")->accessibleDescription(), QStringLiteral("Opens AI settings"));
  }

  void historyAndRecent_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("status");
    QTest::addColumn<Tone>("tone");
    QTest::addColumn<int>("rows");
    QTest::newRow("five records") << true << 5 << "Recent dictations saved on this computer" << "On this computer"
                                  << Tone::neutral << 2;
    QTest::newRow("one record") << true << 1 << "Recent dictations saved on this computer" << "On this computer"
                                << Tone::neutral << 1;
    QTest::newRow("empty") << true << 0 << "No dictations saved yet" << "On this computer" << Tone::neutral << 0;
    QTest::newRow("paused, records kept") << false << 3 << "History is paused" << "Paused" << Tone::amber << 2;
    QTest::newRow("paused, empty") << false << 0 << "History is paused" << "Paused" << Tone::amber << 0;
  }
  void historyAndRecent() {
    QFETCH(bool, enabled);
    QFETCH(int, count);
    QFETCH(QString, detail);
    QFETCH(QString, status);
    QFETCH(Tone, tone);
    QFETCH(int, rows);
    Pane p;
    p.model().setHistoryEnabled(enabled);
    const QList<DictationRecord> history = records(count);
    p.model().setHistory(history);
    p.show();
    QCOMPARE(p.rowTexts("localHistoryRow"), (QStringList{"Local history", detail}));
    QCOMPARE(p.rowPill("localHistoryRow")->text(), status);
    QCOMPARE(p.rowPill("localHistoryRow")->tone(), tone);

    const QList<QWidget*> shown = p.recentRows();
    QCOMPARE(shown.size(), rows);
    // One divider between two rows, none after the last.
    QCOMPARE(p.child("recentCard")->findChildren<SettingsDivider*>().size(), std::max(0, rows - 1));
    QCOMPARE(p.child("recentCard")->findChildren<SettingsEmptyState*>().size(), rows == 0 ? 1 : 0);
    for (int i = 0; i < rows; ++i) {
      QStringList texts;
      for (SettingsText* t : shown[i]->findChildren<SettingsText*>()) texts << t->text();
      const QString when = RelativeTime::describe(history[i].date, QDateTime::currentDateTimeUtc());
      QCOMPARE(texts, (QStringList{history[i].text, history[i].appName + " · " + when}));
    }
    if (rows == 0) {
      QStringList texts;
      for (SettingsText* t : p.child("recentCard")->findChildren<SettingsText*>()) texts << t->text();
      QCOMPARE(texts, (QStringList{"No dictations yet", "Your next dictation will show up here."}));
    }
  }

  void privacyNote_data() {
    QTest::addColumn<QString>("ai");
    QTest::addColumn<bool>("polish");
    QTest::addColumn<bool>("transcription");
    QTest::addColumn<QString>("note");
    QTest::newRow("provider audio") << "openAI" << true << true
                                    << "Audio reaches OpenAI for transcription. Text reaches it only when an AI "
                                       "feature runs.";
    QTest::newRow("provider audio, nothing else on")
        << "custom" << false << true
        << "Audio reaches Custom for transcription. Text reaches it only when an AI feature runs.";
    QTest::newRow("on-device provider, no model")
        << "none" << true << true
        << "Audio stays on this computer. Apple Intelligence isn’t available here, so AI processes no text.";
    QTest::newRow("remote text only") << "ollama" << true << true
                                      << "Audio stays on this computer. Text reaches Ollama only when AI is on.";
    QTest::newRow("AI off") << "openAI" << false << false
                            << "Audio stays on this computer. AI is off, so nothing leaves your computer.";
    QTest::newRow("not configured") << "openAINoKey" << true << true
                                    << "Audio stays on this computer. AI is off, so nothing leaves your computer.";
  }
  void privacyNote() {
    QFETCH(QString, ai);
    QFETCH(bool, polish);
    QFETCH(bool, transcription);
    QFETCH(QString, note);
    Pane p;
    configureAI(p.fixture, ai);
    p.model().setAIPolishEnabled(polish);
    p.model().setAITranscriptionEnabled(transcription);
    p.show();
    auto* shown = p.pane->findChild<SettingsNote*>();
    QCOMPARE(shown->label()->text(), note);
    QCOMPARE(shown->symbol()->name(), QStringLiteral("lock"));
  }

  void insertionSubtitle() {
    Pane p;
    p.show();
    QCOMPARE(p.subtitle("insertionRow"), QStringLiteral("Types directly into the focused app"));
    p.model().setUseDirectInsertion(false);
    QCOMPARE(p.subtitle("insertionRow"), QStringLiteral("Uses clipboard paste"));
    auto* menu = p.child<SettingsMenu>("overlayStyleMenu");
    QCOMPARE(menu->count(), 2);
    QCOMPARE(menu->itemText(0), QStringLiteral("Capsule"));
    QCOMPARE(menu->itemText(1), QStringLiteral("Card"));
    QCOMPARE(menu->currentText(), QStringLiteral("Capsule"));
  }

  // The keyboard row and the header follow one rule: a dictation shortcut that X11 reports,
  // with the tap running, or every dictation shortcut off on purpose. A shortcut that needs
  // Fn (the default configuration) needs setup, and its row leads to Activation.
  void keyboardRow_data() {
    QTest::addColumn<ShortcutConfiguration>("configuration");
    QTest::addColumn<bool>("tap");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("status");
    QTest::addColumn<Tone>("tone");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<SettingsPane>("target");
    const ShortcutConfiguration fn = ShortcutConfiguration::defaultConfiguration();
    const ShortcutConfiguration off = ShortcutConfiguration::disabled();
    const ShortcutConfiguration onF5 = off.replacing(ShortcutRole::toggle, f5());
    const QString fnDetail = QStringLiteral("X11 never reports Fn — choose another key");
    QTest::newRow("default: Fn only") << fn << true << "Setup needed" << "Needed" << Tone::amber << fnDetail
                                      << SettingsPane::activation;
    QTest::newRow("Fn hold, toggle off") << off.replacing(ShortcutRole::hold, fn.hold) << true << "Setup needed"
                                         << "Needed" << Tone::amber << fnDetail << SettingsPane::activation;
    QTest::newRow("Fn hold, F5 toggle") << fn.replacing(ShortcutRole::toggle, f5()) << true << "On-device"
                                        << "Enabled" << Tone::green << "Global shortcuts" << SettingsPane::activation;
    QTest::newRow("F5 toggle") << onF5 << true << "On-device" << "Enabled" << Tone::green << "Global shortcuts"
                               << SettingsPane::activation;
    QTest::newRow("F5 toggle, no tap") << onF5 << false << "Setup needed" << "Needed" << Tone::amber
                                       << "Global shortcuts" << SettingsPane::permissions;
    QTest::newRow("all off") << off << false << "On-device" << "Off" << Tone::neutral
                             << "Activation is off — start dictation from the tray icon" << SettingsPane::activation;
    QTest::newRow("only paste again") << off.replacing(ShortcutRole::copyAgain, f5()) << true << "On-device" << "Off"
                                      << Tone::neutral << "Activation is off — start dictation from the tray icon"
                                      << SettingsPane::activation;
  }
  void keyboardRow() {
    QFETCH(ShortcutConfiguration, configuration);
    QFETCH(bool, tap);
    QFETCH(QString, header);
    QFETCH(QString, status);
    QFETCH(Tone, tone);
    QFETCH(QString, detail);
    QFETCH(SettingsPane, target);
    Pane p(false, false);
    p.fixture.keyEventTap->available = tap;
    // The model started the tap when it was built.
    if (!tap) p.model().shortcuts().stopTap();
    p.model().setShortcutConfiguration(configuration);
    p.model().applyActivation();
    setPermissions(p.fixture, true, true);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.host.window));
    QTRY_COMPARE(p.rowPill("keyboardRow")->text(), status);
    QCOMPARE(p.rowPill("keyboardRow")->tone(), tone);
    QCOMPARE(p.rowTexts("keyboardRow").mid(0, 2), (QStringList{QStringLiteral("Keyboard"), detail}));
    QCOMPARE(p.headerPill()->text(), header);
    QCOMPARE(p.headerPill()->tone(), header == QLatin1String("Setup needed") ? Tone::amber : Tone::accent);
    auto* row = p.child<QAbstractButton>("keyboardRow");
    QCOMPARE(row->accessibleDescription(), QStringLiteral("Opens ") + SettingsPanes::title(target) +
                                               QStringLiteral(" settings"));
    QTest::mouseClick(row, Qt::LeftButton);
    QCOMPARE(p.navigated, QList<SettingsPane>{target});
  }

  // Choosing a key that fires turns the pane ready without a refresh of its own.
  void keyboardRowFollowsTheShortcut() {
    Pane p(false, false);
    setPermissions(p.fixture, true, true);
    p.show();
    QCOMPARE(p.headerPill()->text(), QStringLiteral("Setup needed"));
    QCOMPARE(p.rowPill("keyboardRow")->text(), QStringLiteral("Needed"));
    p.model().setShortcutConfiguration(p.model().shortcutConfiguration().replacing(ShortcutRole::hold, f5()));
    p.model().applyActivation();
    QTRY_COMPARE(p.rowPill("keyboardRow")->text(), QStringLiteral("Enabled"));
    QCOMPARE(p.headerPill()->text(), QStringLiteral("On-device"));
    QTest::mouseClick(p.child<QAbstractButton>("keyboardRow"), Qt::LeftButton);
    QCOMPARE(p.navigated, QList<SettingsPane>{SettingsPane::activation});
  }

  void navigation_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<SettingsPane>("target");
    QTest::newRow("Activation") << "activationRow" << SettingsPane::activation;
    QTest::newRow("Microphone") << "microphoneRow" << SettingsPane::permissions;
    QTest::newRow("Accessibility") << "accessibilityRow" << SettingsPane::permissions;
    QTest::newRow("Keyboard") << "keyboardRow" << SettingsPane::activation;
    QTest::newRow("AI provider") << "aiProviderRow" << SettingsPane::ai;
    QTest::newRow("Local history") << "localHistoryRow" << SettingsPane::history;
    QTest::newRow("Show All") << "showAllButton" << SettingsPane::history;
    QTest::newRow("a recent dictation") << "recentRow" << SettingsPane::history;
  }
  void navigation() {
    QFETCH(QString, row);
    QFETCH(SettingsPane, target);
    Pane p;
    p.model().setHistory(records(2));
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.host.window));
    auto* button = p.pane->findChild<QAbstractButton*>(row);
    QVERIFY(button);
    // A click on the row's title reaches the row: the whole rectangle takes clicks.
    QWidget* at = button;
    if (auto* title = button->findChild<SettingsText*>()) at = title;
    QTest::mouseClick(at, Qt::LeftButton, {}, at->rect().center());
    QCOMPARE(p.navigated, QList<SettingsPane>{target});
    const int saves = p.fixture.defaults->saves;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, button->height() / 2));
    QCOMPARE(p.navigated, (QList<SettingsPane>{target, target}));
    // Navigating changes nothing in the model.
    QCOMPARE(p.fixture.defaults->saves, saves);
  }

  void controlsSaveOnce() {
    Pane p;
    const int before = p.fixture.defaults->saves;
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.host.window));
    QCOMPARE(p.fixture.defaults->saves, before);

    auto* toggle = p.child<SettingsRow>("intelligenceRow")->findChild<SettingsToggle*>();
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(p.model().aiPolishEnabled());
    QCOMPARE(p.fixture.defaults->saves, before + 1);
    // A fresh profile's local server is configured: the subtitle follows the switch.
    QCOMPARE(p.subtitle("intelligenceRow"), QStringLiteral("Ollama · llama3.2 · Polish on"));

    auto* menu = p.child<SettingsMenu>("overlayStyleMenu");
    Q_EMIT menu->activated(1);
    QCOMPARE(p.model().overlayStyle(), OverlayStyle::card);
    QCOMPARE(p.fixture.defaults->saves, before + 2);
    Q_EMIT menu->activated(1);
    QCOMPARE(p.fixture.defaults->saves, before + 2);
  }

  void followsTheModel() {
    Pane p;
    setPermissions(p.fixture, true, false);
    p.show();
    QCOMPARE(p.headerPill()->text(), QStringLiteral("Setup needed"));
    QCOMPARE(p.recentRows().size(), 0);

    setPermissions(p.fixture, true, true);
    QCOMPARE(p.headerPill()->text(), QStringLiteral("On-device"));
    QCOMPARE(p.rowPill("accessibilityRow")->text(), QStringLiteral("Enabled"));
    configureAI(p.fixture, "ollama");
    p.model().setAIPolishEnabled(true);
    QCOMPARE(p.headerPill()->text(), QStringLiteral("Ready"));
    QCOMPARE(p.subtitle("intelligenceRow"), QStringLiteral("Ollama · llama3.2 · Polish on"));

    p.model().setHistory(records(1));
    QCOMPARE(p.recentRows().size(), 1);
    p.model().insertHistory(0, records(1).first());
    QCOMPARE(p.recentRows().size(), 2);
    QCOMPARE(p.rowTexts("localHistoryRow").last(), QStringLiteral("Recent dictations saved on this computer"));
  }

  void longTextsKeepTheColumn() {
    Pane p;
    DictationRecord record = records(1).first();
    record.text =
        QStringLiteral("A very long dictation that goes on and on ").repeated(12) + QStringLiteral("\nsecond line");
    p.model().setHistory({record});
    configureAI(p.fixture, "custom");
    p.model().setAIModel(QStringLiteral("a-model-with-a-remarkably-long-name-").repeated(4));
    p.show();
    QCOMPARE(p.host.window.width(), SettingsPaneHost::paneWidth);
    QVERIFY(p.pane->minimumSizeHint().width() <= SettingsPaneHost::paneWidth);
    QCOMPARE(p.pane->width(), SettingsPaneHost::paneWidth);
    auto* text = p.recentRows().first()->findChild<SettingsText*>();
    QVERIFY(text->text().endsWith(QStringLiteral("…")));
    QVERIFY(!text->text().contains(QLatin1Char('\n')));
    QVERIFY(text->fontMetrics().horizontalAdvance(text->text()) <= text->width());
  }

  void screenshots() {
    for (const bool dark : {false, true}) {
      const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
      {
        Pane p(dark);
        setPermissions(p.fixture, true, false);
        p.show();
        QVERIFY(p.host.screenshot(QStringLiteral("overview-setup-needed-") + scheme));
      }
      {
        // A fresh profile that clicked through onboarding: the shortcut still needs Fn.
        Pane p(dark, false);
        p.show();
        QVERIFY(p.host.screenshot(QStringLiteral("overview-fn-only-") + scheme));
      }
      {
        Pane p(dark);
        configureAI(p.fixture, "ollama");
        p.model().setAIPolishEnabled(true);
        p.model().setHistory(records(3));
        p.show();
        QVERIFY(p.host.screenshot(QStringLiteral("overview-ready-") + scheme));
      }
    }
  }
};

QTEST_MAIN(TestOverviewPane)
#include "tst_overviewpane.moc"
