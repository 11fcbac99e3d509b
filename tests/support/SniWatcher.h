#pragma once
// The tests' own StatusNotifierWatcher (tests/e2e/sni_watcher.py) as a child process: it owns
// the watcher name on the session bus, writes one JSON object a line (events, replies, errors)
// and takes one JSON command a line.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "support/TestSupport.h"

class SniWatcher {
 public:
  SniWatcher() = default;
  SniWatcher(const SniWatcher&) = delete;
  ~SniWatcher() { stop(); }

  // Starts the watcher; its first line, the "ready" event, is read with nextLine.
  bool start() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(LORVANE_SOURCE_DIR "/tests/e2e/sni_watcher.py")});
    return process_.waitForStarted(10000);
  }
  QString errorString() const { return process_.errorString(); }

  // The next line that carries `key` (or an error); an empty object when none comes.
  QJsonObject nextLine(const QString& key, int timeoutMs = 30000) {
    QJsonObject found;
    TestSupport::waitUntil([&] {
      while (process_.canReadLine()) {
        const QJsonObject line = QJsonDocument::fromJson(process_.readLine()).object();
        if (line.contains(key) || line.contains(QStringLiteral("error"))) {
          found = line;
          return true;
        }
      }
      return process_.state() == QProcess::NotRunning;
    }, timeoutMs);
    return found;
  }

  // Sends one command and waits for its answer.
  QJsonObject ask(const QJsonObject& command) {
    process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    return nextLine(QStringLiteral("reply"));
  }

  // The end of its input ends the watcher; one that does not go is terminated, then killed.
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (process_.waitForFinished(10000)) return;
    process_.terminate();
    if (process_.waitForFinished(5000)) return;
    process_.kill();
    process_.waitForFinished(5000);
  }

 private:
  QProcess process_;
};
