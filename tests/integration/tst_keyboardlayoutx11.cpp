// The keyboard layout as the app reads it from an X server, layout by layout as setxkbmap sets
// it: which of the right Alt key, the right Ctrl key and F5 type nothing, the key the texts
// suggest in place of Fn, and those texts as the key step and the Activation pane show them.
// The layouts are set on an X server of this test's own (Xvfb), so that no other test of the
// session sees its keyboard change.
#include <QDeadlineTimer>
#include <QProcess>
#include <QtTest>

#include <memory>

#include "core/platform/KeyEvents.h"
#include "core/shortcuts/StandaloneKey.h"
#include "linux/X11KeyboardLayout.h"
#include "support/PrivateDisplay.h"
#include "ui/onboarding/OnboardingShortcutStep.h"
#include "ui/settings/ActivationPane.h"

namespace {

constexpr int timeoutMs = 20000;
constexpr quint16 f5 = 96;

}  // namespace

class TestKeyboardLayoutX11 : public QObject {
  Q_OBJECT

  PrivateDisplay::XvfbServer server_;
  QByteArray display_;
  std::unique_ptr<X11KeyboardLayout> layout_;

  // setxkbmap on this test's server; every option of the row before is cleared first.
  bool setLayout(const QStringList& arguments) {
    QProcess setxkbmap;
    setxkbmap.start(QStringLiteral("setxkbmap"),
                    QStringList{QStringLiteral("-display"), QString::fromLatin1(display_), QStringLiteral("-option"),
                                QString()} +
                        arguments);
    return setxkbmap.waitForFinished(timeoutMs) && setxkbmap.exitStatus() == QProcess::NormalExit &&
           setxkbmap.exitCode() == 0;
  }

 private Q_SLOTS:
  void initTestCase() {
    // Xvfb picks a free display itself and writes its number once it accepts clients. Without
    // -noreset it would reset when its last client leaves (each setxkbmap here), dropping the
    // layout just set and refusing connections while it starts over.
    QVERIFY2(server_.spawn({QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")}),
             "Xvfb starts");
    QVERIFY2(server_.waitForDisplay(timeoutMs), "Xvfb names its display");
    display_ = server_.display();
    // One reader for every row, as the app keeps one: each question reads the layout anew.
    layout_ = std::make_unique<X11KeyboardLayout>(display_);
  }

  void cleanupTestCase() {
    layout_.reset();
    server_.stop(timeoutMs);
  }

  void layouts_data() {
    QTest::addColumn<QStringList>("setxkbmap");
    QTest::addColumn<bool>("rightAltFree");
    QTest::addColumn<bool>("rightCtrlFree");
    QTest::addColumn<quint16>("suggested");
    QTest::addColumn<QString>("keyStepNote");
    QTest::addColumn<QString>("activationHint");
    QTest::addColumn<QString>("fnAdvice");

    const QString note = QStringLiteral(
        "X11 never reports the Fn key, so a shortcut that uses Fn never fires. Click it and press another key, such as "
        "%1.");
    const QString hint =
        QStringLiteral("Click a shortcut, then press the keys you want. Esc cancels, Delete clears. %1 works as a "
                       "standalone key.");
    const QString advice = QStringLiteral(
        "X11 never reports the Fn key, so a shortcut on it never fires. Record another key, such as %1.");
    const auto row = [&](const char* name, const QStringList& arguments, bool rightAlt, bool rightCtrl, quint16 key,
                         const char* inSentence, const char* label, const char* fnKeys) {
      QTest::newRow(name) << arguments << rightAlt << rightCtrl << key << note.arg(QLatin1String(inSentence))
                          << hint.arg(QLatin1String(label)) << advice.arg(QLatin1String(fnKeys));
    };
    const quint16 rightAltKey = KeyCodes::rightOption, rightCtrlKey = KeyCodes::rightControl;
    row("us: plain Alt on the right", {"us"}, true, true, rightAltKey, "the right Alt key", "Right Alt",
        "Right Alt or F5");
    row("de: AltGr", {"de"}, false, true, rightCtrlKey, "the right Ctrl key", "Right Ctrl", "Right Ctrl or F5");
    row("fr: AltGr", {"fr"}, false, true, rightCtrlKey, "the right Ctrl key", "Right Ctrl", "Right Ctrl or F5");
    row("gb: AltGr", {"gb"}, false, true, rightCtrlKey, "the right Ctrl key", "Right Ctrl", "Right Ctrl or F5");
    // Plain Alt in the first group, AltGr in the second: free only where it is free in every group.
    row("us,de: AltGr in the second group", {"us,de"}, false, true, rightCtrlKey, "the right Ctrl key", "Right Ctrl",
        "Right Ctrl or F5");
    row("de with the right Alt key made plain Alt", {"de", "-option", "lv3:ralt_alt"}, true, true, rightAltKey,
        "the right Alt key", "Right Alt", "Right Alt or F5");
    row("de with Compose on the right Ctrl key", {"de", "-option", "compose:rctrl"}, false, false, f5, "F5", "F5",
        "F5");
  }

  void layouts() {
    QFETCH(QStringList, setxkbmap);
    QFETCH(bool, rightAltFree);
    QFETCH(bool, rightCtrlFree);
    QFETCH(quint16, suggested);
    QFETCH(QString, keyStepNote);
    QFETCH(QString, activationHint);
    QFETCH(QString, fnAdvice);
    QVERIFY(setLayout(setxkbmap));
    QCOMPARE(layout_->typesNothing(KeyCodes::rightOption), std::optional(rightAltFree));
    QCOMPARE(layout_->typesNothing(KeyCodes::rightControl), std::optional(rightCtrlFree));
    QCOMPARE(layout_->typesNothing(f5), std::optional(true));
    // A key that is no modifier or function key is never counted free.
    QCOMPARE(layout_->typesNothing(40), std::optional(false));
    const quint16 key = StandaloneKey::suggested(layout_.get());
    QCOMPARE(key, suggested);
    QCOMPARE(Onboarding::fnNoteText(key), keyStepNote);
    QCOMPARE(ActivationPane::shortcutsNote(ShortcutConfiguration::defaultConfiguration(), key), activationHint);
    QCOMPARE(ActivationPane::fnKeyAdvice(key), fnAdvice);
  }

  // A display that does not answer gives no answer, and the texts the right Ctrl key.
  void noDisplay() {
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("keyboard layout: cannot open")));
    const X11KeyboardLayout missing(QByteArrayLiteral(":65000"));
    QCOMPARE(missing.typesNothing(KeyCodes::rightOption), std::nullopt);
    QCOMPARE(StandaloneKey::suggested(&missing), KeyCodes::rightControl);
  }
};

QTEST_MAIN(TestKeyboardLayoutX11)
#include "tst_keyboardlayoutx11.moc"
