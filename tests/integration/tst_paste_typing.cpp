// Typing and pasting into real windows of the headless desktop: a Qt window (this binary
// started with --qt-target), a GTK 3 window (python3 with gi) and xterm. Each target is
// read back after the text was sent. The Qt window also plays the user's other application
// that owns the clipboard before a paste, and reads it back after the restore.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "core/insertion/PasteService.h"
#include "core/insertion/TypingService.h"
#include "core/platform/Accessibility.h"
#include "core/platform/Platform.h"
#include "core/platform/Scheduler.h"
#include "linux/X11Pasteboard.h"
#include "linux/XTestKeyEventPoster.h"
#include "support/PasteTargets.h"
#include "support/TestSupport.h"
// The X headers last: their macros (None, Bool) would clash with Qt's.
#include "support/XTestInjector.h"

using namespace std::chrono_literals;

namespace {
using PasteTargets::b64;
using PasteTargets::Target;
using PasteTargets::unb64;

QByteArray smallPng() {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 90));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}
}  // namespace

Q_DECLARE_METATYPE(std::function<void()>)

class TestPasteTyping : public QObject {
  Q_OBJECT

  std::shared_ptr<X11Pasteboard> pasteboard;
  std::shared_ptr<XTestKeyEventPoster> poster;
  Platform platform;
  std::unique_ptr<PasteService> paste;
  Target qt, gtk, xterm;
  QTemporaryDir dir;
  QString xtermOutput;

  // Focuses a widget of a target and waits until the target itself sees the focus: keys
  // that arrive before its window is active go elsewhere.
  static void focus(Target& app, const QString& widget) {
    app.request("clear");
    for (int attempt = 0; attempt < 3; ++attempt) {
      app.activate();
      app.request("focus " + widget);
      if (TestSupport::waitUntil([&] { return app.request("focused " + widget) == "yes"; }, 3000)) return;
    }
    qWarning("the target's %s did not get the focus", qPrintable(widget));
  }

  // Empties the target's field, focuses it, and returns a reader of its text.
  std::function<QString()> prepare(const QString& target) {
    if (target.startsWith("qt")) {
      const QString widget = target == "qt-line" ? "line" : "text";
      focus(qt, widget);
      return [this, widget] { return unb64(qt.request("get " + widget)); };
    }
    if (target.startsWith("gtk")) {
      const QString widget = target == "gtk-entry" ? "entry" : "view";
      focus(gtk, widget);
      return [this, widget] { return unb64(gtk.request("get " + widget)); };
    }
    xterm.activate();
    QFile(xtermOutput).resize(0);
    return [this] { return PasteTargets::received(xtermOutput); };
  }

  static void texts(bool withLineBreak) {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("text");
    for (const QString target : {"qt-line", "qt-text", "gtk-entry", "gtk-view", "xterm"}) {
      const QByteArray t = target.toLatin1();
      QTest::newRow(t + ": ascii") << target << "Hello, world! (42) ~ #tag @me";
      QTest::newRow(t + ": accented latin") << target << QString::fromUtf8("Déjà vu, naïve façade — Ærøskøbing ŒŸ");
      QTest::newRow(t + ": cjk") << target << QString::fromUtf8("中文输入 日本語 한국어");
      QTest::newRow(t + ": emoji") << target << QString::fromUtf8("ok 👋😀");
      QTest::newRow(t + ": flag and family") << target << QString::fromUtf8("🇫🇷 👨‍👩‍👧‍👦 e\u0301");
      if (withLineBreak && target != "qt-line" && target != "gtk-entry")
        QTest::newRow(t + ": line break") << target << "first line\nsecond line";
    }
  }

  // A terminal reads the Return key as a carriage return.
  static QString expectedIn(const QString& target, QString text) {
    if (target == "xterm") text.replace('\n', '\r');
    return text;
  }

  // The server takes a new clipboard owner only with a time no older than the last change:
  // a key press gives the Qt window a fresh one, as the user's own copy would. The window
  // must have taken the press in before it is asked to copy.
  void userCopies() {
    qt.activate();
    qt.request("forget");
    QProcess::execute("xdotool", {"key", "shift"});
    if (!TestSupport::waitUntil([&] { return qt.gotKey(Qt::Key_Shift); }, 5000))
      qWarning("the Qt window did not get the key press");
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "run inside scripts/headless-session");
    pasteboard = std::make_shared<X11Pasteboard>();
    poster = std::make_shared<XTestKeyEventPoster>();
    QVERIFY(poster->isAvailable());
    platform.pasteboard = pasteboard;
    platform.keyEventPoster = poster;
    platform.accessibility = std::make_shared<FakeAccessibility>();
    platform.scheduler = std::make_shared<QtScheduler>();
    paste = std::make_unique<PasteService>(platform);

