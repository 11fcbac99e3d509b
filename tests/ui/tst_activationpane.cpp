// The activation pane over a real model, its shortcut backend and the fake key tap: recording,
// clearing and cancelling through the pane's recorders, what reaches the live matcher and the
// saved preferences, the overlap note, the keyboard settings link, and capture mode when the
// pane goes mid-recording.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include "core/shortcuts/ShortcutBackend.h"
#include "support/ModelFixture.h"
#include "support/SettingsPaneHost.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/ShortcutRecorder.h"
#include "ui/settings/ActivationPane.h"

Q_DECLARE_METATYPE(ShortcutConfiguration)
Q_DECLARE_METATYPE(ShortcutBinding)
Q_DECLARE_METATYPE(ShortcutRole)

namespace {

// X keycodes of a common PC keymap, and the codes the tap reports for them.
enum Scan : quint32 { escape = 9, backSpace = 22, controlL = 37, k = 45, f5 = 71, controlR = 105, altR = 108 };

QHash<quint32, quint16> pcKeymap() {
  return {{escape, 53}, {backSpace, 51}, {controlL, 59}, {k, 40}, {f5, 96}, {controlR, 62}, {altR, 61}};
}

struct Step {
  quint32 scan = 0;
  bool press = true;
};
using Steps = QList<Step>;
Step down(quint32 scan) { return {scan, true}; }
Step up(quint32 scan) { return {scan, false}; }

ShortcutBinding f5Binding() {
  return {96, QStringLiteral("F5"), {}, ShortcutBindingKind::key, std::nullopt, std::nullopt};
}
ShortcutBinding ctrlK() {
  return {40, QStringLiteral("K"), ShortcutModifiers::control, ShortcutBindingKind::key, std::nullopt, KeyCodeSet{59}};
}
ShortcutBinding rightCtrl() {
  return {62, QStringLiteral("Right Ctrl"), {}, ShortcutBindingKind::modifierKey, std::nullopt, KeyCodeSet{62}};
}
ShortcutBinding rightOption() {
  return {61, QStringLiteral("Right Alt"), {}, ShortcutBindingKind::modifierKey, ShortcutPreset::rightOption,
          KeyCodeSet{61}};
}

// Hold on F5 only: a key the tap claims while no recording runs.
ShortcutConfiguration holdOnF5() {
  return ShortcutConfiguration::disabled().replacing(ShortcutRole::hold, f5Binding());
}

const QString hint = QStringLiteral(
    "Click a shortcut, then press the keys you want. Esc cancels, Delete clears. Right Alt works as a standalone key.");
const QString overlap = QStringLiteral("Those shortcuts overlap, so both would fire at once. Change one of them.");

struct Pane {
  // typing: the keys the keyboard layout types with (the right Alt key where it is AltGr).
  explicit Pane(const ShortcutConfiguration& configuration = holdOnF5(), bool dark = false,
                const QSet<quint16>& typing = {})
      : host(dark) {
    fixture.keyEventTap->keymap = pcKeymap();
    fixture.keyboardLayout->typing = typing;
    fixture.build();
    model().setShortcutConfiguration(configuration);
    model().applyActivation();
  }
  ActivationPane* show() {
    pane = host.show(new ActivationPane(model()));
    return pane;
  }
  AppModel& model() { return *fixture.model; }
  int saves() const { return fixture.defaults->saves; }
  QPushButton* button(ShortcutRole role) { return pane->recorder(role)->findChild<QPushButton*>(); }
  QString note() { return pane->findChild<SettingsGroup*>()->note()->label()->text(); }

  // A key as the window system delivers it: to the focused widget, with its X keycode.
  void key(const Step& step) {
    QKeyEvent event(step.press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, step.scan, 0,
                    0);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : pane;
    QApplication::sendEvent(target, &event);
  }
  void record(ShortcutRole role, const Steps& steps) {
    QTest::mouseClick(button(role), Qt::LeftButton);
    QVERIFY(pane->recorder(role)->isRecording());
    for (const Step& step : steps) key(step);
  }

  // Whether the tap claims F5 now as a shortcut: it does unless capture mode is on.
  bool f5Claimed() {
    const bool claimed = fixture.keyEventTap->send({KeyEventType::keyDown, 96, 0});
    fixture.keyEventTap->send({KeyEventType::keyUp, 96, 0});
    return claimed;
  }

