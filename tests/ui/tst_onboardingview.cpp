// The first-run flow over a real model on the in-memory platform: navigation and its footer,
// the permission steps, the privacy texts, the key step with its recorders and try-it card, the
// overlay-style cards, the thumbnails, and the two windows that host the flow.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <functional>

#include "core/pipeline/SpeechEngine.h"

#include "core/pipeline/SpeechEngine.h"
#include "core/shortcuts/ShortcutBackend.h"
#include "shell/LorvaneAppWindows.h"
#include "support/ModelFixture.h"
#include "support/WidgetQuery.h"
#include "ui/kit/ShortcutRecorder.h"
#include "ui/onboarding/OnboardingControls.h"
#include "ui/onboarding/OnboardingIcon.h"
#include "ui/onboarding/OnboardingShortcutStep.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/OverlayThumbnail.h"
#include "ui/settings/SettingsView.h"

Q_DECLARE_METATYPE(OverlayStyle)
Q_DECLARE_METATYPE(ShortcutConfiguration)
Q_DECLARE_METATYPE(ShortcutRole)
Q_DECLARE_METATYPE(ShortcutBinding)

namespace {

const AudioFormat usableInput{16000.0, 1, SampleFormat::float32};
const AudioFormat noInput{0.0, 0, SampleFormat::float32};

// The buttons a user can see, by text, in layout order of the view's tree.
QStringList visibleButtons(QWidget* root) {
  QStringList texts;
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
    if (button->isVisibleTo(root) && !button->text().isEmpty()) texts << button->text();
  return texts;
}

using WidgetQuery::button;
using WidgetQuery::texts;

void deleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QString screenshotPath(const QString& name) {
  const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/onboarding");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name;
}

QPalette darkPalette() {
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Window, QColor(30, 30, 32));
  palette.setColor(QPalette::WindowText, QColor(236, 236, 238));
  palette.setColor(QPalette::Text, QColor(236, 236, 238));
  palette.setColor(QPalette::Base, QColor(40, 40, 42));
  // The recorders are the desktop's own push buttons: they take a dark theme's button colours.
  palette.setColor(QPalette::Button, QColor(52, 52, 56));
  palette.setColor(QPalette::ButtonText, QColor(236, 236, 238));
  return palette;
}

// One model over the fakes and a shown flow, with the permissions as the test sets them.
struct Flow {
  // prepare: changes to the fakes before the model and the view are built.
  explicit Flow(bool microphone = true, bool accessibility = true,
                const std::function<void(ModelFixture&)>& prepare = {}) {
    setPermissions(microphone, accessibility);
    // A key X11 reports: the key step lets the flow walk on.
    fixture.storeReportableShortcut();
    if (prepare) prepare(fixture);
    fixture.build();
    view = std::make_unique<OnboardingView>(model());
    view->show();
  }
  AppModel& model() { return *fixture.model; }
  void setPermissions(bool microphone, bool accessibility) {
    fixture.audioInput->format = microphone ? usableInput : noInput;
    fixture.audioInput->opens = microphone;
    fixture.accessibility->trusted = accessibility;
  }
  // Walks forward to `step` with every permission present, then sets them as given.
  void goTo(int step, bool microphone = true, bool accessibility = true) {
    setPermissions(true, true);
    model().refreshPermissions();
    while (view->step() < step) primary()->click();
    setPermissions(microphone, accessibility);
    model().refreshPermissions();
  }
  QAbstractButton* primary() { return WidgetQuery::onboardingPrimary(view.get()); }
  void pressReturn() { QTest::keyClick(view.get(), Qt::Key_Return); }

  ModelFixture fixture;
  std::unique_ptr<OnboardingView> view;
};


// X keycodes of a common PC keymap and the codes the key tap reports for them.
enum Scan : quint32 { returnKey = 36, controlL = 37, k = 45, a = 38, space = 65, f5 = 71, altR = 108 };
QHash<quint32, quint16> pcKeymap() {
  return {{returnKey, 36}, {controlL, 59}, {k, 40}, {a, 0}, {space, 49}, {f5, 96}, {altR, 61}};
}

ShortcutBinding fnHold() { return ShortcutConfiguration::defaultConfiguration().hold; }
ShortcutBinding fnToggle() { return ShortcutConfiguration::defaultConfiguration().toggle; }
ShortcutBinding rightOption() {
  return {KeyCodes::rightOption, QStringLiteral("Right Alt"), {}, ShortcutBindingKind::modifierKey,
          ShortcutPreset::rightOption, KeyCodeSet{KeyCodes::rightOption}};
}
ShortcutBinding f5Key() { return {96, QStringLiteral("F5"), {}, ShortcutBindingKind::key, ShortcutPreset::f5, {}}; }
ShortcutBinding controlK() {
  return {40, QStringLiteral("K"), ShortcutModifiers::control, ShortcutBindingKind::key, std::nullopt,
          KeyCodeSet{KeyCodes::leftControl}};
}
ShortcutConfiguration configuration(ShortcutBinding hold, ShortcutBinding toggle,
                                    ShortcutBinding copyAgain = ShortcutBinding::disabled()) {
  ShortcutConfiguration c = ShortcutConfiguration::disabled();
  c.hold = std::move(hold);
  c.toggle = std::move(toggle);
  c.copyAgain = std::move(copyAgain);
  return c;
}

// The key step with a keymap, on the shortcuts given.
struct KeyFlow : Flow {
  explicit KeyFlow(const ShortcutConfiguration& shortcuts = ShortcutConfiguration::defaultConfiguration(),
                   const std::function<void(ModelFixture&)>& prepare = {})
      : Flow(true, true, prepare) {
    fixture.keyEventTap->keymap = pcKeymap();
    model().setShortcutConfiguration(shortcuts);
    model().applyActivation();
    goTo(3);
  }
  OnboardingShortcutStep* step() { return view->shortcutStep(); }
  ShortcutRecorder* recorder(ShortcutRole role) { return step()->recorder(role); }
  QAbstractButton* recorderButton(ShortcutRole role) {
    return recorder(role)->findChildren<QPushButton*>().value(0);
  }
  QString status() { return step()->findChild<QLabel*>("testStatus")->text(); }
  // A key as the desktop delivers it: to the widget with the focus.
  void key(quint32 scan, bool press, Qt::Key qtKey = Qt::Key_unknown, const QString& text = {}) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, Qt::NoModifier, scan, 0, 0, text);
    QApplication::sendEvent(target, &event);
  }
  void type(quint32 scan, Qt::Key qtKey, const QString& text) {
    key(scan, true, qtKey, text);
    key(scan, false, qtKey, text);
  }
  // Whether the key tap's press of F5 is claimed by the shortcuts: never in capture mode.
  bool f5Claimed() {
    const bool claimed = fixture.keyEventTap->send({KeyEventType::keyDown, 96, 0});
    fixture.keyEventTap->send({KeyEventType::keyUp, 96, 0});
    return claimed;
  }
};

}  // namespace

