// The first-run flow on the test desktop (scripts/headless-session), in this process with the
// same platform bundle main.cpp builds and a fresh profile in throw-away XDG folders: the
// microphone and accessibility steps see the session's virtual microphone and accessibility
// bus, the key step records the right Alt key through the real key tap and tries it with a
// dictation spoken by flite, and the style step previews the chosen overlay.
//
// The cases run in order, one flow walked from its first step to its last.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "core/model/AppModel.h"
#include "core/platform/JsonUserDefaults.h"
#include "core/shortcuts/ShortcutBackend.h"
#include "linux/LinuxPlatform.h"
#include "linux/X11Compositor.h"
#include "shell/LorvaneApp.h"
#include "shell/UpdateWindow.h"
#include "support/FirstRunApp.h"
#include "support/SpeechSupport.h"
#include "support/SessionAccessibility.h"
#include "support/WidgetQuery.h"
#include "support/XTestInjector.h"
#include "ui/kit/ShortcutRecorder.h"
#include "ui/kit/WaveformView.h"
#include "ui/onboarding/OnboardingShortcutStep.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/overlay/HUDController.h"

namespace {

constexpr int timeoutMs = 20000;

// Counts the typed characters that reach the application's widgets.
struct TypedKeys : QObject {
  int characters = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType())
      characters += int(static_cast<QKeyEvent*>(event)->text().size());
    return false;
  }
};

// The profile every XDG lookup of this process lands in; made before the application.
QTemporaryDir* profileDir = nullptr;

QString sink() {
  const QByteArray s = qgetenv("LORVANE_TEST_SINK");
  return s.isEmpty() ? QStringLiteral("vspk") : QString::fromUtf8(s);
}

using WidgetQuery::button;
using WidgetQuery::texts;

using SessionAccessibility::setAccessibilityEnabled;

}  // namespace

class TestOnboardingE2E : public QObject {
  Q_OBJECT

  std::unique_ptr<LorvaneApp> app_;
  HUDController* hud_ = nullptr;
  QPointer<OnboardingView> view_;
  QString wav_;
  const QString sentence_ = QStringLiteral("Please send me the report by Friday afternoon.");
  XTestInjector injector_;

