// The first-run flow on a German layout (setxkbmap de), where the right Alt key is AltGr: in
// this process with the platform bundle main.cpp builds and a fresh profile, the key step's
// note suggests the right Ctrl key, and that key, pressed on the real keyboard, is recorded
// and named as the note names it. The session's layout is put back at the end.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "core/model/AppModel.h"
#include "linux/LinuxPlatform.h"
#include "linux/X11Compositor.h"
#include "shell/LorvaneApp.h"
#include "shell/UpdateWindow.h"
#include "support/FirstRunApp.h"
#include "support/SpeechSupport.h"
#include "support/WidgetQuery.h"
#include "support/XTestInjector.h"
#include "ui/kit/ShortcutRecorder.h"
#include "ui/onboarding/OnboardingShortcutStep.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/overlay/HUDController.h"

namespace {

constexpr int timeoutMs = 20000;

using WidgetQuery::button;
using WidgetQuery::texts;

// The model, layout and options of the session's keyboard, as setxkbmap -query prints them,
// as setxkbmap arguments.
QStringList currentLayout() {
  QString query;
  if (!SpeechSupport::run(QStringLiteral("setxkbmap"), {QStringLiteral("-query")}, &query)) return {};
  static const QRegularExpression field(QStringLiteral("^(model|layout|variant|options):\\s*(\\S+)"));
  QStringList arguments;
  for (const QString& line : query.split(u'\n')) {
    const QRegularExpressionMatch m = field.match(line);
    if (!m.hasMatch()) continue;
    arguments << u'-' + (m.captured(1) == u"options" ? QStringLiteral("option") : m.captured(1)) << m.captured(2);
  }
  return arguments;
}

}  // namespace

class TestKeyStepAltGr : public QObject {
  Q_OBJECT

  std::unique_ptr<LorvaneApp> app_;
  QPointer<OnboardingView> view_;
  QStringList sessionLayout_;
  XTestInjector injector_;

  AppModel& model() { return app_->model(); }
  QWidget* window() { return app_->window(QStringLiteral("settings")); }
  QAbstractButton* primary() { return WidgetQuery::onboardingPrimary(view_); }
  bool advanceTo(int step) {
    if (!QTest::qWaitFor([&] { return primary() && primary()->isEnabled(); }, timeoutMs)) return false;
    QTest::mouseClick(primary(), Qt::LeftButton);
    return QTest::qWaitFor([&] { return view_ && view_->step() == step && !view_->isTransitioning(); }, timeoutMs);
  }
  QString status() { return FirstRunApp::shortcutStatus(view_); }

 private Q_SLOTS:
  void initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X display (scripts/headless-session)");
    QVERIFY(injector_.isOpen());
    sessionLayout_ = currentLayout();
    QVERIFY2(!sessionLayout_.isEmpty(), "setxkbmap -query names the session's layout");
    QVERIFY(SpeechSupport::run(QStringLiteral("setxkbmap"), {QStringLiteral("-option"), QString(), QStringLiteral("de")}));

    app_ = FirstRunApp::launchApp(makeLinuxPlatform());
    QTRY_VERIFY_WITH_TIMEOUT(window() && window()->isVisible(), timeoutMs);
    view_ = window()->findChild<OnboardingView*>();
    QVERIFY(view_);
    for (int step = 1; step <= 3; ++step) QVERIFY2(advanceTo(step), qPrintable(QString::number(step)));
  }

  void cleanupTestCase() {
    if (app_) injector_.release(QStringLiteral("Control_R"));
    app_.reset();
    if (!sessionLayout_.isEmpty())
      SpeechSupport::run(QStringLiteral("setxkbmap"), QStringList{QStringLiteral("-option"), QString()} + sessionLayout_);
  }

  // The default shortcuts use Fn: the note steers to the right Ctrl key, not to AltGr.
  void noteNamesTheRightCtrlKey() {
    OnboardingShortcutStep* step = view_->shortcutStep();
    QVERIFY(step);
    QVERIFY(step->fnNote()->isVisibleTo(view_));
    const QStringList shown = texts(view_->stepContent());
    QVERIFY2(shown.contains(QStringLiteral("X11 never reports the Fn key, so a shortcut that uses Fn never fires. "
                                           "Click it and press another key, such as the right Ctrl key.")),
             qPrintable(shown.join(u'\n')));
    QVERIFY(!shown.join(u'\n').contains(QStringLiteral("right Alt")));
    const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/onboarding");
    QDir().mkpath(dir);
    QVERIFY(window()->grab().save(dir + QStringLiteral("/step3-app-layout-de.png")));
  }

  // The key the note names, pressed on the keyboard, is what the recorder takes and shows.
  void recordTheSuggestedKey() {
    window()->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window()->isActiveWindow(), timeoutMs);
    ShortcutRecorder* recorder = view_->shortcutStep()->recorder(ShortcutRole::hold);
    QTest::mouseClick(recorder->findChild<QPushButton*>(), Qt::LeftButton);
    QVERIFY(recorder->isRecording());
    QVERIFY(injector_.press(QStringLiteral("Control_R")));
    QVERIFY(injector_.release(QStringLiteral("Control_R")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder->labelText(), QStringLiteral("Right Ctrl"), timeoutMs);
    const ShortcutBinding hold = model().shortcutConfiguration().hold;
    QCOMPARE(hold.keyCode, KeyCodes::rightControl);
    QCOMPARE(hold.keyDisplay, QStringLiteral("Right Ctrl"));
    QCOMPARE(status(), QStringLiteral("Hold Right Ctrl to try it."));
  }
};

int main(int argc, char** argv) {
  return FirstRunApp::runWithFreshProfile<TestKeyStepAltGr>(argc, argv, __FILE__);
}

#include "tst_keystepaltgr.moc"
