// The paste chord follows the focused window's kind: a terminal gets Ctrl+Shift+V, since
// Ctrl+V there is a key of its own (xterm takes it as "insert the next character literally").
// Each terminal is played by an xterm under that terminal's WM_CLASS, bound to paste on
// Ctrl+Shift+V only; what the chord sends is read back from what reached the terminal.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "linux/X11Pasteboard.h"
#include "linux/XTestKeyEventPoster.h"
#include "support/PasteTargets.h"
#include "support/TestSupport.h"

class TestTerminalPaste : public QObject {
  Q_OBJECT

  std::shared_ptr<X11Pasteboard> pasteboard;
  std::shared_ptr<XTestKeyEventPoster> poster;
  QTemporaryDir dir;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "run inside scripts/headless-session");
    pasteboard = std::make_shared<X11Pasteboard>();
    poster = std::make_shared<XTestKeyEventPoster>();
    QVERIFY(poster->isAvailable());
  }

  void terminalsGetTheirPasteChord_data() {
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QString>("wmClass");
    QTest::newRow("Ptyxis") << "org.gnome.Ptyxis" << "Org.gnome.Ptyxis";
    QTest::newRow("GNOME Console") << "kgx" << "kgx";
    QTest::newRow("kitty") << "kitty" << "kitty";
    QTest::newRow("xterm") << "xterm" << "XTerm";
  }
  void terminalsGetTheirPasteChord() {
    QFETCH(QString, instance);
    QFETCH(QString, wmClass);
    const QString output = dir.filePath(instance + ".out");
    QFile(output).open(QIODevice::WriteOnly);
    const QString title = "lorvane-terminal-" + instance;
    PasteTargets::Target terminal;
    // The translation names no class, so that it applies whatever class the window has; the
    // terminal writes what it receives, raw, to the file (a Ctrl+V would arrive as 0x16).
    QVERIFY(terminal.start("xterm",
                           QStringList{"-u8", "-name", instance, "-class", wmClass, "-title", title, "-xrm",
                                       "*VT100.translations: #override Ctrl Shift <Key>V: insert-selection(CLIPBOARD)",
                                       "-e"} +
                               PasteTargets::terminalSink(output),
                           title, false));
    terminal.setFocusReports(output);
    QVERIFY(terminal.activate());
    const QString text = QStringLiteral("pasted into ") + wmClass;
    QVERIFY(pasteboard->writeItems({PasteboardItem{{{Pasteboard::stringType(), text.toUtf8()}}}}));
    QVERIFY(poster->postChord(KeyEventPoster::Chord::paste));
    QString got;
    TestSupport::waitUntil([&] { return (got = PasteTargets::received(output)) == text; }, 5000);
    QCOMPARE(got, text);
    terminal.stop();
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TestTerminalPaste test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_terminalpaste.moc"
