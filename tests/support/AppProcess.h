#pragma once
// The built `lorvane` binary as a separate process with a profile of its own: throw-away XDG
// folders below a temporary folder, preferences written beforehand in the app's own stored
// format, its log captured line by line, stopped by its pid. Used by the end-to-end tests and
// the release benchmark; it knows nothing of the app's insides, only its files and its log.
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <signal.h>

#include "core/platform/JsonUserDefaults.h"
#include "core/shortcuts/ShortcutModels.h"
#include "support/Bindings.h"
#include "support/TestSupport.h"

namespace AppProcessSupport {

using Bindings::rightControlAlone;
using Bindings::rightOptionHold;
using Bindings::rightOptionPreset;

// A Custom provider at `endpoint` (the tests' loopback server), which also transcribes: the
// chat model "local-chat", the transcription model "local-whisper".
inline void useLoopbackProvider(UserDefaults& defaults, const QString& endpoint) {
  defaults.setString(QStringLiteral("aiProvider"), QStringLiteral("custom"));
  defaults.setString(QStringLiteral("aiEndpoint"), endpoint);
  defaults.setString(QStringLiteral("aiModel"), QStringLiteral("local-chat"));
  defaults.setBool(QStringLiteral("aiTranscriptionEnabled"), true);
  defaults.setStringMap(QStringLiteral("aiTranscriptionModels"),
                        {{QStringLiteral("custom"), QStringLiteral("local-whisper")}});
}

}  // namespace AppProcessSupport

class AppProcess {
 public:
  // One line of the app's log: when the app wrote it (the monotonic clock in ms, which this
  // process reads too), its category and text.
  struct LogLine {
    std::optional<qint64> writtenMs;
    QString category;
    QString message;
  };

  // The monotonic clock in milliseconds, as the app's log stamps read it.
  static qint64 nowMs() { return QDeadlineTimer::current().deadline(); }

