// The one rule of whether a dictation can start: which bindings X11 can report, what the
// activation amounts to with and without the key tap, and how it joins the two permissions.
#include <QtTest>

#include "core/model/Readiness.h"
#include "core/platform/KeyEvents.h"
#include "support/Bindings.h"

Q_DECLARE_METATYPE(ShortcutBinding)
Q_DECLARE_METATYPE(ShortcutConfiguration)
Q_DECLARE_METATYPE(ActivationReadiness)

namespace {

ShortcutBinding f5() { return {96, QStringLiteral("F5"), {}, ShortcutBindingKind::key, ShortcutPreset::f5, {}}; }
const auto rightOption = &Bindings::rightOptionPreset;
const ShortcutConfiguration fn = ShortcutConfiguration::defaultConfiguration();
const ShortcutConfiguration off = ShortcutConfiguration::disabled();

}  // namespace

class TestReadiness : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void canFire_data() {
    QTest::addColumn<ShortcutBinding>("binding");
    QTest::addColumn<bool>("fires");
    QTest::newRow("the Fn key") << fn.hold << false;
    QTest::newRow("Cmd + Fn") << fn.toggle << false;
    QTest::newRow("F5 with the Fn modifier")
        << ShortcutBinding{96, QStringLiteral("F5"), ShortcutModifiers::function, ShortcutBindingKind::key,
                           std::nullopt, std::nullopt}
        << false;
    QTest::newRow("a chord that holds Fn exactly")
        << ShortcutBinding{KeyCodes::rightOption, QStringLiteral("Right Option ⌥"), {},
                           ShortcutBindingKind::modifierKey, std::nullopt,
                           KeyCodeSet{KeyCodes::rightOption, KeyCodes::function}}
        << false;
    QTest::newRow("disabled") << ShortcutBinding::disabled() << false;
    QTest::newRow("F5") << f5() << true;
    QTest::newRow("right Option") << rightOption() << true;
  }
  void canFire() {
    QFETCH(ShortcutBinding, binding);
    QFETCH(bool, fires);
    QCOMPARE(Readiness::canFire(binding), fires);
  }

  void activation_data() {
    QTest::addColumn<ShortcutConfiguration>("configuration");
    QTest::addColumn<bool>("tap");
    QTest::addColumn<ActivationReadiness>("activation");
    QTest::addColumn<bool>("fnOnly");
    QTest::newRow("default, tap running") << fn << true << ActivationReadiness::fnOnly << true;
    QTest::newRow("default, no tap") << fn << false << ActivationReadiness::fnOnly << true;
    QTest::newRow("Fn toggle only") << off.replacing(ShortcutRole::toggle, fn.toggle) << true
                                    << ActivationReadiness::fnOnly << true;
    QTest::newRow("Fn hold, F5 toggle") << fn.replacing(ShortcutRole::toggle, f5()) << true
                                        << ActivationReadiness::ready << false;
    QTest::newRow("right Option, no tap") << off.replacing(ShortcutRole::hold, rightOption()) << false
                                          << ActivationReadiness::tapStopped << false;
    QTest::newRow("all off") << off << false << ActivationReadiness::off << false;
    // Paste again cannot start a dictation: the dictation shortcuts are off.
    QTest::newRow("only paste again") << off.replacing(ShortcutRole::copyAgain, f5()) << true
                                      << ActivationReadiness::off << false;
    QTest::newRow("Fn dictation, paste again on F5") << fn.replacing(ShortcutRole::copyAgain, f5()) << true
                                                     << ActivationReadiness::fnOnly << true;
  }
  void activation() {
    QFETCH(ShortcutConfiguration, configuration);
    QFETCH(bool, tap);
    QFETCH(ActivationReadiness, activation);
    QFETCH(bool, fnOnly);
    QCOMPARE(Readiness::activationOf(configuration, tap), activation);
    QCOMPARE(Readiness::fnOnly(configuration), fnOnly);
  }

  void ready_data() {
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<bool>("accessibility");
    QTest::addColumn<ActivationReadiness>("activation");
    QTest::addColumn<bool>("ready");
    QTest::newRow("all there") << true << true << ActivationReadiness::ready << true;
    QTest::newRow("shortcuts off on purpose") << true << true << ActivationReadiness::off << true;
    QTest::newRow("Fn only") << true << true << ActivationReadiness::fnOnly << false;
    QTest::newRow("tap stopped") << true << true << ActivationReadiness::tapStopped << false;
    QTest::newRow("no microphone") << false << true << ActivationReadiness::ready << false;
    QTest::newRow("no accessibility") << true << false << ActivationReadiness::off << false;
  }
  void ready() {
    QFETCH(bool, microphone);
    QFETCH(bool, accessibility);
    QFETCH(ActivationReadiness, activation);
    QFETCH(bool, ready);
    QCOMPARE((Readiness{microphone, accessibility, activation}.ready()), ready);
  }
};

QTEST_GUILESS_MAIN(TestReadiness)
#include "tst_readiness.moc"