  ModelFixture fixture;
  SettingsPaneHost host;
  ActivationPane* pane = nullptr;
};

}  // namespace

Q_DECLARE_METATYPE(Steps)

class TestActivationPane : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  void rows() {
    Pane p;
    p.show();
    QStringList texts;
    for (SettingsText* t : p.pane->findChildren<SettingsText*>()) texts << t->text();
    const QStringList expected{"Activation",
                               "Choose the keys that start and stop dictation.",
                               "Shortcuts",
                               "Hold to Talk",
                               "Speak while the keys are down.",
                               "Tap to Toggle",
                               "Press once to start, again to stop.",
                               "Paste Again",
                               "Re-paste the last dictation.",
                               hint,
                               "Fn key",
                               "X11 doesn’t report Fn",
                               "X11 never reports the Fn key, so a shortcut on it never fires. Record another key, "
                               "such as Right Alt or F5."};
    for (const QString& text : expected) QVERIFY2(texts.contains(text), qPrintable(text));
    QCOMPARE(p.button(ShortcutRole::hold)->text(), QStringLiteral("F5"));
    QCOMPARE(p.button(ShortcutRole::toggle)->text(), QStringLiteral("Disabled"));
    QCOMPARE(p.button(ShortcutRole::copyAgain)->text(), QStringLiteral("Disabled"));
    auto* open = p.pane->findChild<QPushButton*>(QStringLiteral("openKeyboardButton"));
    QVERIFY(open->isVisible());
    QCOMPARE(open->text(), QStringLiteral("Open Keyboard"));
  }

  void note_data() {
    QTest::addColumn<ShortcutConfiguration>("configuration");
    QTest::addColumn<QString>("note");
    QTest::newRow("nothing set") << ShortcutConfiguration::disabled() << hint;
    QTest::newRow("hold alone") << holdOnF5() << hint;
    QTest::newRow("hold and toggle on one key") << holdOnF5().replacing(ShortcutRole::toggle, f5Binding()) << overlap;
    QTest::newRow("hold and paste again on one key")
        << holdOnF5().replacing(ShortcutRole::copyAgain, f5Binding()) << overlap;
    QTest::newRow("three different keys")
        << holdOnF5().replacing(ShortcutRole::toggle, rightCtrl()).replacing(ShortcutRole::copyAgain, ctrlK()) << hint;
  }
  void note() {
    QFETCH(ShortcutConfiguration, configuration);
    QFETCH(QString, note);
    Pane p(configuration);
    p.show();
    QCOMPARE(p.note(), note);
    // A configuration changed elsewhere shows at once, in the note and in the recorders.
    p.model().setShortcutConfiguration(holdOnF5().replacing(ShortcutRole::copyAgain, f5Binding()));
    QCOMPARE(p.note(), overlap);
    QCOMPARE(p.button(ShortcutRole::copyAgain)->text(), QStringLiteral("F5"));
    p.model().setShortcutConfiguration(ShortcutConfiguration::disabled());
    QCOMPARE(p.note(), hint);
    QCOMPARE(p.button(ShortcutRole::hold)->text(), QStringLiteral("Disabled"));
  }

  void suggestedKey_data() {
    QTest::addColumn<QList<quint16>>("typing");
    QTest::addColumn<QString>("hintKey");
    QTest::addColumn<QString>("fnKeys");
    QTest::newRow("plain Alt on the right Alt key (us)") << QList<quint16>{} << "Right Alt" << "Right Alt or F5";
    QTest::newRow("AltGr on the right Alt key (de, fr, gb)") << QList<quint16>{61} << "Right Ctrl" << "Right Ctrl or F5";
    QTest::newRow("AltGr, and Compose on the right Ctrl key") << QList<quint16>{61, 62} << "F5" << "F5";
  }
  // Both texts that suggest a key name one the layout types nothing with, and follow a switch
  // of layouts at the next change of the shortcuts.
  void suggestedKey() {
    QFETCH(QList<quint16>, typing);
    QFETCH(QString, hintKey);
    QFETCH(QString, fnKeys);
    const QString expectedHint =
        QStringLiteral("Click a shortcut, then press the keys you want. Esc cancels, Delete clears. ") + hintKey +
        QStringLiteral(" works as a standalone key.");
    const QString expectedAdvice =
        QStringLiteral("X11 never reports the Fn key, so a shortcut on it never fires. Record another key, such as ") +
        fnKeys + u'.';
    const auto shown = [](ActivationPane* pane) {
      QStringList texts;
      for (SettingsText* t : pane->findChildren<SettingsText*>()) texts << t->text();
      return texts;
    };
    const QSet<quint16> keys(typing.cbegin(), typing.cend());
    Pane built(holdOnF5(), false, keys);
    built.show();
    QCOMPARE(built.note(), expectedHint);
    QVERIFY2(shown(built.pane).contains(expectedAdvice), qPrintable(shown(built.pane).join('\n')));

    Pane switched;
    switched.show();
    switched.fixture.keyboardLayout->typing = keys;
    switched.model().setShortcutConfiguration(ShortcutConfiguration::disabled());
    QCOMPARE(switched.note(), expectedHint);
    QVERIFY(shown(switched.pane).contains(expectedAdvice));
  }

  void recording_data() {
    QTest::addColumn<ShortcutRole>("role");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<ShortcutBinding>("recorded");
    QTest::newRow("hold: Right Alt") << ShortcutRole::hold << Steps{down(altR), up(altR)} << rightOption();
    QTest::newRow("toggle: Ctrl+K") << ShortcutRole::toggle << Steps{down(controlL), down(k)} << ctrlK();
    QTest::newRow("paste again: lone Right Ctrl") << ShortcutRole::copyAgain << Steps{down(controlR), up(controlR)}
                                                  << rightCtrl();
    QTest::newRow("paste again: Delete clears") << ShortcutRole::copyAgain << Steps{down(backSpace)}
                                                << ShortcutBinding::disabled();
  }
  void recording() {
    QFETCH(ShortcutRole, role);
    QFETCH(Steps, steps);
    QFETCH(ShortcutBinding, recorded);
    // Paste again starts on Ctrl+K so that clearing it is a change.
    Pane p(holdOnF5().replacing(ShortcutRole::copyAgain,
                                role == ShortcutRole::copyAgain ? ctrlK() : ShortcutBinding::disabled()));
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.host.window));
    const ShortcutConfiguration before = p.model().shortcutConfiguration();
    const int saves = p.saves();
    // The permission state is read again after a capture.
    p.fixture.accessibility->trusted = false;

    p.record(role, {});
    QVERIFY(!p.f5Claimed());
    for (const Step& step : steps) p.key(step);

    QVERIFY(!p.pane->recorder(role)->isRecording());
    QCOMPARE(p.model().shortcutConfiguration(), before.replacing(role, recorded));
    QCOMPARE(p.button(role)->text(), recorded.displayName());
    QCOMPARE(p.saves(), saves + 1);
    QVERIFY(!p.model().accessibilityGranted());
    // The saved configuration is the new one: the next launch reads it.
    delete p.pane;
    p.fixture.build();
    QCOMPARE(p.model().shortcutConfiguration(), before.replacing(role, recorded));
  }

  void recordedBindingFires() {
    // Hold on F5, recorded through the pane, then pressed as the tap sees it.
    Pane p(ShortcutConfiguration::disabled().replacing(ShortcutRole::toggle, ctrlK()));
    p.fixture.workspace->frontmost =
        FakeWorkspace::app(100, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
    p.show();
    p.record(ShortcutRole::hold, {down(f5)});
    QCOMPARE(p.model().shortcutConfiguration().hold, f5Binding());
    QSignalSpy session(&p.model(), &AppModel::shortcutSessionChanged);
    QVERIFY(p.fixture.keyEventTap->send({KeyEventType::keyDown, 96, 0}));
    QTRY_VERIFY_WITH_TIMEOUT(session.count() >= 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(p.model().isRecording(), 5000);
    p.fixture.keyEventTap->send({KeyEventType::keyUp, 96, 0});
    QTRY_VERIFY_WITH_TIMEOUT(!p.model().isRecording(), 5000);
  }

  void overlapIsWarnedButKept() {
    Pane p;
    p.show();
    p.record(ShortcutRole::toggle, {down(f5)});
    QCOMPARE(p.model().shortcutConfiguration().toggle, f5Binding());
    QCOMPARE(p.note(), overlap);
    // Saved and applied like any other: the tap claims the key.
    QVERIFY(p.f5Claimed());
    p.record(ShortcutRole::toggle, {down(controlR), up(controlR)});
    QCOMPARE(p.note(), hint);
    QCOMPARE(p.model().shortcutConfiguration().hold, f5Binding());
  }

  void escapeAndClearButton() {
    Pane p;
    p.show();
    const ShortcutConfiguration before = p.model().shortcutConfiguration();
    const int saves = p.saves();
    p.record(ShortcutRole::hold, {down(escape)});
    QVERIFY(!p.pane->recorder(ShortcutRole::hold)->isRecording());
    QCOMPARE(p.model().shortcutConfiguration(), before);
    QCOMPARE(p.saves(), saves);
    QVERIFY(p.f5Claimed());

    // The clear button, with no recording under way.
    QTest::mouseClick(p.pane->recorder(ShortcutRole::hold)->findChild<QToolButton*>(), Qt::LeftButton);
    QCOMPARE(p.model().shortcutConfiguration(), ShortcutConfiguration::disabled());
    QCOMPARE(p.saves(), saves + 1);
    // Every shortcut is off: the matcher has it, so F5 passes.
    QVERIFY(!p.f5Claimed());
  }

  void paneGoesMidRecording_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("another pane selected") << "switch";
    QTest::newRow("pane deleted") << "delete";
  }
  void paneGoesMidRecording() {
    QFETCH(QString, how);
    Pane p;
    // The pane in the shell's content area, beside another pane.
    auto* stack = new QStackedWidget;
    auto* pane = new ActivationPane(p.model());
    stack->addWidget(pane);
    stack->addWidget(new QWidget);
    p.host.show(stack);
    p.pane = pane;
    QVERIFY(pane->isVisible());
    const int saves = p.saves();

    p.record(ShortcutRole::toggle, {down(controlL)});
    QVERIFY(!p.f5Claimed());
    if (how == "switch") {
      stack->setCurrentIndex(1);
      pane->deleteLater();
    } else {
      delete pane;
    }
    QVERIFY(p.f5Claimed());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(p.f5Claimed());
    QCOMPARE(p.model().shortcutConfiguration(), holdOnF5());
    QCOMPARE(p.saves(), saves);
  }

  void openKeyboard_data() {
    QTest::addColumn<bool>("desktopHasPanel");
    QTest::newRow("keyboard settings") << true;
    QTest::newRow("no keyboard settings") << false;
  }
  void openKeyboard() {
    QFETCH(bool, desktopHasPanel);
    Pane p;
    p.fixture.workspace->settingsResult = desktopHasPanel;
    p.show();
    const int saves = p.saves();
    const ShortcutConfiguration before = p.model().shortcutConfiguration();
    QTest::mouseClick(p.pane->findChild<QPushButton*>(QStringLiteral("openKeyboardButton")), Qt::LeftButton);
    QCOMPARE(p.fixture.workspace->openedSettings, QList<SettingsPanel>{SettingsPanel::keyboard});
    QVERIFY(p.fixture.workspace->openedUrls.isEmpty());
    QCOMPARE(p.saves(), saves);
    QCOMPARE(p.model().shortcutConfiguration(), before);
  }

  void screenshots() {
    for (const bool dark : {false, true}) {
      const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
      {
        Pane p(holdOnF5().replacing(ShortcutRole::toggle, ctrlK()), dark);
        p.show();
        p.record(ShortcutRole::copyAgain, {});
        QVERIFY(p.host.screenshot(QStringLiteral("activation-recording-") + scheme));
        p.key(down(escape));
      }
      {
        Pane p(holdOnF5().replacing(ShortcutRole::toggle, f5Binding()).replacing(ShortcutRole::copyAgain, rightCtrl()),
               dark);
        p.show();
        QVERIFY(p.host.screenshot(QStringLiteral("activation-overlap-") + scheme));
      }
      {
        // A layout with AltGr on the right Alt key: the texts suggest the right Ctrl key.
        Pane p(holdOnF5(), dark, {KeyCodes::rightOption});
        p.show();
        QVERIFY(p.host.screenshot(QStringLiteral("activation-altgr-") + scheme));
      }
    }
  }
};

QTEST_MAIN(TestActivationPane)
#include "tst_activationpane.moc"
