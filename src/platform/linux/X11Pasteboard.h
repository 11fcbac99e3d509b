#pragma once
// The X11 CLIPBOARD selection through QClipboard. Needs a QGuiApplication; the object lives
// on the main thread, where QClipboard serves other clients' requests. Calls from other
// threads are handed to the main thread and wait for it a bounded time.
//
// X11 has one content at a time, offered by its owner: the saved content is copied out in
// full when it is read, and whatever this app writes stays served by this app (it remains
// the owner) until it writes again. An empty clipboard is an owned, empty content, never
// "no owner": Qt 6.4 text widgets crash when they paste from a clipboard nobody owns.
#include <QObject>
#include <atomic>
#include <functional>

#include "platform/Pasteboard.h"

class X11Pasteboard : public QObject, public Pasteboard {
  Q_OBJECT
 public:
  // The desktop's hint that keeps a password manager's copies out of clipboard history.
  static QString passwordManagerHintType() { return QStringLiteral("x-kde-passwordManagerHint"); }

  explicit X11Pasteboard(QObject* parent = nullptr);

  qint64 changeCount() override { return changeCount_.load(std::memory_order_acquire); }
  std::optional<QList<PasteboardItem>> items() override;
  std::optional<QString> string() override;
  void clearContents() override;
  bool writeItems(const QList<PasteboardItem>& items) override;

 private:
  // Runs fn on the main thread and waits for it; false when the main thread did not get to
  // it in time (fn is then never run).
  bool onMainThread(const std::function<void()>& fn);

  std::atomic<qint64> changeCount_{0};
};
