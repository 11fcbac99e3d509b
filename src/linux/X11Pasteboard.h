#pragma once
// The X11 CLIPBOARD selection through QClipboard. Needs a QGuiApplication; the object lives
// on the main thread, where QClipboard serves other clients' requests. Calls from other
// threads are handed to the main thread and wait for it a bounded time.
//
// X11 has one content at a time, offered by its owner: the saved content is copied out in
// full when it is read, and whatever this app writes stays served by this app (it remains
// the owner) until it writes again. An empty clipboard is an owned, empty content, never
// "no owner": Qt 6.4 text widgets crash when they paste from a clipboard nobody owns.
//
// The change count follows the server itself: another program taking the clipboard is seen
// through XFixes on a connection of its own, read by a thread of its own, so a copy that
// polls the count sees the change even while the main thread is busy (QClipboard learns of
// it only when the main thread gets to its events). Our own writes count when they are made.
// A read from another thread first waits (bounded) until QClipboard has taken in the changes
// the server reported: before, it would ask the new owner with a time older than the owner's,
// and be refused. On the main thread a read goes ahead at once.
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

#include "core/platform/Pasteboard.h"

class QMimeData;

class X11Pasteboard : public QObject, public Pasteboard {
  Q_OBJECT
 public:
  // The desktop's hint that keeps a password manager's copies out of clipboard history.
  static QString passwordManagerHintType() { return QStringLiteral("x-kde-passwordManagerHint"); }

  explicit X11Pasteboard(QObject* parent = nullptr);
  ~X11Pasteboard() override;

  qint64 changeCount() override { return changeCount_.load(std::memory_order_acquire); }
  std::optional<QList<PasteboardItem>> items() override;
  std::optional<QString> string() override;
  void clearContents() override;
  bool writeItems(const QList<PasteboardItem>& items) override;

 private:
  // Runs fn on the main thread and waits for it; false when the main thread did not get to
  // it in time (fn is then never run).
  bool onMainThread(const std::function<void()>& fn);
  // Our write of the content, on the main thread.
  void setContent(QMimeData* data);
  // From another thread: waits (bounded) until QClipboard has seen every change of another
  // program that the server reported.
  void awaitQtCaughtUp();

  class OwnerWatch;
  std::atomic<qint64> changeCount_{0};
  std::atomic<qint64> serverChanges_{0};  // other programs' changes, as the server reported them
  std::atomic<qint64> qtChanges_{0};      // those QClipboard has signalled
  bool writing_ = false;                  // main thread: inside our own setMimeData
  std::unique_ptr<OwnerWatch> watch_;     // none without XFixes: QClipboard's signal counts then
};
