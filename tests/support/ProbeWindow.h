#pragma once
// A test binary can run itself as a second process that shows one plain Qt window: a real
// application for the window manager and the accessibility bus to see.
//   <test> --probe-window CLASS TITLE     (RESOURCE_NAME in the environment sets the instance)
// It prints "ready <window id>" once the window is on screen and runs until it is ended.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ProbeWindow {

inline bool isProbeCommand(int argc, char** argv) {
  return argc >= 4 && std::strcmp(argv[1], "--probe-window") == 0;
}

inline int run(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt takes the window's WM_CLASS class from the application name at the first window.
  QApplication::setApplicationName(QString::fromUtf8(argv[2]));
  QWidget window;
  window.setWindowTitle(QString::fromUtf8(argv[3]));
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::darkCyan);
  window.setWindowIcon(QIcon(pixmap));
  window.resize(320, 200);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 3;
  std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
  std::fflush(stdout);
  return app.exec();
}

struct Probe {
  std::unique_ptr<QProcess> process;
  quint64 window = 0;
  qint64 pid() const { return process ? process->processId() : 0; }
};

// Starts this binary as a probe window; window stays 0 when it did not come up.
inline Probe start(const QString& wmInstance, const QString& wmClass, const QString& title,
                   const QProcessEnvironment& extra = {}) {
  Probe p;
  p.process = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("RESOURCE_NAME"), wmInstance);
  for (const QString& k : extra.keys()) env.insert(k, extra.value(k));
  p.process->setProcessEnvironment(env);
  p.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe-window"), wmClass, title});
  if (!p.process->waitForStarted(10000)) return p;
  QByteArray out;
  while (!out.contains('\n') && p.process->waitForReadyRead(20000)) out += p.process->readAll();
  const QList<QByteArray> words = out.trimmed().split(' ');
  if (words.size() == 2 && words[0] == "ready") p.window = words[1].toULongLong();
  return p;
}

inline void stop(Probe& p) {
  if (!p.process) return;
  p.process->terminate();
  if (!p.process->waitForFinished(5000)) {
    p.process->kill();
    p.process->waitForFinished(5000);
  }
}

}  // namespace ProbeWindow
