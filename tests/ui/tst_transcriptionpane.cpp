// The transcription pane over a real model: its menus and the cleanup control write and save,
// the context mode goes through the model's operation, and the "Right now" pill follows the
// model's context.
#include <QtTest>

#include "core/pipeline/ContextProfile.h"
#include "support/ModelFixture.h"
#include "support/SettingsPaneHost.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/settings/TranscriptionPane.h"

using Tone = SettingsStatusPill::Tone;
Q_DECLARE_METATYPE(Tone)
Q_DECLARE_METATYPE(ContextProfile)

namespace {

struct Pane {
  explicit Pane(bool dark = false) : host(dark) {
    fixture.build();
    // As on Linux: the US-English model serves the other English locales.
    fixture.speechRecognizer->servedBy = {{QStringLiteral("en-GB"), QStringLiteral("en-US")},
                                          {QStringLiteral("en-IN"), QStringLiteral("en-US")}};
  }
  TranscriptionPane* show() {
    pane = host.show(new TranscriptionPane(*fixture.model));
    return pane;
  }
  AppModel& model() { return *fixture.model; }
  int saves() const { return fixture.defaults->saves; }
  SettingsMenu* menu(const char* name) { return pane->findChild<SettingsMenu*>(QString::fromLatin1(name)); }
  SettingsSegmentedControl* cleanup() {
    return pane->findChild<SettingsSegmentedControl*>(QStringLiteral("cleanupControl"));
  }
  SettingsStatusPill* pill() { return pane->findChild<SettingsStatusPill*>(QStringLiteral("contextPill")); }
  void clickSegment(int index) {
    QTest::mouseClick(cleanup(), Qt::LeftButton, {}, cleanup()->segmentRect(index).center());
  }

  ModelFixture fixture;
  SettingsPaneHost host;
  TranscriptionPane* pane = nullptr;
};

QStringList items(const QComboBox* menu) {
  QStringList list;
  for (int i = 0; i < menu->count(); ++i) list << menu->itemText(i);
  return list;
}

}  // namespace

