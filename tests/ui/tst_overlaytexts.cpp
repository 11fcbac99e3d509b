#include <QTest>

#include "ui/overlay/CapsuleOverlay.h"
#include "ui/overlay/CardOverlay.h"
#include "ui/overlay/OverlayTexts.h"

using namespace std::chrono_literals;
Q_DECLARE_METATYPE(OverlayPhase)
Q_DECLARE_METATYPE(ContextProfile)
Q_DECLARE_METATYPE(AIProvider)
Q_DECLARE_METATYPE(SettingsColor)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// -1: no AI step.
std::optional<AIProcessing> step(int value) {
  if (value < 0) return std::nullopt;
  return AIProcessing(value);
}

OverlayState stateOf(OverlayPhase phase, bool edit, bool generate, int processing, bool autoInsert = true) {
  OverlayState s;
  s.phase = phase;
  s.isEditSession = edit;
  s.isGenerateSession = generate;
  s.aiProcessing = step(processing);
  s.autoInsert = autoInsert;
  return s;
}

const int none = -1;
const int polish = int(AIProcessing::polish);
const int edit = int(AIProcessing::edit);
const int generate = int(AIProcessing::generate);
const int transcribe = int(AIProcessing::transcribe);

}  // namespace

class TestOverlayTexts : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The header word and the placeholder, decided top to bottom within a phase.
  void words_data() {
    QTest::addColumn<OverlayPhase>("phase");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("generate");
    QTest::addColumn<int>("processing");
    QTest::addColumn<bool>("autoInsert");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("placeholder");
    using P = OverlayPhase;
    QTest::newRow("listening") << P::listening << false << false << none << true << "Listening" << "Speak now…";
    QTest::newRow("listening, edit") << P::listening << true << false << none << true << "Editing"
                                     << "Say how to change it…";
    QTest::newRow("listening ignores a stale AI step") << P::listening << false << true << polish << false
                                                       << "Listening" << "Speak now…";
    QTest::newRow("processing, polish") << P::processing << false << false << polish << true << "Polishing"
                                        << "Polishing the dictation…";
    QTest::newRow("processing, edit") << P::processing << true << false << edit << true << "Rewriting"
                                      << "Rewriting the selection…";
    QTest::newRow("processing, generate") << P::processing << false << true << generate << true << "Generating"
                                          << "Writing with AI…";
    QTest::newRow("processing, transcribe") << P::processing << false << false << transcribe << true
                                            << "Transcribing" << "Transcribing with Apple Intelligence…";
    QTest::newRow("processing, no AI step") << P::processing << true << true << none << true << "Finishing"
                                            << "Finishing…";
    QTest::newRow("done, generate before insertion") << P::done << true << true << none << false << "Generated"
                                                     << "Generated";
    QTest::newRow("done, edit") << P::done << true << false << none << true << "Rewritten" << "Rewritten";
    QTest::newRow("done, inserted") << P::done << false << false << none << true << "Inserted" << "Done";
    QTest::newRow("done, not inserted") << P::done << false << false << none << false << "Ready" << "Done";
    QTest::newRow("error, whatever else") << P::error << true << true << transcribe << true << "Error"
                                          << "Couldn't finish";
  }

  void words() {
    QFETCH(OverlayPhase, phase);
    QFETCH(bool, edit);
    QFETCH(bool, generate);
    QFETCH(int, processing);
    QFETCH(bool, autoInsert);
    const OverlayState s = stateOf(phase, edit, generate, processing, autoInsert);
    QTEST(overlayStateLabel(s), "label");
    QTEST(overlayPlaceholder(s), "placeholder");
  }

  void transcriptionNamesTheProvider_data() {
    QTest::addColumn<AIProvider>("provider");
    QTest::addColumn<QString>("placeholder");
    QTest::newRow("groq") << AIProvider::groq << "Transcribing with Groq…";
    QTest::newRow("openAI") << AIProvider::openAI << "Transcribing with OpenAI…";
    QTest::newRow("custom") << AIProvider::custom << "Transcribing with Custom…";
  }

  void transcriptionNamesTheProvider() {
    QFETCH(AIProvider, provider);
    OverlayState s = stateOf(OverlayPhase::processing, false, false, transcribe);
    s.aiProvider = provider;
    QTEST(overlayPlaceholder(s), "placeholder");
    QVERIFY(overlayPlaceholder(s).endsWith(QChar(0x2026)));
  }

  void liveText_data() {
    QTest::addColumn<std::optional<QString>>("preview");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<QString>("finalized");
    QTest::addColumn<QString>("volatileText");
    QTest::addColumn<QString>("live");
    QTest::newRow("preview wins, untrimmed") << std::optional<QString>(" Sample  ") << "cleaned" << "raw" << ""
                                             << " Sample  ";
    QTest::newRow("empty preview is empty") << std::optional<QString>(QString()) << "cleaned" << "raw" << "" << "";
    QTest::newRow("cleaned, trimmed") << std::optional<QString>() << "\n  Hello there.\u2028 " << "raw" << "tail"
                                      << "Hello there.";
    QTest::newRow("blank cleaned does not fall back") << std::optional<QString>() << "   " << "Hello" << " world"
                                                      << "";
    QTest::newRow("raw transcript joined, outer blanks trimmed") << std::optional<QString>() << "" << "Hello "
                                                                 << "world  " << "Hello world";
    QTest::newRow("nothing said") << std::optional<QString>() << "" << "" << "" << "";
  }

  void liveText() {
    QFETCH(std::optional<QString>, preview);
    OverlayState s;
    s.previewText = preview;
    QFETCH(QString, cleaned);
    QFETCH(QString, finalized);
    QFETCH(QString, volatileText);
    s.cleanedText = cleaned;
    s.finalizedText = finalized;
    s.volatileText = volatileText;
    QTEST(overlayLiveText(s), "live");
  }

  // Line breaks and tabs show as one space a run, wherever the text came from.
  void oneLine_data() {
    QTest::addColumn<std::optional<QString>>("preview");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<QString>("volatileText");
    QTest::addColumn<QString>("line");
    const std::optional<QString> noPreview;
    QTest::newRow("new line") << noPreview << "Dear team,\nthe release is out." << ""
                              << "Dear team, the release is out.";
    QTest::newRow("new paragraph") << noPreview << "Dear team,\n\nThe release is out." << ""
                                   << "Dear team, The release is out.";
    QTest::newRow("Windows line end, with blanks around") << noPreview << "One. \r\n  Two." << "" << "One. Two.";
    QTest::newRow("tab") << noPreview << "Name:\tLorvane" << "" << "Name: Lorvane";
    QTest::newRow("Unicode separators") << noPreview << u"a\u2028b\u2029c\u0085d\ve\ff"_qs << "" << "a b c d e f";
    QTest::newRow("spaces alone stay") << noPreview << "two  spaces" << "" << "two  spaces";
    QTest::newRow("raw transcript") << noPreview << "" << "hello\nworld" << "hello world";
    QTest::newRow("preview") << std::optional<QString>("First line\nsecond line") << "" << ""
                             << "First line second line";
  }

  void oneLine() {
    QFETCH(std::optional<QString>, preview);
    QFETCH(QString, cleaned);
    QFETCH(QString, volatileText);
    QFETCH(QString, line);
    OverlayState s = stateOf(OverlayPhase::listening, false, false, none);
    s.previewText = preview;
    s.cleanedText = cleaned;
    s.volatileText = volatileText;
    QCOMPARE(overlayLine(s).text, line);
    QVERIFY(!overlayLine(s).isPlaceholder);
  }

  // One dictation as the line shows it: the placeholder until words arrive, the growing
  // transcript, the cleaned text, and the placeholder of the AI step only while no text stands.
  void liveTextSteps() {
    OverlayState s = stateOf(OverlayPhase::listening, false, false, none);
    auto line = [&s] { return overlayLine(s); };
    QCOMPARE(line().text, QStringLiteral("Speak now…"));
    QVERIFY(line().isPlaceholder);
    s.volatileText = QStringLiteral("hel");
    QCOMPARE(line().text, QStringLiteral("hel"));
    QVERIFY(!line().isPlaceholder);
    s.volatileText = QStringLiteral("hello wor");
    QCOMPARE(line().text, QStringLiteral("hello wor"));
    s.finalizedText = QStringLiteral("hello world ");
    s.volatileText = QStringLiteral("again ");
    QCOMPARE(line().text, QStringLiteral("hello world again"));
    s.cleanedText = QStringLiteral("Hello world again.");
    QCOMPARE(line().text, QStringLiteral("Hello world again."));
    s.phase = OverlayPhase::processing;
    s.aiProcessing = AIProcessing::polish;
    QCOMPARE(line().text, QStringLiteral("Hello world again."));
    s = stateOf(OverlayPhase::processing, false, false, polish);
    QCOMPARE(line().text, QStringLiteral("Polishing the dictation…"));
    QVERIFY(line().isPlaceholder);
    s.phase = OverlayPhase::error;
    QCOMPARE(line().text, QStringLiteral("Couldn't finish"));
  }

  void elapsed_data() {
    QTest::addColumn<bool>("started");
    QTest::addColumn<int>("millisecondsAgo");
    QTest::addColumn<QString>("label");
    QTest::newRow("no start") << false << 0 << "0:00";
    QTest::newRow("just started") << true << 0 << "0:00";
    QTest::newRow("fractions dropped") << true << 7999 << "0:07";
    QTest::newRow("75.9 s") << true << 75900 << "1:15";
    QTest::newRow("12:03") << true << 723000 << "12:03";
    QTest::newRow("an hour has no hour field") << true << 3600000 << "60:00";
    QTest::newRow("a start in the future") << true << -5000 << "0:00";
    QTest::newRow("a start just ahead") << true << -1 << "0:00";
  }

  void elapsed() {
    QFETCH(bool, started);
    QFETCH(int, millisecondsAgo);
    const Scheduler::TimePoint now = Scheduler::TimePoint{} + 10h;
    OverlayState s;
    if (started) s.recordingStartedAt = now - std::chrono::milliseconds(millisecondsAgo);
    QTEST(overlayElapsedLabel(s, now), "label");
    QVERIFY(overlayElapsedMilliseconds(s, now) >= 0);
  }

  void badges_data() {
    QTest::addColumn<ContextProfile>("profile");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("generate");
    QTest::addColumn<QString>("profileBadge");
    QTest::addColumn<QString>("dictationBadge");
    QTest::newRow("generic, plain") << ContextProfile::generic << false << false << "" << "";
    QTest::newRow("terminal generate") << ContextProfile::terminal << false << true << "TERMINAL" << "GEN";
    QTest::newRow("generate that also reports an edit") << ContextProfile::code << true << true << "CODE" << "GEN";
    QTest::newRow("edit in email") << ContextProfile::email << true << false << "EMAIL" << "EDIT";
    QTest::newRow("chat") << ContextProfile::chat << false << false << "CHAT" << "";
    QTest::newRow("document") << ContextProfile::document << false << false << "DOCUMENT" << "";
  }

  void badges() {
    QFETCH(ContextProfile, profile);
    QFETCH(bool, edit);
    QFETCH(bool, generate);
    OverlayState s = stateOf(OverlayPhase::listening, edit, generate, none);
    s.activeProfile = profile;
    QTEST(overlayProfileBadge(s), "profileBadge");
    QTEST(overlayDictationBadge(s), "dictationBadge");
  }

  void targetName() {
    OverlayState s;
    QCOMPARE(overlayTargetName(s), QStringLiteral("Frontmost app"));
    RunningApplication app;
    app.pid = 7;
    s.targetApp = app;
    QCOMPARE(overlayTargetName(s), QStringLiteral("Frontmost app"));
    s.targetApp->localizedName = QStringLiteral("Terminal");
    QCOMPARE(overlayTargetName(s), QStringLiteral("Terminal"));
  }

  void dotColour_data() {
    QTest::addColumn<OverlayPhase>("phase");
    QTest::addColumn<SettingsColor>("colour");
    QTest::newRow("listening") << OverlayPhase::listening << SettingsColor::accent;
    QTest::newRow("processing") << OverlayPhase::processing << SettingsColor::amber;
    QTest::newRow("done") << OverlayPhase::done << SettingsColor::green;
    QTest::newRow("error") << OverlayPhase::error << SettingsColor::red;
  }

  void dotColour() {
    QFETCH(OverlayPhase, phase);
    QTEST(overlayDotColor(phase), "colour");
  }

  // Both meters take the preview's levels while a preview runs, and rest unless listening.
  void meterArguments_data() {
    QTest::addColumn<bool>("card");
    QTest::addColumn<int>("bars");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("spacing");
    QTest::addColumn<qreal>("minHeight");
    QTest::newRow("capsule") << false << 10 << 2.5 << 2.0 << 5.0;
    QTest::newRow("card") << true << 30 << 3.0 << 2.5 << 4.0;
  }

  void meterArguments() {
    QFETCH(bool, card);
    auto params = [card](const OverlayState& s) {
      return card ? CardOverlay::waveformParams(s) : CapsuleOverlay::waveformParams(s);
    };
    OverlayState s = stateOf(OverlayPhase::listening, false, false, none);
    s.levels = {0.1f, 0.2f};
    s.level = 0.2f;
    WaveformParams p = params(s);
    QTEST(p.barCount, "bars");
    QFETCH(qreal, width);
    QCOMPARE(p.fixedBarWidth, std::optional<qreal>(width));
    QTEST(p.spacing, "spacing");
    QTEST(p.minBarHeight, "minHeight");
    QCOMPARE(p.tip, SettingsColor::accent);
    QCOMPARE(p.base, SettingsColor::accentPress);
    QVERIFY(!p.idle);
    QCOMPARE(p.levels, (QList<float>{0.1f, 0.2f}));
    QCOMPARE(p.level, 0.2f);

    s.previewLevels = QList<float>{0.9f};
    s.previewLevel = 0.6f;
    p = params(s);
    QCOMPARE(p.levels, QList<float>{0.9f});
    QCOMPARE(p.level, 0.6f);

    for (OverlayPhase phase : {OverlayPhase::processing, OverlayPhase::done, OverlayPhase::error}) {
      s.phase = phase;
      QVERIFY(params(s).idle);
    }
  }

  void cardMeterMask_data() {
    QTest::addColumn<qreal>("fraction");
    QTest::addColumn<qreal>("mask");
    QTest::newRow("leading edge") << 0.0 << 0.0;
    QTest::newRow("half-way in") << 0.045 << 0.5;
    QTest::newRow("inner start") << 0.09 << 1.0;
    QTest::newRow("middle") << 0.5 << 1.0;
    QTest::newRow("inner end") << 0.91 << 1.0;
    QTest::newRow("trailing fade") << 0.955 << 0.5;
    QTest::newRow("trailing edge") << 1.0 << 0.0;
  }

  void cardMeterMask() {
    QFETCH(qreal, fraction);
    QFETCH(qreal, mask);
    QVERIFY2(std::abs(CardOverlay::meterMask(fraction) - mask) < 1e-9, qPrintable(QString::number(CardOverlay::meterMask(fraction))));
  }
};

QTEST_MAIN(TestOverlayTexts)
#include "tst_overlaytexts.moc"