class TestOnboardingView : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() { deleteDeferred(); }

  void footer_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<bool>("accessibility");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("primaryEnabled");
    QTest::addColumn<int>("stepAfterReturn");
    const QStringList permissionMissing{"Skip for now", "Back", "Continue"};
    const QStringList middle{"Back", "Continue"};
    QTest::newRow("welcome") << 0 << false << false << QStringList{"Get started"} << true << 1;
    QTest::newRow("microphone missing") << 1 << false << true << permissionMissing << false << 1;
    QTest::newRow("microphone granted") << 1 << true << false << middle << true << 2;
    QTest::newRow("accessibility missing") << 2 << true << false << permissionMissing << false << 2;
    QTest::newRow("accessibility granted") << 2 << false << true << middle << true << 3;
    QTest::newRow("key, nothing granted") << 3 << false << false << middle << true << 4;
    QTest::newRow("overlay, nothing granted") << 4 << false << false << QStringList{"Back", "Finish setup"} << true
                                              << 4;
  }
  // Which buttons the footer shows on each step, whether the primary one may advance, and
  // that Return does exactly what pressing it would.
  void footer() {
    QFETCH(int, step);
    QFETCH(bool, microphone);
    QFETCH(bool, accessibility);
    QFETCH(QStringList, buttons);
    QFETCH(bool, primaryEnabled);
    QFETCH(int, stepAfterReturn);
    Flow flow;
    flow.goTo(step, microphone, accessibility);
    QCOMPARE(flow.view->step(), step);
    QCOMPARE(flow.view->canAdvance(), primaryEnabled);

    // The footer's buttons come after the step's own in the tree.
    const QStringList shown = visibleButtons(flow.view.get());
    QCOMPARE(shown.mid(shown.size() - buttons.size()), buttons);
    QVERIFY(flow.primary());
    QCOMPARE(flow.primary()->isEnabled(), primaryEnabled);

    flow.pressReturn();
    QCOMPARE(flow.view->step(), stepAfterReturn);
    if (step == 4) QCOMPARE(flow.model().onboardingCompleted(), true);
    else QCOMPARE(flow.model().onboardingCompleted(), false);
  }

  // The key step's Continue waits for a dictation shortcut that can fire here: while every
  // enabled hold or toggle binding needs Fn, which X11 never reports, it stays disabled (and
  // "Skip for now" is offered); a key that fires, or both switched off, enables it.
  void keyStepContinue_data() {
    QTest::addColumn<ShortcutConfiguration>("shortcuts");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("default: Fn and Cmd + Fn") << ShortcutConfiguration::defaultConfiguration() << false;
    QTest::newRow("Fn hold only") << configuration(fnHold(), ShortcutBinding::disabled()) << false;
    QTest::newRow("Fn toggle, paste again on F5") << configuration(ShortcutBinding::disabled(), fnToggle(), f5Key())
                                                  << false;
    QTest::newRow("Fn hold, F5 toggle") << configuration(fnHold(), f5Key()) << true;
    QTest::newRow("right Option hold") << configuration(rightOption(), ShortcutBinding::disabled()) << true;
    QTest::newRow("both off") << ShortcutConfiguration::disabled() << true;
  }
  void keyStepContinue() {
    QFETCH(ShortcutConfiguration, shortcuts);
    QFETCH(bool, enabled);
    KeyFlow flow(shortcuts);
    QCOMPARE(flow.view->step(), 3);
    QCOMPARE(flow.view->canAdvance(), enabled);
    QCOMPARE(flow.primary()->text(), QStringLiteral("Continue"));
    QCOMPARE(flow.primary()->isEnabled(), enabled);
    QCOMPARE(button(flow.view.get(), "Skip for now") != nullptr, !enabled);
    flow.pressReturn();
    QCOMPARE(flow.view->step(), enabled ? 4 : 3);
    if (enabled) return;

    // Choosing a key that fires enables it at once, and Fn again disables it.
    flow.model().setShortcutConfiguration(flow.model().shortcutConfiguration().replacing(ShortcutRole::hold, f5Key()));
    QVERIFY(flow.primary()->isEnabled());
    QVERIFY(!button(flow.view.get(), "Skip for now"));
    flow.model().setShortcutConfiguration(flow.model().shortcutConfiguration().replacing(ShortcutRole::hold, fnHold()));
    QVERIFY(!flow.primary()->isEnabled());
    QVERIFY(button(flow.view.get(), "Skip for now"));
  }

  void navigation() {
    Flow flow(false, false);
    QCOMPARE(flow.view->step(), 0);
    flow.primary()->click();
    QCOMPARE(flow.view->step(), 1);
    button(flow.view.get(), "Skip for now")->click();
    QCOMPARE(flow.view->step(), 2);
    button(flow.view.get(), "Back")->click();
    QCOMPARE(flow.view->step(), 1);
    // Each step is built anew.
    QPointer<QWidget> first = flow.view->stepContent();
    button(flow.view.get(), "Skip for now")->click();
    button(flow.view.get(), "Back")->click();
    QVERIFY(!first);
  }

  // Steps changing faster than the transition leave neither a half-faded step nor a picture of
  // an old one behind.
  void transition() {
    Flow flow;
    flow.goTo(3);
    QAbstractButton* back = button(flow.view.get(), "Back");
    back->click();
    QVERIFY(flow.view->isTransitioning());
    QCOMPARE(flow.view->step(), 2);
    back->click();
    back->click();
    QCOMPARE(flow.view->step(), 0);
    QTRY_VERIFY(!flow.view->isTransitioning());
    QWidget* page = flow.view->stepArea()->widget();
    QVERIFY(!page->graphicsEffect());
    QCOMPARE(page->layout()->contentsMargins(), QMargins(30, 22, 30, 22));
    for (QLabel* label : flow.view->findChildren<QLabel*>()) QVERIFY(label->pixmap().isNull());
  }

  void header_data() {
    QTest::addColumn<int>("lastStep");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("primary");
    const QStringList five = OnboardingView::defaultTitles();
    QTest::newRow("first") << 4 << five << 0 << "Welcome" << "Step 1 of 5" << "Get started";
    QTest::newRow("third") << 4 << five << 2 << "Accessibility" << "Step 3 of 5" << "Continue";
    QTest::newRow("last") << 4 << five << 4 << "Overlay" << "Step 5 of 5" << "Finish setup";
    QTest::newRow("three steps, last") << 2 << five << 2 << "Accessibility" << "Step 3 of 3" << "Finish setup";
    QTest::newRow("one step") << 0 << QStringList{"Only"} << 0 << "Only" << "Step 1 of 1" << "Finish setup";
  }
  void header() {
    QFETCH(int, lastStep);
    QFETCH(QStringList, titles);
    QFETCH(int, step);
    QFETCH(QString, title);
    QFETCH(QString, counter);
    QFETCH(QString, primary);
    ModelFixture fixture;
    fixture.storeReportableShortcut();
    AppModel& model = fixture.build();
    OnboardingView view(model, {}, lastStep, titles);
    view.show();
    for (int i = 0; i < step; ++i) button(&view, i == 0 ? "Get started" : "Continue")->click();
    QCOMPARE(view.step(), step);
    const QStringList shown = texts(&view);
    QVERIFY2(shown.contains(title), qPrintable(shown.join(" | ")));
    QVERIFY(shown.contains(counter));
    QVERIFY(button(&view, primary));
    // The accent bars: one per step up to the current one, each 4 high; the rest faint.
    const QImage image = view.grab().toImage();
    const QColor accent = SettingsTheme::color(SettingsColor::accent, &view);
    const int barWidth = (560 - 5 * lastStep) / (lastStep + 1);
    for (int i = 0; i <= lastStep; ++i) {
      const QColor pixel = image.pixelColor(30 + i * (barWidth + 5) + barWidth / 2, 28);
      const bool isAccent = qAbs(pixel.red() - accent.red()) <= 2 && qAbs(pixel.green() - accent.green()) <= 2 &&
                            qAbs(pixel.blue() - accent.blue()) <= 2;
      QVERIFY2(isAccent == (i <= step), qPrintable(pixel.name() + " " + accent.name()));
    }
    QCOMPARE(view.size(), QSize(620, 580));
  }

  // The model's permission state is read again when the flow is shown and after every step
  // change, so a permission granted meanwhile shows as soon as the user moves.
  void refreshes() {
    ModelFixture fixture;
    fixture.audioInput->format = noInput;
    AppModel& model = fixture.build();
    OnboardingView view(model);
    const int before = fixture.audioInput->inputFormatQueries;
    view.show();
    QCOMPARE(fixture.audioInput->inputFormatQueries - before, 1);
    button(&view, "Get started")->click();
    QCOMPARE(fixture.audioInput->inputFormatQueries - before, 2);
    QVERIFY(!model.microphoneGranted());
    fixture.audioInput->format = usableInput;  // granted while the window stays open
    button(&view, "Skip for now")->click();
    button(&view, "Back")->click();
    QCOMPARE(fixture.audioInput->inputFormatQueries - before, 4);
    QVERIFY(model.microphoneGranted());
    QVERIFY(button(&view, "Continue")->isEnabled());
  }

  void flagTurningTrue_data() {
    QTest::addColumn<int>("step");
    QTest::newRow("microphone") << 1;
    QTest::newRow("accessibility") << 2;
  }
  // The footer follows the model: when the permission arrives, Continue enables and Skip goes
  // without any action in the flow.
  void flagTurningTrue() {
    QFETCH(int, step);
    Flow flow;
    flow.goTo(step, step != 1, step != 2);
    QVERIFY(button(flow.view.get(), "Skip for now"));
    QVERIFY(!flow.primary()->isEnabled());
    flow.pressReturn();
    QCOMPARE(flow.view->step(), step);
    if (step == 1) flow.model().setMicrophoneGranted(true);
    else flow.model().setAccessibilityGranted(true);
    QVERIFY(!button(flow.view.get(), "Skip for now"));
    QVERIFY(flow.primary()->isEnabled());
    QVERIFY(texts(flow.view->stepContent()).contains("Granted"));
    flow.pressReturn();
    QCOMPARE(flow.view->step(), step + 1);
  }

  // A short step stands centred in the area and does not scroll.
  void shortStepCentred_data() {
    QTest::addColumn<int>("step");
    for (int step = 0; step <= 4; ++step) QTest::newRow(qPrintable(QString::number(step))) << step;
  }
  void shortStepCentred() {
    QFETCH(int, step);
    Flow flow;
    flow.goTo(step);
    QTRY_VERIFY(!flow.view->isTransitioning());
    QScrollArea* area = flow.view->stepArea();
    QCOMPARE(area->verticalScrollBar()->maximum(), 0);
    QWidget* content = flow.view->stepContent();
    QCOMPARE(content->width(), 500);
    const QRect inArea(content->mapTo(area->viewport(), QPoint(0, 0)), content->size());
    QVERIFY(inArea.top() >= 22);
    QVERIFY(qAbs(inArea.top() - (area->viewport()->height() - inArea.bottom() - 1)) <= 1);
    QVERIFY(qAbs(inArea.left() - (area->viewport()->width() - inArea.right() - 1)) <= 1);
  }

  void finishInHosts_data() {
    QTest::addColumn<bool>("onboardingWindow");
    QTest::newRow("settings window") << false;
    QTest::newRow("onboarding window") << true;
  }
  // "Finish setup" completes the onboarding; the host then drops the flow with deleteLater (the
  // settings window for its settings view, the onboarding window by closing).
  void finishInHosts() {
    QFETCH(bool, onboardingWindow);
    ModelFixture fixture;
    AppModel& model = fixture.build();
    QPointer<AppWindow> window;
    QPointer<QWidget> flow;
    int dismissals = 0;
    if (onboardingWindow) {
      auto* content = new OnboardingWindowContent(model, AppViews::standard(), [&] {
        ++dismissals;
        if (window) window->close();
      });
      window = new AppWindow(QStringLiteral("onboarding"), QStringLiteral("Welcome to Lorvane"), content);
      flow = content->view();
    } else {
      auto* content = new SettingsWindowContent(model, AppViews::standard());
      window = new AppWindow(QStringLiteral("settings"), QStringLiteral("Lorvane"), content);
      flow = content->view();
    }
    window->show();
    auto* view = qobject_cast<OnboardingView*>(flow.data());
    QVERIFY(view);
    QTRY_COMPARE(window->size(), QSize(620, 580));
    while (view->step() < 4) {
      QAbstractButton* next = button(view, "Skip for now");
      if (!next) next = button(view, view->step() == 0 ? "Get started" : "Continue");
      next->click();
    }
    button(view, "Finish setup")->click();
    QVERIFY(model.onboardingCompleted());
    QCOMPARE(fixture.defaults->boolValue(QStringLiteral("onboardingCompleted")), std::optional<bool>(true));
    QCOMPARE(dismissals, onboardingWindow ? 1 : 0);
    deleteDeferred();
    QVERIFY(!flow);
    if (onboardingWindow) {
      QVERIFY(!window);
    } else {
      QVERIFY(window);
      QVERIFY(window->findChildren<OnboardingView*>().isEmpty());
      // The settings view takes the flow's place, at its own size.
      QCOMPARE(window->findChildren<SettingsView*>().size(), 1);
      QTRY_COMPARE(window->size(), SettingsView::fixedSize);
      // The "settings" window as the user meets it after onboarding, settled (its queued
      // unfocusing of the search field done), for review.
      QTRY_VERIFY(!window->findChild<SettingsView*>()->searchFocused());
      QVERIFY(window->grab().save(screenshotPath(QStringLiteral("settings-window-after-onboarding.png"))));
      delete window;
    }
  }

  void privacyTexts_data() {
    QTest::addColumn<std::function<void(AppModel&)>>("setUp");
    QTest::addColumn<QString>("privacy");
    QTest::addColumn<QString>("microphoneIntro");
    using SetUp = std::function<void(AppModel&)>;
    const auto remote = [](AppModel& m, AIProvider provider) {
      m.setAIProvider(provider);
      m.setAIEndpoint(QStringLiteral("https://api.example.com/v1"));
      m.setAIModel(QStringLiteral("model-1"));
      m.setAIKeyConfigured(true);
    };
    QTest::newRow("nothing leaves") << SetUp([](AppModel&) {}) << "Audio and text never leave this computer."
                                    << "Lorvane listens only while you hold the key. Nothing is recorded to disk.";
    QTest::newRow("provider transcription")
        << SetUp([remote](AppModel& m) {
             remote(m, AIProvider::groq);
             m.setAITranscriptionEnabled(true);
             m.setAITranscriptionModel(QStringLiteral("whisper-large-v3"));
           })
        << "Audio goes to Groq for transcription; text for AI features."
        << "Lorvane listens only while you hold the key. A temporary audio file is written, sent to Groq, then "
           "deleted.";
    QTest::newRow("remote text AI")
        << SetUp([remote](AppModel& m) {
             remote(m, AIProvider::openAI);
             m.setAIEnabled(true);
           })
        << "Only the text you dictated or selected is sent to your provider."
        << "Lorvane listens only while you hold the key. Nothing is recorded to disk.";
    QTest::newRow("local text AI")
        << SetUp([](AppModel& m) {
             m.setAIProvider(AIProvider::ollama);
             m.setAIEndpoint(QStringLiteral("http://localhost:11434/v1"));
             m.setAIModel(QStringLiteral("llama3"));
             m.setAIEnabled(true);
           })
        << "Audio and text never leave this computer."
        << "Lorvane listens only while you hold the key. Nothing is recorded to disk.";
  }
  // The welcome and microphone steps never claim that nothing leaves the computer when it does.
  void privacyTexts() {
    QFETCH(std::function<void(AppModel&)>, setUp);
    QFETCH(QString, privacy);
    QFETCH(QString, microphoneIntro);
    ModelFixture fixture;
    AppModel& model = fixture.build();
    setUp(model);
    OnboardingView view(model);
    view.show();
    QStringList shown = texts(view.stepContent());
    QVERIFY2(shown.contains(privacy), qPrintable(shown.join(" | ")));
    QVERIFY(shown.contains("The on-device recogniser. No network needed."));
    button(&view, "Get started")->click();
    shown = texts(view.stepContent());
    QVERIFY2(shown.contains(microphoneIntro), qPrintable(shown.join(" | ")));
    QVERIFY(shown.contains("Your desktop doesn’t ask. You can change or mute the microphone later in your "
                           "desktop’s sound settings."));
  }

  void permissionSteps_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QStringList>("stepButtons");
    QTest::newRow("microphone granted") << 1 << true << QStringList{};
    QTest::newRow("microphone missing") << 1 << false << QStringList{"Allow access"};
    QTest::newRow("accessibility granted") << 2 << true << QStringList{};
    QTest::newRow("accessibility missing") << 2 << false << QStringList{"Turn On", "Recheck"};
  }
  void permissionSteps() {
    QFETCH(int, step);
    QFETCH(bool, granted);
    QFETCH(QStringList, stepButtons);
    Flow flow;
    flow.goTo(step, step == 1 ? granted : true, step == 2 ? granted : true);
    QWidget* content = flow.view->stepContent();
    QCOMPARE(visibleButtons(content), stepButtons);
    QCOMPARE(texts(content).contains("Granted"), granted);
    if (step == 2) {
      QVERIFY(texts(content).contains(
          "To type into other apps, Lorvane needs accessibility switched on for your desktop."));
      QVERIFY(texts(content).contains("“Turn On” switches accessibility on for your whole desktop. Apps that were "
                                      "open before expose their text fields only after you quit and reopen them."));
    }
  }

  void allowAccess_data() {
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("granted") << true << false;
    QTest::newRow("refused") << false << false;
    QTest::newRow("window closed mid-request") << true << true;
  }
  // "Allow access" asks off the main thread and refreshes the model when the answer comes,
  // whether or not the flow is still there.
  void allowAccess() {
    QFETCH(bool, opens);
    QFETCH(bool, closeWindow);
    Flow flow;
    flow.goTo(1, false, true);
    QAbstractButton* allow = button(flow.view->stepContent(), "Allow access");
    QVERIFY(allow);
    // What the system answers once asked: the input source exists only when the probe opens.
    flow.fixture.audioInput->opens = opens;
    if (opens) flow.fixture.audioInput->format = usableInput;
    const int queries = flow.fixture.audioInput->inputFormatQueries;
    // The answer comes only after the window went, however fast the probe.
    flow.fixture.audioInput->holdProbes(closeWindow);
    allow->click();
    if (closeWindow) flow.view.reset();
    flow.fixture.audioInput->holdProbes(false);
    QTRY_COMPARE(flow.fixture.audioInput->probes.load(), 1);
    QTRY_VERIFY(flow.fixture.audioInput->inputFormatQueries > queries);
    QCOMPARE(flow.model().microphoneGranted(), opens);
    if (closeWindow) return;
    QWidget* content = flow.view->stepContent();
    QCOMPARE(texts(content).contains("Granted"), opens);
    QCOMPARE(bool(button(content, "Allow access")), !opens);
    QCOMPARE(flow.primary()->isEnabled(), opens);
    QCOMPARE(flow.view->step(), 1);
    if (!opens) {
      // It can be asked again.
      button(content, "Allow access")->click();
      QTRY_COMPARE(flow.fixture.audioInput->probes.load(), 2);
    }
  }

  void turnOn_data() {
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<int>("prompts");
    QTest::newRow("untrusted: prompts") << false << 1;
    QTest::newRow("trusted meanwhile: only refreshes") << true << 0;
  }
  void turnOn() {
    QFETCH(bool, trusted);
    QFETCH(int, prompts);
    Flow flow;
    flow.goTo(2, true, false);
    QAbstractButton* turnOn = button(flow.view->stepContent(), "Turn On");
    QVERIFY(turnOn);
    flow.fixture.accessibility->trusted = trusted;
    turnOn->click();
    QCOMPARE(flow.fixture.accessibility->prompts.load(), prompts);
    QCOMPARE(flow.model().accessibilityGranted(), trusted);
    QCOMPARE(texts(flow.view->stepContent()).contains("Granted"), trusted);
    QCOMPARE(flow.primary()->isEnabled(), trusted);
  }

  void recheck() {
    Flow flow;
    flow.goTo(2, true, false);
    flow.fixture.accessibility->trusted = true;
    button(flow.view->stepContent(), "Recheck")->click();
    QCOMPARE(flow.fixture.accessibility->prompts.load(), 0);
    QVERIFY(texts(flow.view->stepContent()).contains("Granted"));
    QVERIFY(visibleButtons(flow.view->stepContent()).isEmpty());
  }

  // Buttons take the focus from Tab only: after a click the view keeps it, so typed text
  // (a space from a dictation) presses nothing.
  void clicksLeaveFocusOnView() {
    Flow flow;
    flow.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(flow.view.get()));
    flow.primary()->click();
    QTest::mouseClick(button(flow.view.get(), "Back"), Qt::LeftButton);
    QCOMPARE(flow.view->step(), 0);
    QCOMPARE(QApplication::focusWidget(), flow.view.get());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(flow.view->step(), 0);
    for (QAbstractButton* b : flow.view->findChildren<QAbstractButton*>())
      QCOMPARE(b->focusPolicy(), Qt::TabFocus);
  }

  void styleCards_data() {
    QTest::addColumn<QList<int>>("presses");  // 0 capsule, 1 card
    QTest::newRow("card") << QList<int>{1};
    QTest::newRow("card twice") << QList<int>{1, 1};
    QTest::newRow("the chosen one") << QList<int>{0};
    QTest::newRow("card then capsule") << QList<int>{1, 0};
  }
  // Each press saves the preference, also of the style already chosen; the checkmark and the
  // accent border follow the model.
  void styleCards() {
    QFETCH(QList<int>, presses);
    Flow flow;
    flow.goTo(4);
    QWidget* content = flow.view->stepContent();
    auto cards = QList<QAbstractButton*>{content->findChild<QAbstractButton*>("styleCard-Capsule"),
                                         content->findChild<QAbstractButton*>("styleCard-Card")};
    QVERIFY(cards[0] && cards[1]);
    QCOMPARE(flow.model().overlayStyle(), OverlayStyle::capsule);
    QVERIFY(cards[0]->findChild<QWidget*>("checkmark")->isVisibleTo(cards[0]));
    QVERIFY(!cards[1]->findChild<QWidget*>("checkmark")->isVisibleTo(cards[1]));
    for (int press : presses) {
      const int saves = flow.fixture.defaults->saves;
      QTest::mouseClick(cards[press], Qt::LeftButton, {}, QPoint(20, 20));
      QVERIFY(flow.fixture.defaults->saves > saves);
      const OverlayStyle chosen = allOverlayStyles[press];
      QCOMPARE(flow.model().overlayStyle(), chosen);
      QCOMPARE(flow.fixture.defaults->stringValue(QStringLiteral("overlayStyle")),
               std::optional<QString>(press == 0 ? QStringLiteral("capsule") : QStringLiteral("card")));
      for (int i = 0; i < 2; ++i) QCOMPARE(cards[i]->findChild<QWidget*>("checkmark")->isVisibleTo(cards[i]), i == press);
    }
    // A change from elsewhere moves the mark too.
    flow.model().setOverlayStyle(OverlayStyle::card);
    QVERIFY(cards[1]->findChild<QWidget*>("checkmark")->isVisibleTo(cards[1]));
    QVERIFY(!cards[0]->findChild<QWidget*>("checkmark")->isVisibleTo(cards[0]));
    QCOMPARE(cards[0]->width(), cards[1]->width());
    // The descriptions wrap inside the cards instead of being cut off.
    for (QAbstractButton* card : cards)
      for (QLabel* label : card->findChildren<QLabel*>())
        if (label->wordWrap()) {
          QVERIFY(label->height() >= label->heightForWidth(label->width()));
          QVERIFY(card->rect().contains(QRect(label->mapTo(card, QPoint(0, 0)), label->size())));
        }
    QCOMPARE(flow.fixture.hud->shows, 0);  // choosing does not preview
  }

  void preview() {
    Flow flow;
    flow.goTo(4);
    QTest::mouseClick(flow.view->stepContent()->findChild<QAbstractButton*>("styleCard-Card"), Qt::LeftButton, {},
                      QPoint(20, 20));
    button(flow.view.get(), "Preview on screen")->click();
    QVERIFY(flow.model().previewTask().has_value());
    QCOMPARE(flow.fixture.hud->shows, 1);
    QCOMPARE(flow.model().overlayStyle(), OverlayStyle::card);
    // The preview is the model's own: it ends by itself, the flow untouched.
    flow.fixture.scheduler->advance(std::chrono::seconds(5));
    QCOMPARE(flow.fixture.hud->hides, 1);
    QCOMPARE(flow.model().previewText(), std::nullopt);
    QCOMPARE(flow.view->step(), 4);
  }

  void thumbnail_data() {
    QTest::addColumn<OverlayStyle>("style");
    QTest::addColumn<QList<float>>("demo");
    QTest::addColumn<int>("bars");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<qreal>("firstX");
    QList<float> sample{0.3f, 0.72f, 0.45f, 0.9f, 0.55f, 0.8f, 0.35f, 0.66f, 0.5f, 0.86f, 0.4f, 0.62f, 0.3f, 0.75f};
    QList<float> longList;
    for (int i = 0; i < 24; ++i) longList << (i < 8 ? 1.0f : 0.5f);
    QTest::newRow("capsule") << OverlayStyle::capsule << sample << 10 << QSize(42, 15) << 2.0;
    QTest::newRow("card") << OverlayStyle::card << sample << 16 << QSize(84, 13) << 11.0;
    QTest::newRow("capsule, empty") << OverlayStyle::capsule << QList<float>{} << 10 << QSize(42, 15) << 2.0;
    QTest::newRow("card, empty") << OverlayStyle::card << QList<float>{} << 16 << QSize(84, 13) << 11.0;
    QTest::newRow("card, over-long") << OverlayStyle::card << longList << 16 << QSize(84, 13) << 11.0;
  }
  // The meters stand inside their frames, inside the miniature, inside the 76-high backdrop.
  void thumbnail() {
    QFETCH(OverlayStyle, style);
    QFETCH(QList<float>, demo);
    QFETCH(int, bars);
    QFETCH(QSize, frame);
    QFETCH(qreal, firstX);
    OverlayThumbnail thumbnail(style, demo);
    thumbnail.resize(230, OverlayThumbnail::fixedHeight);
    thumbnail.show();
    QCOMPARE(thumbnail.height(), 76);
    WaveformView* meter = thumbnail.meter();
    QCOMPARE(meter->size(), frame);
    const QRect meterInThumbnail(meter->mapTo(&thumbnail, QPoint(0, 0)), meter->size());
    QVERIFY(thumbnail.surface()->geometry().contains(meterInThumbnail));
    QVERIFY(thumbnail.rect().contains(thumbnail.surface()->geometry()));
    if (style == OverlayStyle::card) QCOMPARE(thumbnail.surface()->width(), 134);
    const QList<WaveformBar> drawn = WaveformView::bars(meter->params(), QSizeF(frame));
    QCOMPARE(drawn.size(), bars);
    QCOMPARE(drawn.first().rect.left(), firstX);
    for (const WaveformBar& bar : drawn) {
      QVERIFY(QRectF(QPointF(0, 0), QSizeF(frame)).contains(bar.rect));
      QCOMPARE(bar.rect.width(), 2.0);
      if (demo.isEmpty()) {
        QCOMPARE(bar.opacity, 0.55);
        QCOMPARE(bar.rect.height(), std::max(0.14 * frame.height(), 2.5));
      }
    }
    if (demo.size() > bars) {
      // Only the newest entries are drawn: the eight loud oldest ones are gone.
      for (const WaveformBar& bar : drawn) QVERIFY(bar.rect.height() < frame.height());
    }
  }

  void fnNote_data() {
    QTest::addColumn<ShortcutConfiguration>("shortcuts");
    QTest::addColumn<bool>("shown");
    ShortcutBinding disabledOnFn = ShortcutBinding::disabled();
    disabledOnFn.keyCode = KeyCodes::function;
    disabledOnFn.modifiers = ShortcutModifiers::function;
    ShortcutBinding f5WithFn = f5Key();
    f5WithFn.modifiers = ShortcutModifiers::function;
    QTest::newRow("defaults: hold on the Fn key") << ShortcutConfiguration::defaultConfiguration() << true;
    QTest::newRow("Fn key on toggle only") << configuration(rightOption(), fnToggle()) << true;
    QTest::newRow("Fn as a modifier") << configuration(rightOption(), f5WithFn) << true;
    QTest::newRow("no Fn") << configuration(rightOption(), controlK()) << false;
    QTest::newRow("a disabled binding on 63") << configuration(disabledOnFn, controlK()) << false;
    QTest::newRow("Fn on paste again only") << configuration(rightOption(), controlK(), fnHold()) << false;
  }
  // The note shows while the hold or toggle binding needs Fn, and follows the configuration.
  void fnNote() {
    QFETCH(ShortcutConfiguration, shortcuts);
    QFETCH(bool, shown);
    KeyFlow flow(shortcuts);
    QWidget* note = flow.step()->fnNote();
    QCOMPARE(note->isVisibleTo(flow.view.get()), shown);
    QCOMPARE(texts(flow.view->stepContent()).contains("X11 never reports the Fn key, so a shortcut that uses Fn never fires. Click it "
                                  "and press another key, such as the right Alt key."),
             shown);
    // Changed elsewhere (the settings window), the note follows.
    flow.model().setShortcutConfiguration(shown ? configuration(rightOption(), controlK())
                                                : ShortcutConfiguration::defaultConfiguration());
    QCOMPARE(note->isVisibleTo(flow.view.get()), !shown);
  }

  void fnNoteNamesAFreeKey_data() {
    QTest::addColumn<QList<quint16>>("typing");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("key");
    QTest::newRow("plain Alt on the right Alt key (us)") << QList<quint16>{} << true << "the right Alt key";
    QTest::newRow("AltGr on the right Alt key (de, fr, gb)") << QList<quint16>{61} << true << "the right Ctrl key";
    QTest::newRow("AltGr, and Compose on the right Ctrl key") << QList<quint16>{61, 62} << true << "F5";
    QTest::newRow("a layout that cannot be read") << QList<quint16>{} << false << "the right Ctrl key";
  }
  // The note suggests a key that types nothing on the layout in use: on a step built on that
  // layout, and on one built before a switch to it, once the shortcuts change.
  void fnNoteNamesAFreeKey() {
    QFETCH(QList<quint16>, typing);
    QFETCH(bool, readable);
    QFETCH(QString, key);
    const QString note = QStringLiteral(
                             "X11 never reports the Fn key, so a shortcut that uses Fn never fires. Click it and press "
                             "another key, such as ") +
                         key + u'.';
    const auto layout = [&](ModelFixture& fixture) {
      fixture.keyboardLayout->typing = QSet<quint16>(typing.cbegin(), typing.cend());
      fixture.keyboardLayout->readable = readable;
    };
    KeyFlow built(ShortcutConfiguration::defaultConfiguration(), layout);
    QVERIFY(built.step()->fnNote()->isVisibleTo(built.view.get()));
    QVERIFY2(texts(built.view->stepContent()).contains(note), qPrintable(texts(built.view->stepContent()).join('\n')));

    KeyFlow switched;
    layout(switched.fixture);
    switched.model().setShortcutConfiguration(configuration(fnHold(), controlK()));
    QVERIFY(switched.step()->fnNote()->isVisibleTo(switched.view.get()));
    QVERIFY(texts(switched.view->stepContent()).contains(note));
  }

  void testStatus_data() {
    QTest::addColumn<ShortcutConfiguration>("shortcuts");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QString>("finalized");
    QTest::addColumn<QString>("changing");
    QTest::addColumn<QString>("status");
    const ShortcutConfiguration off = ShortcutConfiguration::disabled();
    const QString choose = QStringLiteral("Choose a key other than Fn to try it.");
    const QString activationOff = QStringLiteral("Activation is off — start dictation from the tray icon.");
    const QString holdRight = QStringLiteral("Hold Right Alt to try it.");
    const QString pressControlK = QStringLiteral("Press ") + controlK().displayName() + QStringLiteral(" to try it.");
    const ShortcutConfiguration fnOnly = ShortcutConfiguration::defaultConfiguration();
    QTest::newRow("defaults: Fn cannot fire") << fnOnly << false << "" << "" << choose;
    QTest::newRow("hold on Right Alt") << configuration(rightOption(), fnToggle()) << false << "" << "" << holdRight;
    QTest::newRow("hold on Fn, toggle without") << configuration(fnHold(), controlK()) << false << "" << ""
                                                << pressControlK;
    QTest::newRow("hold disabled, toggle set") << configuration(ShortcutBinding::disabled(), controlK()) << false
                                               << "" << "" << pressControlK;
    QTest::newRow("hold disabled, toggle on Fn") << configuration(ShortcutBinding::disabled(), fnToggle()) << false
                                                 << "" << "" << choose;
    QTest::newRow("all disabled") << off << false << "" << "" << activationOff;
    QTest::newRow("only paste again") << configuration(ShortcutBinding::disabled(), ShortcutBinding::disabled(),
                                                       controlK())
                                      << false << "" << "" << activationOff;
    QTest::newRow("listening") << fnOnly << true << "old words" << "" << "Listening — say something.";
    QTest::newRow("heard, both parts, untrimmed")
        << off << false << " Hello there," << " how are " << "Heard:  Hello there, how are ";
    QTest::newRow("heard, still changing only") << fnOnly << false << "" << "wor" << "Heard: wor";
    const QString longText = QStringLiteral("Please send me the report by Friday afternoon, and copy everyone who "
                                            "was at the meeting on Tuesday so that nobody misses the new dates.");
    QTest::newRow("heard, many lines") << fnOnly << false << longText << "" << QStringLiteral("Heard: ") + longText;
  }
  // The try-it line never asks the user to hold a key that X11 does not report, and follows
  // the live dictation.
  void testStatus() {
    QFETCH(ShortcutConfiguration, shortcuts);
    QFETCH(bool, recording);
    QFETCH(QString, finalized);
    QFETCH(QString, changing);
    QFETCH(QString, status);
    KeyFlow flow(shortcuts);
    flow.model().setFinalizedText(finalized);
    flow.model().setVolatileText(changing);
    flow.model().setIsRecording(recording);
    QCOMPARE(flow.status(), status);
    QCOMPARE(flow.step()->testStatus(), status);
    QVERIFY(!flow.status().contains(QStringLiteral("Hold Fn")));
    QVERIFY(!flow.status().contains(QStringLiteral("Press Fn")));
    QVERIFY(!flow.status().contains(QStringLiteral("Disabled")));
    QVERIFY(!flow.status().contains(QStringLiteral("menu bar")));
    // The whole line shows, on as many lines as it needs, inside the card.
    QTRY_VERIFY(!flow.view->isTransitioning());
    for (int i = 0; i < 10; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto* label = flow.step()->findChild<QLabel*>("testStatus");
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    QWidget* card = flow.step()->tryItCard();
    QVERIFY(card->rect().contains(QRect(label->mapTo(card, QPoint(0, 0)), label->size())));
  }

  void recordWriteAndCaptureOrder_data() {
    QTest::addColumn<ShortcutRole>("role");
    QTest::addColumn<QList<quint32>>("presses");  // each pressed in turn, then released in reverse
    QTest::addColumn<ShortcutBinding>("recorded");
    QTest::newRow("hold: a lone right Alt") << ShortcutRole::hold << QList<quint32>{altR} << rightOption();
    QTest::newRow("toggle: Ctrl+K") << ShortcutRole::toggle << QList<quint32>{controlL, k} << controlK();
  }
  // A recording ends capture mode before anything else, then replaces the role's binding,
  // applies and saves it, and applies again and refreshes; the other bindings stay.
  void recordWriteAndCaptureOrder() {
    QFETCH(ShortcutRole, role);
    QFETCH(QList<quint32>, presses);
    QFETCH(ShortcutBinding, recorded);
    const ShortcutConfiguration before = configuration(f5Key(), fnToggle(), controlK());
    KeyFlow flow(before);
    const ShortcutConfiguration after = before.replacing(role, recorded);
    ShortcutRecorder* recorder = flow.recorder(role);
    QStringList log;
    const int saves = flow.fixture.defaults->saves;
    QObject::connect(&flow.model(), &AppModel::shortcutConfigurationChanged, [&] {
      log << QStringLiteral("write recording=%1 saved=%2 applied=%3")
                 .arg(recorder->isRecording())
                 .arg(flow.fixture.defaults->saves - saves)
                 .arg(flow.fixture.keyEventTap->grabbed == ShortcutBackend::grabbedKeys(after));
    });
    flow.fixture.defaults->onSave = [&] {
      log << QStringLiteral("save applied=%1").arg(flow.fixture.keyEventTap->grabbed ==
                                                   ShortcutBackend::grabbedKeys(after));
    };
    QTest::mouseClick(flow.recorderButton(role), Qt::LeftButton);
    QVERIFY(recorder->isRecording());
    QCOMPARE(recorder->labelText(), QStringLiteral("Press keys…"));
    QVERIFY(!flow.f5Claimed());  // capture mode: the current hold key passes
    const int refreshes = flow.fixture.audioInput->inputFormatQueries;
    for (quint32 scan : presses) flow.key(scan, true);
    for (qsizetype i = presses.size() - 1; i >= 0; --i) flow.key(presses[i], false);
    flow.fixture.defaults->onSave = nullptr;
    QCOMPARE(log, (QStringList{"write recording=0 saved=0 applied=0", "save applied=1"}));
    QVERIFY(flow.fixture.audioInput->inputFormatQueries > refreshes);
    QCOMPARE(flow.model().shortcutConfiguration(), after);
    QCOMPARE(recorder->binding(), recorded);
    QCOMPARE(recorder->labelText(), recorded.displayName());
    const std::optional<QByteArray> saved = flow.fixture.defaults->dataValue(QStringLiteral("shortcutConfiguration"));
    QVERIFY(saved);
    QCOMPARE(ShortcutConfiguration::fromJson(QJsonDocument::fromJson(*saved).object()), std::optional(after));
    if (role == ShortcutRole::hold) {
      QCOMPARE(recorder->labelText(), QStringLiteral("Right Alt"));
      QVERIFY(!flow.step()->fnNote()->isVisibleTo(flow.view.get()) == !Onboarding::showsFnNote(after));
      QCOMPARE(flow.status(), QStringLiteral("Hold Right Alt to try it."));
    }
  }

  // While a recorder records, the current hold key starts no dictation and Return is a key
  // being recorded: it presses no button of the flow.
  void recordingHoldsShortcutsAndReturn() {
    KeyFlow flow(configuration(f5Key(), ShortcutBinding::disabled()));
    QVERIFY(flow.f5Claimed());
    // That press and release was a dictation of its own: it ends before the recorder starts,
    // so that what follows sees only what the key does while the recorder records.
    QTRY_VERIFY_WITH_TIMEOUT(flow.fixture.audioInput->starts.load() == 1 && !flow.model().isRecording() &&
                                 flow.model().engine().state() == SpeechEngine::State::idle,
                             10000);
    QTest::mouseClick(flow.recorderButton(ShortcutRole::hold), Qt::LeftButton);
    QVERIFY(flow.step()->isRecording());
    QVERIFY(!flow.f5Claimed());
    QCoreApplication::processEvents();
    QVERIFY(!flow.model().isRecording());
    QCOMPARE(flow.fixture.audioInput->starts.load(), 1);
    QCOMPARE(flow.fixture.audioInput->probes.load(), 0);
    flow.type(returnKey, Qt::Key_Return, QStringLiteral("\r"));
    QCOMPARE(flow.view->step(), 3);
    QCOMPARE(flow.recorder(ShortcutRole::hold)->labelText(), QStringLiteral("Add a modifier…"));
    QVERIFY(flow.step()->isRecording());
    // Once recording stops, Return is the default action again.
    flow.recorder(ShortcutRole::hold)->stop();
    flow.type(returnKey, Qt::Key_Return, QStringLiteral("\r"));
    QCOMPARE(flow.view->step(), 4);
  }

  void captureModeEndsWithTheStep_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"Back", "Continue", "window hidden", "window destroyed", "window deactivated"})
      QTest::newRow(how) << QString::fromLatin1(how);
  }
  // A recording cut short by leaving the step or the window ends capture mode: the shortcuts
  // fire again, and nothing was recorded.
  void captureModeEndsWithTheStep() {
    QFETCH(QString, how);
    KeyFlow flow(configuration(f5Key(), ShortcutBinding::disabled()));
    if (how == "window deactivated") {
      flow.view->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(flow.view.get()));
    }
    QPointer<ShortcutRecorder> recorder = flow.recorder(ShortcutRole::hold);
    QTest::mouseClick(flow.recorderButton(ShortcutRole::hold), Qt::LeftButton);
    flow.key(altR, true);  // mid-gesture
    QVERIFY(recorder->isRecording());
    QVERIFY(!flow.f5Claimed());
    if (how == "Back" || how == "Continue") {
      QTest::mouseClick(button(flow.view.get(), how), Qt::LeftButton);
      QVERIFY(!recorder);
    } else if (how == "window hidden") {
      flow.view->hide();
      QVERIFY(!recorder->isRecording());
    } else if (how == "window destroyed") {
      flow.view.reset();
      QVERIFY(!recorder);
    } else {
      QWidget other;
      other.show();
      other.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&other));
      QTRY_VERIFY(!recorder->isRecording());
    }
    QVERIFY(flow.f5Claimed());
    QCOMPARE(flow.model().shortcutConfiguration().hold, f5Key());
  }

  void keysTypedAfterClicks_data() {
    QTest::addColumn<QString>("target");
    for (const char* target : {"hold recorder", "toggle recorder", "hold clear", "toggle clear", "Back"})
      QTest::newRow(target) << QString::fromLatin1(target);
  }
  // A click on any button of the key step leaves the focus on the view, so the text a
  // try-it dictation types into this window (spaces, letters) presses nothing.
  void keysTypedAfterClicks() {
    QFETCH(QString, target);
    KeyFlow flow(configuration(rightOption(), controlK()));
    flow.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(flow.view.get()));
    const ShortcutRole role = target.startsWith("hold") ? ShortcutRole::hold : ShortcutRole::toggle;
    if (target == "Back") {
      QTest::mouseClick(button(flow.view.get(), "Back"), Qt::LeftButton);
      QTest::mouseClick(button(flow.view.get(), "Continue"), Qt::LeftButton);
    } else if (target.endsWith("recorder")) {
      // Clicked on and off again: recording ends, nothing recorded.
      QTest::mouseClick(flow.recorderButton(role), Qt::LeftButton);
      QVERIFY(flow.recorder(role)->isRecording());
      QTest::mouseClick(flow.recorderButton(role), Qt::LeftButton);
      QVERIFY(!flow.recorder(role)->isRecording());
    } else {
      QTest::mouseClick(flow.recorder(role)->findChild<QToolButton*>(), Qt::LeftButton);
      QCOMPARE(flow.model().shortcutConfiguration().binding(role), ShortcutBinding::disabled());
    }
    QTRY_VERIFY(!flow.view->isTransitioning());
    QCOMPARE(flow.view->step(), 3);
    const ShortcutConfiguration shortcuts = flow.model().shortcutConfiguration();
    QCOMPARE(QApplication::focusWidget(), flow.view.get());
    flow.type(space, Qt::Key_Space, QStringLiteral(" "));
    flow.type(a, Qt::Key_A, QStringLiteral("a"));
    QCOMPARE(flow.view->step(), 3);
    QVERIFY(!flow.step()->isRecording());
    QCOMPARE(flow.model().shortcutConfiguration(), shortcuts);
    for (QAbstractButton* b : flow.view->findChildren<QAbstractButton*>()) QCOMPARE(b->focusPolicy(), Qt::TabFocus);
  }

  void tryItMeter_data() {
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QList<float>>("levels");
    QList<float> full;
    for (int i = 0; i < 50; ++i) full << float(i % 10) / 9.0f;
    QTest::newRow("idle, empty") << false << QList<float>{};
    QTest::newRow("listening, a few levels") << true << QList<float>{0.2f, 0.9f, 1.4f};
    QTest::newRow("listening, long history") << true << full;
  }
  // All 36 bars stand inside the meter's 124 × 30 frame, the newest at its trailing end, and
  // the meter beside the status line inside the card; a new level repaints the meter and lays
  // nothing out again.
  void tryItMeter() {
    QFETCH(bool, recording);
    QFETCH(QList<float>, levels);
    KeyFlow flow(configuration(rightOption(), ShortcutBinding::disabled()));
    QTRY_VERIFY(!flow.view->isTransitioning());
    flow.model().setIsRecording(recording);
    flow.model().setLevels(levels);
    WaveformView* meter = flow.step()->meter();
    QCOMPARE(meter->size(), QSize(124, 30));
    QCOMPARE(meter->params().idle, !recording);
    QCOMPARE(meter->params().levels, levels);
    const QList<WaveformBar> bars = WaveformView::bars(meter->params(), QSizeF(meter->size()));
    QCOMPARE(bars.size(), 36);
    for (const WaveformBar& bar : bars) {
      QVERIFY2(QRectF(0, 0, 124, 30).contains(bar.rect), qPrintable(QStringLiteral("bar at %1").arg(bar.rect.x())));
      QCOMPARE(bar.rect.width(), 1.5);
    }
    QCOMPARE(bars.first().rect.left(), 0.0);
    QCOMPARE(bars.last().rect.right(), 124.0);
    if (recording && !levels.isEmpty())
      QCOMPARE(bars.last().rect.height(), 30.0 * std::clamp(double(levels.last()), 0.14, 1.0));

    QWidget* card = flow.step()->tryItCard();
    auto* status = flow.step()->findChild<QLabel*>("testStatus");
    const QRect meterBox(meter->mapTo(card, QPoint(0, 0)), meter->size());
    const QRect statusBox(status->mapTo(card, QPoint(0, 0)), status->size());
    QVERIFY(card->rect().contains(meterBox));
    QVERIFY(card->rect().contains(statusBox));
    QCOMPARE(meterBox.left(), 13);
    QVERIFY(statusBox.left() >= meterBox.right() + 1 + 13);

    // A level arrives: one repaint of the meter, no layout request anywhere in the view.
    struct Counter : QObject {
      int layouts = 0, paints = 0;
      QObject* meter = nullptr;
      bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++layouts;
        if (event->type() == QEvent::Paint && watched == meter) ++paints;
        return false;
      }
    } counter;
    counter.meter = meter;
    // The status line's change settles first: each level of the tree asks its parent in turn.
    for (int i = 0; i < 10; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    qApp->installEventFilter(&counter);
    flow.model().setLevel(0.7f);
    flow.model().appendLevel(0.7f);
    QTRY_VERIFY(counter.paints > 0);
    qApp->removeEventFilter(&counter);
    QCOMPARE(counter.layouts, 0);
    QCOMPARE(meter->params().levels.last(), 0.7f);
  }

  // A theme switch while the step is shown tints the recorders' clear symbols anew, as the
  // rest of the step repaints in the new palette.
  void clearSymbolsFollowThePalette() {
    KeyFlow flow(configuration(rightOption(), controlK()));
    flow.view->setPalette(darkPalette());
    const QColor expected = SettingsTheme::secondary(darkPalette());
    for (ShortcutRole role : {ShortcutRole::hold, ShortcutRole::toggle}) {
      auto* clear = flow.recorder(role)->findChild<QToolButton*>();
      const QImage icon = clear->icon().pixmap(QSize(16, 16), 1.0).toImage();
      QColor strongest(0, 0, 0, 0);
      for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
          if (icon.pixelColor(x, y).alpha() > strongest.alpha()) strongest = icon.pixelColor(x, y);
      QVERIFY2(qAbs(strongest.red() - expected.red()) <= 3 && qAbs(strongest.green() - expected.green()) <= 3 &&
                   qAbs(strongest.blue() - expected.blue()) <= 3,
               qPrintable(strongest.name() + " " + expected.name()));
    }
  }

  // Pictures of the key step: the default Fn binding with its note (on a US layout and on one
  // with AltGr), Right Alt bound, a recorder recording, a dictation listening with its meter,
  // and what it heard; light and dark.
  void keyStepScreenshots() {
    QList<float> levels;
    for (int i = 0; i < 36; ++i) levels << float(0.15 + 0.8 * std::abs(std::sin(i * 0.45)));
    for (bool dark : {false, true}) {
      for (const char* state : {"fn", "fn-altgr", "right-alt", "recording", "listening", "heard"}) {
        const QString name = QString::fromLatin1(state);
        const bool fn = name.startsWith(QLatin1String("fn"));
        KeyFlow flow(fn ? ShortcutConfiguration::defaultConfiguration() : configuration(rightOption(), fnToggle()),
                     [&](ModelFixture& fixture) {
                       if (name == "fn-altgr") fixture.keyboardLayout->typing = {KeyCodes::rightOption};
                     });
        if (dark) flow.view->setPalette(darkPalette());
        QTRY_VERIFY(!flow.view->isTransitioning());
        if (name == "recording") QTest::mouseClick(flow.recorderButton(ShortcutRole::hold), Qt::LeftButton);
        if (name == "listening") {
          flow.model().setIsRecording(true);
          flow.model().setLevels(levels);
          flow.model().setLevel(levels.last());
          flow.fixture.scheduler->advance(std::chrono::milliseconds(100));
        }
        if (name == "heard")
          flow.model().setFinalizedText(QStringLiteral("Please send me the report by Friday afternoon, and copy "
                                                       "everyone who was at the meeting."));
        // As the event loop would before the next frame: the new texts are laid out.
        for (int i = 0; i < 10; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QImage image = flow.view->grab().toImage();
        QCOMPARE(image.size() / image.devicePixelRatio(), QSize(620, 580));
        QVERIFY(image.save(screenshotPath(QStringLiteral("step3-%1-%2.png").arg(name, dark ? "dark" : "light"))));
        if (name == "recording") flow.recorder(ShortcutRole::hold)->stop();
      }
    }
  }

  // The first of window icon, own resource, brand mark that exists is the one shown.
  void appIconOrder_data() {
    QTest::addColumn<bool>("windowIcon");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("shown");
    const QString own = QStringLiteral(":/AppIcon.png");
    const QString missing = QStringLiteral(":/no-such-icon.png");
    QTest::newRow("window icon first") << true << own << "window";
    QTest::newRow("window icon, no resource") << true << missing << "window";
    QTest::newRow("resource without a window icon") << false << own << "resource";
    QTest::newRow("brand mark last") << false << missing << "mark";
  }

  void appIconOrder() {
    QFETCH(bool, windowIcon);
    QFETCH(QString, resource);
    QFETCH(QString, shown);
    const QIcon saved = QApplication::windowIcon();
    QImage square(64, 64, QImage::Format_ARGB32);
    square.fill(Qt::red);
    QApplication::setWindowIcon(windowIcon ? QIcon(QPixmap::fromImage(square)) : QIcon());
    const QImage image = OnboardingIcon::appIcon(nullptr, resource);
    QApplication::setWindowIcon(saved);
    QVERIFY(!image.isNull());
    QCOMPARE(image.deviceIndependentSize().width(), 52.0);
    if (shown == QLatin1String("window")) {
      QCOMPARE(image.size(), QSize(52, 52));
      QCOMPARE(image.pixelColor(26, 26), QColor(Qt::red));
    } else if (shown == QLatin1String("resource")) {
      // The square icon on its tile: opaque in the middle of a corner region, clear at the corner.
      QCOMPARE(image.size(), QSize(52, 52));
      QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
      QCOMPARE(image.pixelColor(10, 26).alpha(), 255);
      QVERIFY(image.pixelColor(10, 26) != QColor(Qt::red));
    } else {
      // The 3 : 2 mark.
      QCOMPARE(qRound(image.deviceIndependentSize().height()), 35);
    }
  }

  // Pictures of every step, light and dark, with and without the permissions, in both styles.
  void screenshots() {
    for (bool dark : {false, true}) {
      for (bool granted : {true, false}) {
        for (int step = 0; step <= 4; ++step) {
          for (OverlayStyle style : allOverlayStyles) {
            if (step != 4 && style == OverlayStyle::card) continue;
            if (step != 1 && step != 2 && !granted) continue;
            Flow flow;
            if (dark) flow.view->setPalette(darkPalette());
            flow.goTo(step, granted, granted);
            flow.model().setOverlayStyle(style);
            QTRY_VERIFY(!flow.view->isTransitioning());
            const QString name = QStringLiteral("step%1-%2-%3%4.png")
                                     .arg(step)
                                     .arg(dark ? "dark" : "light")
                                     .arg(granted ? "granted" : "missing")
                                     .arg(step == 4 ? (style == OverlayStyle::card ? "-card" : "-capsule") : "");
            const QImage image = flow.view->grab().toImage();
            QCOMPARE(image.size() / image.devicePixelRatio(), QSize(620, 580));
            QVERIFY(image.save(screenshotPath(name)));
          }
        }
      }
    }
  }
};

QTEST_MAIN(TestOnboardingView)
#include "tst_onboardingview.moc"
