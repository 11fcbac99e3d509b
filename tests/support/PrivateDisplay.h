#pragma once
// An X server of a test's own (Xvfb), for what the session's display must not show or cannot
// be: a keyboard layout of its own, a tinted panel, two monitors. It uses no event loop, so it
// also serves a test that sets DISPLAY before its QApplication exists.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace PrivateDisplay {

class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  ~XvfbServer() { stop(); }

  // Starts `Xvfb -displayfd <pipe> arguments…`: Xvfb picks a free display itself. Its
  // messages go to the test's stderr with `showMessages`, else nowhere (it names every display
  // it finds taken). False when it cannot be started.
  bool spawn(const QStringList& arguments, bool showMessages = false) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    std::vector<std::string> words{"Xvfb", "-displayfd", std::to_string(fds[1])};
    for (const QString& argument : arguments) words.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (!showMessages) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      ::close(fds[0]);
      pid_ = 0;
      return false;
    }
    pipe_ = fds[0];
    return true;
  }

  // Waits until Xvfb writes its display number, which it does once it accepts connections; it
  // closes the pipe when it fails. False when no number came within the time.
  bool waitForDisplay(int timeoutMs) {
    if (pipe_ < 0) return !display_.isEmpty();
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray number;
    while (!deadline.hasExpired()) {
      pollfd readable{pipe_, POLLIN, 0};
      const int ready = ::poll(&readable, 1, int(deadline.remainingTime()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char c = 0;
      const ssize_t got = ::read(pipe_, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got != 1) break;
      if (c == '\n') {
        if (!number.isEmpty()) display_ = ':' + number;
        break;
      }
      number += c;
    }
    ::close(pipe_);
    pipe_ = -1;
    return !display_.isEmpty();
  }

  // ":N", once waitForDisplay has read it.
  QByteArray display() const { return display_; }

  // SIGTERM, and SIGKILL when the server is still there after `graceMs`.
  void stop(int graceMs = 5000) {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const QDeadlineTimer deadline(graceMs);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (deadline.hasExpired()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      ::usleep(10000);
    }
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int pipe_ = -1;
  QByteArray display_;
};

// trayer as a thin panel of 200 × 24 at the top right; `rest` follows --transparent (its value,
// then any tint).
inline QStringList trayerArguments(const QStringList& rest) {
  return QStringList{QStringLiteral("--edge"),   QStringLiteral("top"),   QStringLiteral("--align"),
                     QStringLiteral("right"),    QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                     QStringLiteral("--width"),  QStringLiteral("200"),   QStringLiteral("--height"),
                     QStringLiteral("24"),       QStringLiteral("--transparent")} +
         rest;
}

}  // namespace PrivateDisplay