  AppModel& model() { return app_->model(); }
  QWidget* window() { return app_->window(QStringLiteral("settings")); }
  QAbstractButton* primary() { return WidgetQuery::onboardingPrimary(view_); }
  bool advanceTo(int step) {
    if (!primary() || !primary()->isEnabled()) return false;
    QTest::mouseClick(primary(), Qt::LeftButton);
    return QTest::qWaitFor([&] { return view_ && view_->step() == step && !view_->isTransitioning(); }, timeoutMs);
  }
  // The flow's window is the desktop's active one, so that typed keys reach it.
  bool windowActive() {
    if (!window()) return false;
    window()->activateWindow();
    return QTest::qWaitFor([&] { return window() && window()->isActiveWindow(); }, timeoutMs);
  }
  bool play(const QString& wav) {
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), sink(), wav});
    if (!player.waitForStarted(10000)) return false;
    return QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, 60000) &&
           player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0;
  }
  QString status() { return FirstRunApp::shortcutStatus(view_); }

 private Q_SLOTS:
  void initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X display (scripts/headless-session)");
    QVERIFY(injector_.isOpen());
    QVERIFY(setAccessibilityEnabled(true));
    wav_ = SpeechSupport::speak(sentence_, profileDir->path(), QStringLiteral("sentence"));
    QVERIFY2(!wav_.isEmpty(), "flite and sox make the fixture");

    Platform platform = makeLinuxPlatform();
    QVERIFY2(platform.paths.preferencesFile.startsWith(profileDir->path()), qPrintable(platform.paths.preferencesFile));
    app_ = FirstRunApp::launchApp(std::move(platform), &hud_);
    // A fresh profile: the settings window opens with the flow.
    QTRY_VERIFY_WITH_TIMEOUT(window() && window()->isVisible(), timeoutMs);
    view_ = window()->findChild<OnboardingView*>();
    QVERIFY(view_);
    QCOMPARE(view_->step(), 0);
    QVERIFY(!model().onboardingCompleted());
  }

  void cleanupTestCase() {
    setAccessibilityEnabled(true);
    if (app_) injector_.release(QStringLiteral("Alt_R"));
    app_.reset();
  }

  // The session's virtual microphone opens: step 1 shows "Granted" and may be left.
  void microphoneGranted() {
    QVERIFY(advanceTo(1));
    QTRY_VERIFY_WITH_TIMEOUT(texts(view_->stepContent()).contains(QStringLiteral("Granted")), timeoutMs);
    QVERIFY(model().microphoneGranted());
    QVERIFY(primary()->isEnabled());
  }

  // With the desktop's accessibility switched off, "Turn On" switches it on again and the step
  // shows "Granted".
  void accessibilityTurnOn() {
    QVERIFY(advanceTo(2));
    QTRY_VERIFY_WITH_TIMEOUT(texts(view_->stepContent()).contains(QStringLiteral("Granted")), timeoutMs);
    QVERIFY(setAccessibilityEnabled(false));
    // Moving back and on refreshes, as a user coming back to the step would.
    QTest::mouseClick(button(view_, QStringLiteral("Back")), Qt::LeftButton);
    QVERIFY(advanceTo(2));
    QTRY_VERIFY_WITH_TIMEOUT(button(view_->stepContent(), QStringLiteral("Turn On")), timeoutMs);
    QVERIFY(!model().accessibilityGranted());
    QVERIFY(!primary()->isEnabled());
    QTest::mouseClick(button(view_->stepContent(), QStringLiteral("Turn On")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(texts(view_->stepContent()).contains(QStringLiteral("Granted")), timeoutMs);
    QVERIFY(model().accessibilityGranted());
    QVERIFY(primary()->isEnabled());
  }

  // The hold recorder takes a press and release of the right Alt key from the real keyboard:
  // it shows "Right Alt" and the binding is saved to the preferences file.
  void recordRightAlt() {
    QVERIFY(advanceTo(3));
    QVERIFY(windowActive());
    OnboardingShortcutStep* step = view_->shortcutStep();
    QVERIFY(step);
    QCOMPARE(status(), QStringLiteral("Choose a key other than Fn to try it."));
    QVERIFY(step->fnNote()->isVisibleTo(view_));
    ShortcutRecorder* recorder = step->recorder(ShortcutRole::hold);
    QTest::mouseClick(recorder->findChild<QPushButton*>(), Qt::LeftButton);
    QVERIFY(recorder->isRecording());
    QVERIFY(injector_.press(QStringLiteral("Alt_R")));
    QVERIFY(injector_.release(QStringLiteral("Alt_R")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder->labelText(), QStringLiteral("Right Alt"), timeoutMs);
    QVERIFY(!recorder->isRecording());
    const ShortcutBinding hold = model().shortcutConfiguration().hold;
    QCOMPARE(hold.keyCode, KeyCodes::rightOption);
    QCOMPARE(hold.kind, ShortcutBindingKind::modifierKey);
    QCOMPARE(hold.preset, std::optional(ShortcutPreset::rightOption));
    QCOMPARE(status(), QStringLiteral("Hold Right Alt to try it."));
    // On disk, as the next launch reads it.
    JsonUserDefaults saved(model().platform().paths.preferencesFile);
    const std::optional<QByteArray> data = saved.dataValue(QStringLiteral("shortcutConfiguration"));
    QVERIFY(data);
    const std::optional<ShortcutConfiguration> configuration =
        ShortcutConfiguration::fromJson(QJsonDocument::fromJson(*data).object());
    QVERIFY(configuration);
    QCOMPARE(configuration->hold, hold);
  }

  // Holding the new key starts a real dictation: the overlay shows while the flow stays the
  // active window, the card listens with a live meter, and the words spoken into the virtual
  // microphone come back as "Heard: …" on the same step.
  void tryItLive() {
    QVERIFY(view_ && view_->step() == 3);
    QTRY_VERIFY_WITH_TIMEOUT(model().shortcuts().isTapActive(), timeoutMs);
    QVERIFY(windowActive());
    OnboardingShortcutStep* step = view_->shortcutStep();
    WaveformView* meter = step->meter();
    QVERIFY(meter->params().idle);
    TypedKeys typed;
    qApp->installEventFilter(&typed);

    QVERIFY(injector_.press(QStringLiteral("Alt_R")));
    QTRY_VERIFY_WITH_TIMEOUT(model().isRecording(), timeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(hud_->panel() && hud_->panel()->isVisible(), timeoutMs);
    QVERIFY(window()->isActiveWindow());
    QCOMPARE(status(), QStringLiteral("Listening — say something."));
    QTRY_VERIFY_WITH_TIMEOUT(!meter->params().idle && !meter->params().levels.isEmpty(), timeoutMs);
    const bool played = play(wav_);
    // The meter followed the sound while it played.
    const QList<float> heard = meter->params().levels;
    QVERIFY(injector_.release(QStringLiteral("Alt_R")));
    QVERIFY(played);
    QVERIFY(std::any_of(heard.cbegin(), heard.cend(), [](float level) { return level > 0.14f; }));

    QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(QStringLiteral("Heard: ")), 60000);
    qInfo("%s", qPrintable(status()));
    const QStringList reference = SpeechSupport::words(sentence_);
    const QStringList words = SpeechSupport::words(status().mid(7));
    QVERIFY2(std::any_of(words.cbegin(), words.cend(), [&](const QString& w) { return reference.contains(w); }),
             qPrintable(status()));
    QTRY_VERIFY_WITH_TIMEOUT(!model().isRecording() && model().status() == QStringLiteral("Idle"), 30000);
    // The dictation's target is this app: its words are typed into this window, where the
    // view holds the focus, and press nothing, spaces included.
    const int length = int(model().lastInsertedText().size());
    QVERIFY(length > 0);
    QTRY_VERIFY2_WITH_TIMEOUT(typed.characters >= length, qPrintable(QString::number(typed.characters)), timeoutMs);
    qApp->removeEventFilter(&typed);
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(view_.data()));
    QCOMPARE(view_->step(), 3);
    QVERIFY(!step->isRecording());
    QCOMPARE(model().shortcutConfiguration().hold.keyCode, KeyCodes::rightOption);
    QVERIFY(meter->params().idle);
  }

  // The style step's preview shows the style chosen on it.
  void previewShowsChosenStyle() {
    QVERIFY(advanceTo(4));
    auto* card = view_->stepContent()->findChild<QAbstractButton*>(QStringLiteral("styleCard-Card"));
    QVERIFY(card);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(model().overlayStyle(), OverlayStyle::card);
    QTRY_VERIFY_WITH_TIMEOUT(!hud_->panel() || !hud_->panel()->isVisible(), timeoutMs);
    QTest::mouseClick(button(view_->stepContent(), QStringLiteral("Preview on screen")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(hud_->panel() && hud_->panel()->isVisible(), timeoutMs);
    QCOMPARE(hud_->builtStyle(), std::optional(OverlayStyle::card));
    QVERIFY(model().previewText().has_value());
  }
};

int main(int argc, char** argv) {
  return FirstRunApp::runWithFreshProfile<TestOnboardingE2E>(argc, argv, __FILE__, &profileDir);
}

#include "tst_onboardinge2e.moc"
