#pragma once
// A probe of another process's main loop: it pings one of that process's windows with
// _NET_WM_PING, which Qt answers from its main thread, over and over from a thread and an X
// connection of its own, and keeps each round trip. The longest of them is the longest the
// process's main loop left an event waiting. Include after every Qt header: it comes with
// the X headers.
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <atomic>
#include <poll.h>
#include <thread>

#include "support/AppProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

class MainLoopProbe {
 public:
  struct Answer {
    qint64 sentMs = 0;  // AppProcess::nowMs() when the ping went out
    qint64 roundTripMs = 0;
  };

  explicit MainLoopProbe(unsigned long window) : window_(window) {}
  ~MainLoopProbe() { stop(); }
  MainLoopProbe(const MainLoopProbe&) = delete;
  MainLoopProbe& operator=(const MainLoopProbe&) = delete;

  // A top-level window of the process (mapped or not), 0 when it has none.
  static unsigned long windowOf(qint64 pid) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    unsigned long found = 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == 0 &&
            data && items == 1 && format == 32 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid)
          found = children[i];
        if (data) XFree(data);
      }
      if (children) XFree(children);
    }
    XCloseDisplay(display);
    return found;
  }

  void start() { thread_ = std::thread([this] { run(); }); }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool failed() const { return failed_; }

  QList<Answer> answers() const {
    QMutexLocker lock(&mutex_);
    return answers_;
  }
  // The answers to pings sent at or after the time.
  QList<Answer> answersFrom(qint64 ms) const {
    QList<Answer> found;
    for (const Answer& a : answers())
      if (a.sentMs >= ms) found << a;
    return found;
  }
  // The slowest answer to a ping sent between the two times; a round trip of -1 when none was.
  Answer slowestBetween(qint64 fromMs, qint64 toMs) const {
    Answer slowest{0, -1};
    for (const Answer& a : answers())
      if (a.sentMs >= fromMs && a.sentMs <= toMs && a.roundTripMs > slowest.roundTripMs) slowest = a;
    return slowest;
  }

 private:
  void run() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
      failed_ = true;
      return;
    }
    const Window root = DefaultRootWindow(display);
    // Qt sends its answer to the root window, for whoever listens to its structure changes.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    long token = 0;
    while (!stopping_) {
      ++token;
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window_;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = long(ping);
      event.xclient.data.l[1] = token;
      event.xclient.data.l[2] = long(window_);
      XSendEvent(display, window_, False, NoEventMask, &event);
      XFlush(display);
      const qint64 sent = AppProcess::nowMs();
      bool answered = false;
      while (!answered && !stopping_) {
        while (!answered && XPending(display) > 0) {
          XEvent reply;
          XNextEvent(display, &reply);
          answered = reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                     Atom(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == token;
        }
        if (answered) break;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 100);  // looks at stopping_ again at least this often
      }
      if (!answered) break;
      {
        QMutexLocker lock(&mutex_);
        answers_.append({sent, AppProcess::nowMs() - sent});
      }
      poll(nullptr, 0, 5);  // the probe's own pace: one ping every few milliseconds
    }
    XCloseDisplay(display);
  }

  const unsigned long window_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> failed_{false};
  mutable QMutex mutex_;
  QList<Answer> answers_;
};
