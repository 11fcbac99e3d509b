#include "insertion/PasteService.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <thread>

#include "platform/Accessibility.h"
#include "platform/KeyEventPoster.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"

namespace PasteService {
namespace {
constexpr int restoreDelayMs = 600;
constexpr auto pollInterval = std::chrono::milliseconds(20);

// The restore a paste left pending, main thread only. A second paste made while the
// clipboard still holds the first one's dictation (nobody wrote in between) must put back
// what the user had before the first paste, not the first dictation.
struct PendingRestore {
  std::weak_ptr<Pasteboard> pasteboard;
  QList<PasteboardItem> items;
  qint64 expectedChangeCount = 0;
  quint64 serial = 0;
};
std::optional<PendingRestore> pending;
quint64 nextSerial = 1;

bool isTrusted(const Platform& platform) { return platform.accessibility && platform.accessibility->isTrusted(); }

void write(const QString& text, Pasteboard& pasteboard) {
  pasteboard.clearContents();
  PasteboardItem item;
  item.formats.append({Pasteboard::stringType(), text.toUtf8()});
  item.formats.append({transientType(), QByteArray("")});
  item.formats.append({concealedType(), QByteArray("")});
  pasteboard.writeItems({item});
}

void restore(Pasteboard& pasteboard, const QList<PasteboardItem>& saved, qint64 expectedChangeCount) {
  if (pasteboard.changeCount() != expectedChangeCount) return;  // someone else wrote since: theirs wins
  if (saved.isEmpty()) {
    pasteboard.clearContents();
    return;
  }
  QList<PasteboardItem> rebuilt;
  for (const PasteboardItem& old : saved) {
    PasteboardItem item;
    bool hasTransient = false;
    for (const auto& [type, data] : old.formats) {
      if (data.isNull()) continue;  // a type the owner gave no data for
      item.formats.append({type, data});
      if (type == transientType()) hasTransient = true;
    }
    if (item.formats.isEmpty()) continue;
    if (!hasTransient) item.formats.append({transientType(), QByteArray("")});
    rebuilt.append(item);
  }
  if (rebuilt.isEmpty()) return;
  pasteboard.clearContents();
  pasteboard.writeItems(rebuilt);
}
}  // namespace

QString transientType() { return QStringLiteral("org.nspasteboard.TransientType"); }
QString concealedType() { return QStringLiteral("org.nspasteboard.ConcealedType"); }

bool insert(const Platform& platform, const QString& text) {
  if (text.isEmpty()) return false;
  if (!isTrusted(platform)) return false;
  const std::shared_ptr<Pasteboard> pasteboard = platform.pasteboard;
  if (!pasteboard || !platform.keyEventPoster) return false;

  QList<PasteboardItem> saved;
  if (pending && pending->pasteboard.lock() == pasteboard &&
      pasteboard->changeCount() == pending->expectedChangeCount) {
    saved = pending->items;  // the clipboard still holds our last dictation
  } else {
    // Without the current content nothing could be put back: leave the clipboard alone.
    std::optional<QList<PasteboardItem>> current = pasteboard->items();
    if (!current) return false;
    saved = *current;
  }
  pending.reset();

  write(text, *pasteboard);
  const qint64 written = pasteboard->changeCount();

  if (!platform.keyEventPoster->postChord(KeyEventPoster::Chord::paste)) return false;
  if (saved.isEmpty()) return true;

  const quint64 serial = nextSerial++;
  pending = PendingRestore{pasteboard, saved, written, serial};
  MainQueue::after(restoreDelayMs, QCoreApplication::instance(), [pasteboard, saved, written, serial] {
    if (pending && pending->serial == serial) pending.reset();
    restore(*pasteboard, saved, written);
  });
  return true;
}

QFuture<std::optional<QString>> copySelection(const Platform& platform, std::chrono::milliseconds timeout) {
  const std::shared_ptr<Accessibility> accessibility = platform.accessibility;
  const std::shared_ptr<Pasteboard> pasteboard = platform.pasteboard;
  const std::shared_ptr<KeyEventPoster> poster = platform.keyEventPoster;
  return QtConcurrent::run([accessibility, pasteboard, poster, timeout]() -> std::optional<QString> {
    if (!accessibility || !accessibility->isTrusted()) return std::nullopt;
    if (!pasteboard || !poster) return std::nullopt;
    const std::optional<QList<PasteboardItem>> current = pasteboard->items();
    if (!current) return std::nullopt;  // a copy now could not be undone
    const QList<PasteboardItem> saved = *current;
    const qint64 before = pasteboard->changeCount();
    if (!poster->postChord(KeyEventPoster::Chord::copy)) return std::nullopt;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      std::this_thread::sleep_until(Clock::now() + pollInterval);
      const qint64 now = pasteboard->changeCount();
      if (now != before) {
        std::optional<QString> copied = pasteboard->string();
        restore(*pasteboard, saved, now);
        return copied;
      }
    }
    return std::nullopt;
  });
}
}  // namespace PasteService