  AppProcess() {
    root_ = profile_.path();
    QDir().mkpath(configHome() + QStringLiteral("/Lorvane"));
    QDir().mkpath(dataHome());
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { readLog(); });
    QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                     [this] { rawLog_ += process_.readAllStandardOutput(); });
  }
  // Another process on the profile of `other`, which keeps the folder.
  struct SameProfile {
    const AppProcess& other;
  };
  explicit AppProcess(SameProfile same) : AppProcess() { root_ = same.other.root(); }
  ~AppProcess() { stop(); }
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  bool isValid() const { return profile_.isValid(); }
  QString root() const { return root_; }
  QString configHome() const { return root_ + QStringLiteral("/config"); }
  QString dataHome() const { return root_ + QStringLiteral("/data"); }
  QString preferencesFile() const { return configHome() + QStringLiteral("/Lorvane/preferences.json"); }
  QString historyFile() const { return dataHome() + QStringLiteral("/Lorvane/history.json"); }
  QString captureFile() const { return dataHome() + QStringLiteral("/Lorvane/dictation-capture.jsonl"); }

  // Writes a profile that has been through onboarding, with the shortcuts given and whatever
  // else `more` sets, in one save. Call before start().
  void writePreferences(const ShortcutConfiguration& shortcuts = AppProcessSupport::rightOptionHold(),
                        const std::function<void(UserDefaults&)>& more = {}) {
    JsonUserDefaults defaults(preferencesFile());
    UserDefaultsBatch batch(defaults);
    defaults.setBool(QStringLiteral("onboardingCompleted"), true);
    defaults.setData(QStringLiteral("shortcutConfiguration"), shortcuts.toJsonData());
    if (more) more(defaults);
  }

  // Extra environment for the app (QT_LOGGING_RULES, say).
  void setEnvironment(const QString& name, const QString& value) { extraEnvironment_.insert(name, value); }

  // Starts the app and waits until it has checked its permissions with the key tap running.
  bool start(int timeoutMs = 30000) {
    return launch() && waitForLog(QRegularExpression(QStringLiteral("^perms .* tap=true")), timeoutMs);
  }

  // Starts the app and waits only until the process runs.
  bool launch() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Each line stamped with the monotonic clock's milliseconds, which this process reads too.
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time boot} %{category}: %{message}"));
    for (const QString& key : extraEnvironment_.keys()) env.insert(key, extraEnvironment_.value(key));
    process_.setProcessEnvironment(env);
    process_.start(QStringLiteral(LORVANE_BINARY_DIR "/src/lorvane"), {});
    return process_.waitForStarted(10000);
  }

  qint64 pid() const { return process_.processId(); }
  bool isRunning() const { return process_.state() != QProcess::NotRunning; }
  int exitCode() const { return process_.exitCode(); }
  QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }

  bool waitForExit(int timeoutMs) {
    const bool ended = TestSupport::waitUntil([this] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
    // What it wrote last, before it ended.
    if (ended) readLog();
    return ended;
  }

  // SIGTERM by pid, then SIGKILL when it does not end.
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(pid_t(process_.processId()), SIGTERM);
    if (!waitForExit(10000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
    readLog();
  }

  // ---- the log ----
  const QList<LogLine>& lines() const { return lines_; }
  qsizetype lineCount() const { return lines_.size(); }
  QString logText() const { return QString::fromUtf8(rawLog_); }
  QStringList messages(qsizetype from = 0) const {
    QStringList all;
    for (qsizetype i = from; i < lines_.size(); ++i) all << lines_.at(i).message;
    return all;
  }

  // The first line at or after `from` whose message matches; its index, or -1.
  qsizetype find(const QRegularExpression& pattern, qsizetype from = 0) const {
    for (qsizetype i = from; i < lines_.size(); ++i)
      if (pattern.match(lines_.at(i).message).hasMatch()) return i;
    return -1;
  }
  qsizetype find(const QString& exact, qsizetype from = 0) const {
    for (qsizetype i = from; i < lines_.size(); ++i)
      if (lines_.at(i).message == exact) return i;
    return -1;
  }

  bool waitForLog(const QRegularExpression& pattern, int timeoutMs, qsizetype from = 0) {
    return TestSupport::waitUntil([&] { return find(pattern, from) >= 0 || !isRunning(); }, timeoutMs) &&
           find(pattern, from) >= 0;
  }
  bool waitForLog(const QString& exact, int timeoutMs, qsizetype from = 0) {
    return TestSupport::waitUntil([&] { return find(exact, from) >= 0 || !isRunning(); }, timeoutMs) &&
           find(exact, from) >= 0;
  }

  // ---- files ----
  static QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Waits until the file exists and `accept` takes its contents.
  static bool waitForFile(const QString& path, const std::function<bool(const QByteArray&)>& accept, int timeoutMs) {
    return TestSupport::waitUntil([&] { return QFileInfo::exists(path) && accept(contents(path)); }, timeoutMs);
  }

 private:
  void readLog() {
    pending_ += process_.readAllStandardError();
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
      const QByteArray bytes = pending_.left(end);
      pending_.remove(0, end + 1);
      rawLog_ += bytes + '\n';
      lines_.append(parse(QString::fromUtf8(bytes)));
    }
  }

  static LogLine parse(const QString& text) {
    static const QRegularExpression stamped(QStringLiteral("^\\s*(\\d+)\\.(\\d{3}) (\\S+): (.*)$"));
    LogLine line;
    const QRegularExpressionMatch match = stamped.match(text);
    if (match.hasMatch()) {
      line.writtenMs = match.captured(1).toLongLong() * 1000 + match.captured(2).toLongLong();
      line.category = match.captured(3);
      line.message = match.captured(4);
    } else {
      line.message = text;
    }
    return line;
  }

  QTemporaryDir profile_;
  QString root_;
  QProcess process_;
  QProcessEnvironment extraEnvironment_;
  QByteArray pending_;
  QByteArray rawLog_;
  QList<LogLine> lines_;
};