    QVERIFY(qt.startQt("lorvane-qt-target"));
    QCOMPARE(qt.request("clear"), QString("ok"));
    QVERIFY(gtk.startGtk("lorvane-gtk-target"));
    QCOMPARE(gtk.request("clear"), QString("ok"));
    xtermOutput = dir.filePath("xterm.out");
    QFile(xtermOutput).open(QIODevice::WriteOnly);
    QVERIFY(xterm.start("xterm",
                        QStringList{"-u8", "-title", "lorvane-xterm", "-xrm",
                                    "XTerm*VT100.translations: #override "
                                    "Ctrl Shift <Key>V: insert-selection(CLIPBOARD)\\n"
                                    "Ctrl Shift <Key>C: copy-selection(CLIPBOARD)",
                                    "-e"} +
                            PasteTargets::terminalSink(xtermOutput),
                        "lorvane-xterm", false));
    xterm.setFocusReports(xtermOutput);
  }

  void typing_data() { texts(true); }
  void typing() {
    QFETCH(QString, target);
    QFETCH(QString, text);
    const auto read = prepare(target);
    QVERIFY(TypingService::type(platform, text));
    const QString expected = expectedIn(target, text);
    QString got;
    TestSupport::waitUntil([&] { return (got = read()) == expected; }, 3000);
    QCOMPARE(got, expected);
  }

  // A target that is busy while the keys arrive reads them, and the layout, only later:
  // a borrowed key emptied by then would type nothing. The target is stopped for a while
  // to be that busy application.
  void typingIntoABusyTarget_data() {
    QTest::addColumn<QString>("target");
    for (const QString target : {"qt-line", "gtk-entry", "xterm"}) QTest::newRow(target.toLatin1()) << target;
  }
  void typingIntoABusyTarget() {
    QFETCH(QString, target);
    const QString text = QString::fromUtf8("Déjà vu — Ærøskøbing ŒŸ 中文");
    const auto read = prepare(target);
    const qint64 pid = target.startsWith("qt") ? qt.pid() : target.startsWith("gtk") ? gtk.pid() : xterm.pid();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    QProcess::startDetached("sh", {"-c", QString("sleep 0.5; kill -CONT %1").arg(pid)});
    const bool typed = TypingService::type(platform, text);
    ::kill(static_cast<pid_t>(pid), SIGCONT);
    QVERIFY(typed);
    QString got;
    TestSupport::waitUntil([&] { return (got = read()) == text; }, 5000);
    QCOMPARE(got, text);
  }

  void pasteRestoresTheUsersClipboard_data() { texts(true); }
  void pasteRestoresTheUsersClipboard() {
    QFETCH(QString, target);
    QFETCH(QString, text);
    const QByteArray png = smallPng();
    const QString original = QString::fromUtf8("the user’s copy");
    pasteboard->writeItems({PasteboardItem{{{Pasteboard::stringType(), "ours"}}}});
    const qint64 before = pasteboard->changeCount();
    userCopies();
    QCOMPARE(qt.request("own " + b64(original) + ' ' + QString::fromLatin1(png.toBase64())), QString("ok"));
    QVERIFY(TestSupport::waitUntil([&] { return pasteboard->changeCount() != before; }));
    // The count can move before QClipboard on this (main) thread, where the paste reads what
    // it puts back, has taken the change in: the user's copy is awaited there too.
    QVERIFY(TestSupport::waitUntil([&] { return pasteboard->string() == std::optional<QString>(original); }));
    const auto read = prepare(target);

    QVERIFY(paste->insert(text));
    const QString expected = expectedIn(target, text);
    QString got;
    TestSupport::waitUntil([&] { return (got = read()) == expected; }, 3000);
    QCOMPARE(got, expected);

    // Another application now gets the user's text and image again, from us.
    const QString wanted = b64(original) + ' ' + QString::fromLatin1(png.toBase64());
    QString seen;
    TestSupport::waitUntil([&] { return (seen = qt.request("clipboard")) == wanted; }, 3000);
    QCOMPARE(seen, wanted);
  }

  // A held modifier would turn every typed letter into a shortcut in the target (Ctrl+a
  // selects all): nothing is posted while one is down, and the poster says so at once
  // instead of waiting for it; once it is up, the same text goes in whole.
  void nothingIsPostedWhileAModifierIsHeld_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("left Control") << "Control_L";
    QTest::newRow("right Alt, a shortcut's key") << "Alt_R";
    QTest::newRow("Shift") << "Shift_L";
  }
  void nothingIsPostedWhileAModifierIsHeld() {
    QFETCH(QString, key);
    const auto read = prepare("qt-text");
    XTestInjector keys;
    QVERIFY(keys.isOpen());
    QVERIFY(!poster->modifiersHeld());
    QVERIFY(keys.press(key));
    const bool held = poster->modifiersHeld();
    const bool typed = TypingService::type(platform, QStringLiteral("avoid ctrl-a"));
    const bool chord = poster->postChord(KeyEventPoster::Chord::paste);
    QVERIFY(keys.release(key));
    QVERIFY(held);
    QVERIFY(!typed);
    QVERIFY(!chord);
    QVERIFY(!poster->modifiersHeld());
    QVERIFY(TypingService::type(platform, QStringLiteral("avoid ctrl-a")));
    QString got;
    TestSupport::waitUntil([&] { return (got = read()) == "avoid ctrl-a"; }, 3000);
    QCOMPARE(got, QString("avoid ctrl-a"));
  }

  void typingIgnoresCapsLock() {
    const auto read = prepare("qt-text");
    auto capsLock = [] {
      QProcess xset;
      xset.start("xset", {"q"});
      xset.waitForFinished(5000);
      return QString::fromLatin1(xset.readAllStandardOutput()).contains(QRegularExpression("Caps Lock:\\s+on"));
    };
    QCOMPARE(QProcess::execute("xdotool", {"key", "Caps_Lock"}), 0);
    QVERIFY(capsLock());
    const QString text = QString::fromUtf8("Mixed Case ø Ø");
    QVERIFY(TypingService::type(platform, text));
    QString got;
    TestSupport::waitUntil([&] { return (got = read()) == text; }, 3000);
    const bool stillOn = capsLock();
    QProcess::execute("xdotool", {"key", "Caps_Lock"});
    QCOMPARE(got, text);
    QVERIFY(stillOn);
  }

  // Pasting from an emptied clipboard must find an owner: a Qt 6.4 text widget crashes
  // when it pastes from a clipboard that nobody owns.
  void anEmptiedClipboardIsStillOwned() {
    const auto read = prepare("qt-text");
    pasteboard->clearContents();
    QCOMPARE(qt.request("forget"), QString("ok"));
    QVERIFY(poster->postChord(KeyEventPoster::Chord::paste));
    // The target answers only once it has handled the key, and the paste with it.
    QVERIFY(TestSupport::waitUntil([&] { return qt.gotKey(Qt::Key_V); }, 5000));
    QCOMPARE(read(), QString());
    QCOMPARE(qt.request("clear"), QString("ok"));  // the target is still alive
  }

  void ourWriteCountsOnce() {
    const qint64 before = pasteboard->changeCount();
    QVERIFY(pasteboard->writeItems({PasteboardItem{{{Pasteboard::stringType(), "x"}}}}));
    QCOMPARE(pasteboard->changeCount(), before + 1);
    QTest::qWait(200);  // a late echo of our own ownership would count again
    QCOMPARE(pasteboard->changeCount(), before + 1);
    QCOMPARE(pasteboard->string(), std::optional<QString>("x"));
  }

  void copySelectionCapturesTheSelection_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("text");
    for (const QString target : {"qt-line", "qt-text", "gtk-entry", "gtk-view"}) {
      const QByteArray t = target.toLatin1();
      QTest::newRow(t + ": words") << target << QString::fromUtf8("selected wörds 中文 👋");
    }
  }
  void copySelectionCapturesTheSelection() {
    QFETCH(QString, target);
    QFETCH(QString, text);
    const QString original = QStringLiteral("kept clipboard");
    pasteboard->writeItems({PasteboardItem{{{Pasteboard::stringType(), "ours"}}}});
    const qint64 before = pasteboard->changeCount();
    userCopies();
    QCOMPARE(qt.request("own " + b64(original) + " -"), QString("ok"));
    QVERIFY(TestSupport::waitUntil([&] { return pasteboard->changeCount() != before; }));
    Target& app = target.startsWith("qt") ? qt : gtk;
    app.activate();
    const QString widget = target == "qt-line" ? "line" : target == "qt-text" ? "text" : target == "gtk-entry" ? "entry" : "view";
    QCOMPARE(app.request("select " + widget + ' ' + b64(text)), QString("ok"));

    QFuture<std::optional<QString>> copy = paste->copySelection(400ms);
    QVERIFY(TestSupport::waitUntil([&] { return copy.isFinished(); }));
    QCOMPARE(copy.result(), std::optional<QString>(text));
    QCOMPARE(pasteboard->string(), std::optional<QString>(original));
  }

  void cleanupTestCase() {
    qt.stop();
    gtk.stop();
    xterm.stop();
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--qt-target") == 0) return PasteTargets::runQtTarget(argc, argv);
  QApplication app(argc, argv);
  TestPasteTyping test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_paste_typing.moc"
