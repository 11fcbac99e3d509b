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
#include <QApplication>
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

}  // namespace AtspiQtTarget
