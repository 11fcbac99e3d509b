#pragma once
// A small Qt window with a line edit and a text edit that other processes write into
// through the accessibility bus. The test (or benchmark) starts its own executable with
// "--qt-target" and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, then drives it over stdin/stdout:
//   focus line|edit          give the field the keyboard focus
//   set line|edit HEX        replace the field's text (HEX = UTF-8 bytes in hex)
//   select line|edit A N     select N UTF-16 units from A
//   get line|edit            answers the field's text as HEX
//   secret line              makes the line edit a password field
// Every command is answered with one line ("ok", or the HEX text).
// TargetProcess starts and drives one such window (or the GTK one of atspi_gtk_target.py).
#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace AtspiQtTarget {

inline int run(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Lorvane test target"));
  auto* layout = new QVBoxLayout(&window);
  auto* line = new QLineEdit;
  auto* edit = new QTextEdit;
  edit->setAcceptRichText(false);
  layout->addWidget(line);
  layout->addWidget(edit);
  window.resize(500, 300);
  window.show();
  window.activateWindow();

  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  auto answer = [](const QByteArray& text) {
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[65536];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      app.quit();
      return;
    }
    pending.append(buffer, got);
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QList<QByteArray> words = pending.left(end).split(' ');
      pending.remove(0, end + 1);
      if (words.size() < 2) continue;
      const QByteArray& command = words[0];
      const bool isLine = words[1] == "line";
      QWidget* field = isLine ? static_cast<QWidget*>(line) : edit;
      if (command == "focus") {
        window.activateWindow();
        field->setFocus();
        answer("ok");
      } else if (command == "set") {
        const QString text = QString::fromUtf8(QByteArray::fromHex(words.value(2)));
        if (isLine) {
          line->setText(text);
        } else {
          edit->setPlainText(text);
          edit->moveCursor(QTextCursor::End);
        }
        answer("ok");
      } else if (command == "select") {
        const int start = words.value(2).toInt();
        const int length = words.value(3).toInt();
        if (isLine) {
          line->setSelection(start, length);
        } else {
          QTextCursor cursor = edit->textCursor();
          cursor.setPosition(start);
          cursor.setPosition(start + length, QTextCursor::KeepAnchor);
          edit->setTextCursor(cursor);
        }
        answer("ok");
      } else if (command == "secret") {
        line->setEchoMode(QLineEdit::Password);
        answer("ok");
      } else if (command == "get") {
        answer((isLine ? line->text() : edit->toPlainText()).toUtf8().toHex());
      } else {
        answer("?");
      }
    }
  });
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  return app.exec();
}

// One target window in its own process, driven over its standard input and output.
class TargetProcess {
 public:
  // toolkit "qt": this executable again with "--qt-target"; "gtk": the GTK 3 script.
  explicit TargetProcess(const QString& toolkit) : toolkit_(toolkit) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (toolkit == QLatin1String("qt")) {
      environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
      environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
      process_.setProgram(QCoreApplication::applicationFilePath());
      process_.setArguments({QStringLiteral("--qt-target")});
    } else {
      process_.setProgram(QStringLiteral("/usr/bin/python3"));
      process_.setArguments({QStringLiteral(LORVANE_SOURCE_DIR "/tests/integration/atspi_gtk_target.py")});
    }
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    started_ = process_.waitForStarted(10000) && readLine() == "ready";
  }
  ~TargetProcess() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }
  TargetProcess(const TargetProcess&) = delete;
  TargetProcess& operator=(const TargetProcess&) = delete;

  bool started() const { return started_; }
  QString toolkit() const { return toolkit_; }
  qint64 pid() const { return process_.processId(); }

  QByteArray command(const QByteArray& line) {
    process_.write(line + '\n');
    process_.waitForBytesWritten(5000);
    return readLine();
  }
  bool focus(const QString& field) { return command("focus " + field.toUtf8()) == "ok"; }
  bool set(const QString& field, const QString& text) {
    return command("set " + field.toUtf8() + ' ' + text.toUtf8().toHex()) == "ok";
  }
  bool select(const QString& field, int start, int length) {
    return command("select " + field.toUtf8() + ' ' + QByteArray::number(start) + ' ' + QByteArray::number(length)) ==
           "ok";
  }
  QString text(const QString& field) { return QString::fromUtf8(QByteArray::fromHex(command("get " + field.toUtf8()))); }

 private:
  QByteArray readLine() {
    QDeadlineTimer deadline(10000);
    while (!process_.canReadLine()) {
      if (deadline.hasExpired() || !process_.waitForReadyRead(int(deadline.remainingTime()))) return {};
    }
    return process_.readLine().trimmed();
  }

  QString toolkit_;
  QProcess process_;
  bool started_ = false;
};

}  // namespace AtspiQtTarget