class TestTranscriptionPane : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void controls() {
    Pane p;
    const int saves = p.saves();
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.host.window));
    QCOMPARE(p.saves(), saves);

    SettingsMenu* language = p.menu("languageMenu");
    QCOMPARE(language->width(), 185);
    QStringList languages;
    for (const Language l : allLanguages) languages << label(l);
    QCOMPARE(items(language), languages);
    QCOMPARE(language->currentText(), label(Language::englishUS));

    SettingsMenu* mode = p.menu("contextModeMenu");
    QCOMPARE(mode->width(), 185);
    QCOMPARE(items(mode),
             (QStringList{"Auto (recommended)", "Generic", "Code", "Terminal", "Email", "Chat", "Document"}));
    QCOMPARE(mode->currentText(), QStringLiteral("Auto (recommended)"));

    QCOMPARE(p.cleanup()->width(), 215);
    QCOMPARE(p.cleanup()->options().size(), 2);
    QCOMPARE(p.cleanup()->options()[0].second, QStringLiteral("Off (raw)"));
    QCOMPARE(p.cleanup()->options()[1].second, QStringLiteral("Rules (instant)"));
    QCOMPARE(p.cleanup()->selectedIndex(), 1);

    QStringList texts;
    for (SettingsText* t : p.pane->findChildren<SettingsText*>()) texts << t->text();
    for (const char* text : {"Transcription", "Language, cleanup, and how text adapts to the app you’re in.",
                             "Recognition", "Language", "Cleanup",
                             "Fixed rules rewrite filler and self-corrections.", "Context", "Mode",
                             "Auto looks at the frontmost app, and the tab title in browsers.", "Right now",
                             "Detected from the last frontmost app."})
      QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
  }

  // The language row tells which languages this computer recognises and whether the chosen one
  // needs provider transcription; the menu keeps every language.
  void languageNote_data() {
    QTest::addColumn<Language>("chosen");
    QTest::addColumn<QList<Language>>("recognised");
    QTest::addColumn<bool>("providerActive");
    QTest::addColumn<QString>("note");
    const QString used = QStringLiteral("Used by dictation and by provider transcription. ");
    const QList<Language> english{Language::englishUS, Language::englishGB, Language::englishIN};
    const QString list = label(Language::englishUS) + ", " + label(Language::englishGB) + " and " +
                         label(Language::englishIN);
    QTest::newRow("English here") << Language::englishGB << english << false
                                  << used + "Recognised on this computer: " + list +
                                         ". Other languages need provider transcription.";
    QTest::newRow("Spanish, provider transcription off")
        << Language::spanish << english << false
        << used + label(Language::spanish) + " needs provider transcription (turn it on under AI). Recognised on "
           "this computer: " + list + ".";
    QTest::newRow("Japanese, provider transcription on")
        << Language::japanese << english << true
        << used + label(Language::japanese) + " needs provider transcription, which is on. Recognised on this "
           "computer: " + list + ".";
    QTest::newRow("one language") << Language::englishUS << QList<Language>{Language::englishUS} << false
                                  << used + "Recognised on this computer: " + label(Language::englishUS) +
                                         ". Other languages need provider transcription.";
    QTest::newRow("no recogniser") << Language::englishUS << QList<Language>{} << true
                                   << used + "No language is recognised on this computer: each needs provider "
                                             "transcription.";
  }
  void languageNote() {
    QFETCH(Language, chosen);
    QFETCH(QList<Language>, recognised);
    QFETCH(bool, providerActive);
    QFETCH(QString, note);
    QCOMPARE(TranscriptionPane::languageNote(chosen, recognised, providerActive), note);
  }

  // The note asks the recogniser and follows the language and provider transcription live.
  void languageNoteFollowsTheModel() {
    Pane p;
    p.show();
    auto* note = p.pane->findChild<SettingsText*>(QStringLiteral("languageNote"));
    QVERIFY(note);
    const QList<Language> english{Language::englishUS, Language::englishGB, Language::englishIN};
    QCOMPARE(note->text(), TranscriptionPane::languageNote(Language::englishUS, english, false));
    Q_EMIT p.menu("languageMenu")->activated(3);
    QCOMPARE(p.model().language(), Language::spanish);
    QCOMPARE(note->text(), TranscriptionPane::languageNote(Language::spanish, english, false));
    p.model().setAIProvider(AIProvider::custom);
    p.model().setAIEndpoint(QStringLiteral("http://127.0.0.1:9/v1"));
    p.model().setAIModel(QStringLiteral("m"));
    p.model().setAITranscriptionModel(QStringLiteral("whisper-1"));
    QVERIFY(p.model().providerTranscriptionActive());
    QCOMPARE(note->text(), TranscriptionPane::languageNote(Language::spanish, english, true));
    QCOMPARE(items(p.menu("languageMenu")).size(), 9);
  }

  void languageSavesAndNothingElse() {
    Pane p;
    p.model().setFinalizedText(QStringLiteral("um hello there"));
    p.show();
    const int saves = p.saves();
    Q_EMIT p.menu("languageMenu")->activated(4);
    QCOMPARE(p.model().language(), Language::french);
    QCOMPARE(p.saves(), saves + 1);
    // The transcript is not cleaned again.
    QCOMPARE(p.model().cleanedText(), QString());
    // The stored choice is what the next launch reads.
    delete p.pane;
    p.fixture.build();
    QCOMPARE(p.model().language(), Language::french);
  }

  void cleanupSavesBeforeCleaningAgain() {
    Pane p;
    p.model().setFinalizedText(QStringLiteral("um hello there"));
    p.show();
    const int saves = p.saves();
    QList<int> savesWhenCleaned;
    connect(&p.model(), &AppModel::cleanedTextChanged, this, [&] { savesWhenCleaned << p.fixture.defaults->saves; });

    p.clickSegment(0);
    QCOMPARE(p.model().cleanMode(), CleanMode::off);
    QCOMPARE(p.saves(), saves + 1);
    // Cleaned again at once under the new mode, after the save.
    QCOMPARE(p.model().cleanedText(), QStringLiteral("um hello there"));
    QCOMPARE(savesWhenCleaned, QList<int>{saves + 1});

    // The selected segment again is no change.
    p.clickSegment(0);
    QCOMPARE(p.saves(), saves + 1);
    p.clickSegment(1);
    QCOMPARE(p.model().cleanMode(), CleanMode::rules);
    QCOMPARE(p.saves(), saves + 2);
    QCOMPARE(savesWhenCleaned.size(), 2);
    QCOMPARE(savesWhenCleaned.last(), saves + 2);
    QVERIFY(p.model().cleanedText() != QStringLiteral("um hello there"));
  }

  void contextModeGoesThroughTheModel() {
    Pane p;
    p.show();
    QCOMPARE(p.pill()->text(), QStringLiteral("Waiting for dictation"));
    QCOMPARE(p.pill()->tone(), Tone::neutral);
    const int saves = p.saves();

    // Code before any dictation: the model takes the profile at once.
    Q_EMIT p.menu("contextModeMenu")->activated(2);
    QCOMPARE(p.model().contextMode(), ContextMode::code);
    QCOMPARE(p.model().activeProfile(), ContextProfile::code);
    QVERIFY(!p.model().activeProfileWasDetected());
    QVERIFY(p.model().hasContext());
    QCOMPARE(p.saves(), saves + 1);
    QCOMPARE(p.pill()->text(), QStringLiteral("Code"));
    QCOMPARE(p.pill()->tone(), Tone::accent);

    // Back to Auto: saved, and the last profile stays until a dictation detects one.
    Q_EMIT p.menu("contextModeMenu")->activated(0);
    QCOMPARE(p.model().contextMode(), ContextMode::auto_);
    QCOMPARE(p.saves(), saves + 2);
    QCOMPARE(p.pill()->text(), QStringLiteral("Code"));
  }

  void pill_data() {
    QTest::addColumn<bool>("hasContext");
    QTest::addColumn<QString>("app");  // "-": no target application
    QTest::addColumn<ContextProfile>("profile");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Tone>("tone");
    QTest::newRow("no context yet") << false << "Mail" << ContextProfile::email << "Waiting for dictation"
                                    << Tone::neutral;
    QTest::newRow("named app") << true << "Mail" << ContextProfile::email << "Mail · Email" << Tone::accent;
    QTest::newRow("app without a name") << true << "" << ContextProfile::code << "Code" << Tone::accent;
    QTest::newRow("no app") << true << "-" << ContextProfile::document << "Document" << Tone::accent;
    QTest::newRow("terminal") << true << "Terminal" << ContextProfile::terminal << "Terminal · Terminal"
                              << Tone::accent;
  }
  void pill() {
    QFETCH(bool, hasContext);
    QFETCH(QString, app);
    QFETCH(ContextProfile, profile);
    QFETCH(QString, text);
    QFETCH(Tone, tone);
    Pane p;
    p.show();
    // Set while the pane is shown: the pill follows each change.
    if (app != "-") p.model().setTargetApp(FakeWorkspace::app(77, QStringLiteral("org.example.app"), app));
    p.model().setActiveProfile(profile);
    p.model().setHasContext(hasContext);
    QCOMPARE(p.pill()->text(), text);
    QCOMPARE(p.pill()->tone(), tone);
    QCOMPARE(TranscriptionPane::contextPill(p.model()), std::make_pair(text, tone));
  }

  void screenshots() {
    for (const bool dark : {false, true}) {
      const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
      {
        Pane p(dark);
        p.show();
        QVERIFY(p.host.screenshot(QStringLiteral("transcription-waiting-") + scheme));
      }
      {
        Pane p(dark);
        p.model().setLanguage(Language::german);
        p.model().setCleanMode(CleanMode::off);
        p.model().setTargetApp(
            FakeWorkspace::app(77, QStringLiteral("org.gnome.Evolution"), QStringLiteral("Evolution")));
        p.model().setActiveProfile(ContextProfile::email);
        p.model().setHasContext(true);
        p.show();
        QVERIFY(p.host.screenshot(QStringLiteral("transcription-context-") + scheme));
      }
    }
  }
};

QTEST_MAIN(TestTranscriptionPane)
#include "tst_transcriptionpane.moc"
