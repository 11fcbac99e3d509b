#pragma once
// Real windows that the paste, typing and copy tests send text to and copy from:
//  - a Qt window with a line edit and a text edit: the test executable itself, started with
//    "--qt-target TITLE" (main() hands over to runQtTarget);
//  - a GTK 3 window: tests/integration/paste_typing_gtk_target.py TITLE;
//  - any other program with a window of a known title (xterm).
// A terminal runs terminalSink(FILE): what it receives is written, raw, to FILE, and it tells
// there when it takes the keyboard focus in and out (focus event tracking).
// The Qt window reads one command a line on stdin and answers one line on stdout (texts are
// base64, "-" when empty):
//   focus line|text          focus the widget                         -> ok
//   focused line|text        the window is active, the widget focused -> yes|no
//   active                   the window is active (has the focus)     -> yes|no
//   get line|text            its text                                 -> <b64>
//   select line|text <b64>   set its text and select all of it        -> ok
//   part line|text <b64> A N set its text, focus it, select N UTF-16 units from A -> ok
//   clear                    empty both                               -> ok
//   own <b64 text> <b64 png> the user copies a text and an image      -> ok
//   clipboard                what another application now gets        -> <b64 text> <b64 png>
//   keys                     the Qt keys of the key presses it got    -> <key,key,...>|-
//   forget                   forget the key presses so far            -> ok
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <xcb/xcb.h>

#include "fakes/FakeAccessibility.h"
#include "support/TestSupport.h"

namespace PasteTargets {

inline QString b64(const QString& text) { return text.isEmpty() ? "-" : QString::fromLatin1(text.toUtf8().toBase64()); }
inline QString unb64(const QString& word) {
  return word == "-" ? QString() : QString::fromUtf8(QByteArray::fromBase64(word.toLatin1()));
}

// The command a terminal runs to write what it receives to a file; it first turns on the
// terminal's focus reports (DECSET 1004: ESC [ I on focus in, ESC [ O on focus out).
inline QStringList terminalSink(const QString& file) {
  return {"sh", "-c", "stty raw -echo; printf '\\033[?1004h'; exec cat >> \"$0\"", file};
}
inline const QByteArray focusInReport = "\x1b[I";
inline const QByteArray focusOutReport = "\x1b[O";

// What reached the terminal, without its focus reports.
inline QString received(const QString& file) {
  QFile sink(file);
  if (!sink.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = sink.readAll();
  bytes.replace(focusInReport, "").replace(focusOutReport, "");
  return QString::fromUtf8(bytes);
}

// Whether the X input focus is on the window or one of its subwindows.
inline bool holdsInputFocus(quint32 window) {
  struct Connection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~Connection() { xcb_disconnect(c); }
  };
  static Connection connection;
  xcb_connection_t* c = connection.c;
  if (xcb_connection_has_error(c)) return false;
  xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  if (!focus) return false;
  xcb_window_t current = focus->focus;
  free(focus);
  while (current != XCB_NONE && current != XCB_INPUT_FOCUS_POINTER_ROOT) {
    if (current == window) return true;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr);
    if (!tree) return false;
    current = tree->parent == tree->root ? xcb_window_t(XCB_NONE) : tree->parent;
    free(tree);
  }
  return false;
}

// ---- the Qt target, in its own process -----------------------------------------------
inline int runQtTarget(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("lorvane-qt-target"));
  auto* layout = new QVBoxLayout(&window);
  auto* line = new QLineEdit;
  auto* text = new QTextEdit;
  text->setAcceptRichText(false);
  layout->addWidget(line);
  layout->addWidget(text);
  window.resize(420, 260);
  window.show();
  // Every key press that reaches the window, whatever widget has the focus.
  struct KeyRecorder : QObject {
    QStringList keys;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::KeyPress && watched->isWidgetType())
        keys << QString::number(static_cast<QKeyEvent*>(event)->key(), 16);
      return false;
    }
  } recorder;
  app.installEventFilter(&recorder);
  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  auto answer = [](const QString& s) {
    const QByteArray bytes = s.toUtf8() + '\n';
    (void)!::write(STDOUT_FILENO, bytes.constData(), static_cast<size_t>(bytes.size()));
  };
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[65536];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      app.quit();
      return;
    }
    pending.append(buffer, n);
    int end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QStringList words = QString::fromUtf8(pending.left(end)).split(' ', Qt::SkipEmptyParts);
      pending.remove(0, end + 1);
      if (words.isEmpty()) continue;
      const QString command = words[0];
      const bool isLine = words.value(1) == "line";
      if (command == "focus") {
        window.activateWindow();
        (isLine ? static_cast<QWidget*>(line) : text)->setFocus();
        answer("ok");
      } else if (command == "focused") {
        QWidget* widget = isLine ? static_cast<QWidget*>(line) : text;
        answer(QApplication::activeWindow() == &window && widget->hasFocus() ? "yes" : "no");
      } else if (command == "active") {
        answer(QApplication::activeWindow() == &window ? "yes" : "no");
      } else if (command == "get") {
        answer(b64(isLine ? line->text() : text->toPlainText()));
      } else if (command == "select") {
        const QString value = unb64(words.value(2, "-"));
        if (isLine) {
          line->setText(value);
          line->setFocus();
          line->selectAll();
        } else {
          text->setPlainText(value);
          text->setFocus();
          text->selectAll();
        }
        answer("ok");
      } else if (command == "part") {
        const QString value = unb64(words.value(2, "-"));
        const int start = words.value(3).toInt(), length = words.value(4).toInt();
        if (isLine) {
          line->setText(value);
          line->setFocus();
          line->setSelection(start, length);
        } else {
          text->setPlainText(value);
          text->setFocus();
          QTextCursor cursor = text->textCursor();
          cursor.setPosition(start);
          cursor.setPosition(start + length, QTextCursor::KeepAnchor);
          text->setTextCursor(cursor);
        }
        answer("ok");
      } else if (command == "clear") {
        line->clear();
        text->clear();
        answer("ok");
      } else if (command == "own") {
        auto* data = new QMimeData;
        data->setText(unb64(words.value(1, "-")));
        data->setData("image/png", QByteArray::fromBase64(words.value(2).toLatin1()));
        QGuiApplication::clipboard()->setMimeData(data);
        answer("ok");
      } else if (command == "clipboard") {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        const QString t = data && data->hasText() ? data->text() : QString();
        const QByteArray png = data ? data->data("image/png") : QByteArray();
        answer(b64(t) + ' ' + (png.isEmpty() ? QString("-") : QString::fromLatin1(png.toBase64())));
      } else if (command == "keys") {
        recorder.keys.removeDuplicates();
        answer(recorder.keys.isEmpty() ? QStringLiteral("-") : recorder.keys.join(','));
      } else if (command == "forget") {
        recorder.keys.clear();
        answer("ok");
      } else {
        answer("?");
      }
    }
  });
  return app.exec();
}

// ---- the test side ------------------------------------------------------------------
class Target {
 public:
  Target() = default;
  Target(const Target&) = delete;
  ~Target() { stop(); }

  // Starts the program and waits for its window. A program that speaks the command
  // protocol gets pipes; others share the test's output.
  bool start(const QString& program, const QStringList& arguments, const QString& title, bool speaks,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    speaks_ = speaks;
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(speaks ? QProcess::ForwardedErrorChannel : QProcess::ForwardedChannels);
    process_.start();
    if (!process_.waitForStarted(10000)) return false;
    QProcess search;
    search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
    if (!search.waitForFinished(15000)) return false;
    window_ = QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
    return !window_.isEmpty();
  }

  // The Qt target of this executable.
  bool startQt(const QString& title, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    return start(QCoreApplication::applicationFilePath(), {"--qt-target", title}, title, true, environment);
  }

  // The Qt target with its accessibility tree on, as the app's AT-SPI insertion needs.
  bool startQtAccessible(const QString& title) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return startQt(title, environment);
  }

  // The GTK target; it says "ready" once its window is up.
  bool startGtk(const QString& title) {
    return start("/usr/bin/python3", {LORVANE_SOURCE_DIR "/tests/integration/paste_typing_gtk_target.py", title}, title,
                 true) &&
           nextLine() == "ready";
  }

  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(2000)) {
      process_.kill();
      process_.waitForFinished(2000);
    }
  }

  // One command, one answer line. The event loop keeps running meanwhile: a target reading
  // the clipboard asks this process for it.
  QString request(const QString& command) {
    while (process_.canReadLine()) qWarning("stale answer before %s: %s", qPrintable(command), process_.readLine().constData());
    process_.write(command.toUtf8() + '\n');
    return nextLine();
  }

  QString nextLine() {
    TestSupport::waitUntil([&] { return process_.canReadLine(); }, 10000);
    return QString::fromUtf8(process_.readLine()).trimmed();
  }

  // A terminal started with terminalSink(file) tells there when it has the keyboard focus.
  void setFocusReports(const QString& file) { focusReports_ = file; }

  // Asks the window manager to activate the window until it has: on a loaded machine the
  // first request after another window was active is sometimes not followed. A window can
  // be the active one before its program has taken the keyboard focus in (xterm takes it a
  // moment later), and keys sent meanwhile are lost: that is waited for too.
  bool activate() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      QProcess::execute("xdotool", {"windowactivate", "--sync", window_});
      if (TestSupport::waitUntil([&] { return activeWindow() == window_; }, 2000) &&
          TestSupport::waitUntil([&] { return hasKeyboardFocus(); }, 2000))
        return true;
    }
    qWarning("window %s is not active", qPrintable(window_));
    return false;
  }

  // The X input focus is in the window, and the program says it has the focus: the toolkit
  // that the window is active, the terminal by its last focus report (the file may have been
  // emptied since; until the first report only the server's focus counts).
  bool hasKeyboardFocus() {
    if (!holdsInputFocus(window_.toUInt())) return false;
    if (speaks_) return request("active") == "yes";
    if (focusReports_.isEmpty()) return true;
    QFile reports(focusReports_);
    if (reports.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = reports.readAll();
      const qsizetype in = bytes.lastIndexOf(focusInReport), out = bytes.lastIndexOf(focusOutReport);
      if (in >= 0 || out >= 0) focusedLast_ = in > out;
    }
    return focusedLast_.value_or(true);
  }

  // Whether the Qt target got a press of the Qt key since it last forgot its keys.
  bool gotKey(int qtKey) { return request("keys").split(',').contains(QString::number(qtKey, 16)); }

  static QString activeWindow() {
    QProcess query;
    query.start("xdotool", {"getactivewindow"});
    query.waitForFinished(5000);
    return QString::fromLatin1(query.readAllStandardOutput()).trimmed();
  }

  QString window() const { return window_; }
  qint64 pid() const { return process_.processId(); }

 private:
  QProcess process_;
  QString window_;
  bool speaks_ = false;
  QString focusReports_;
  std::optional<bool> focusedLast_;
};

}  // namespace PasteTargets
