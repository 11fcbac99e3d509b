#include "core/insertion/PasteService.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include "core/platform/Accessibility.h"
#include "core/platform/KeyEventPoster.h"
#include "core/platform/Pasteboard.h"
#include "core/platform/Platform.h"
#include "core/platform/Scheduler.h"

// A second paste made while the clipboard still holds the first one's dictation (nobody
// wrote in between) must put back what the user had before the first paste, not the first
// dictation.
struct PasteService::State {
  struct PendingRestore {
    std::weak_ptr<Pasteboard> pasteboard;
    QList<PasteboardItem> items;
    qint64 expectedChangeCount = 0;
    quint64 serial = 0;
  };
  std::optional<PendingRestore> pending;
  quint64 nextSerial = 1;
};

namespace {
void write(const QString& text, Pasteboard& pasteboard) {
  pasteboard.clearContents();
  PasteboardItem item;
  item.formats.append({Pasteboard::stringType(), text.toUtf8()});
  item.formats.append({PasteService::transientType(), QByteArray("")});
  item.formats.append({PasteService::concealedType(), QByteArray("")});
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
      if (type == PasteService::transientType()) hasTransient = true;
    }
    if (item.formats.isEmpty()) continue;
    if (!hasTransient) item.formats.append({PasteService::transientType(), QByteArray("")});
    rebuilt.append(item);
  }
  if (rebuilt.isEmpty()) return;
  pasteboard.clearContents();
  pasteboard.writeItems(rebuilt);
}
}  // namespace

PasteService::PasteService(const Platform& platform)
    : pasteboard_(platform.pasteboard),
      keyEventPoster_(platform.keyEventPoster),
      accessibility_(platform.accessibility),
      scheduler_(platform.scheduler),
      state_(std::make_shared<State>()) {}

PasteService::~PasteService() = default;

QString PasteService::transientType() { return QStringLiteral("org.nspasteboard.TransientType"); }
QString PasteService::concealedType() { return QStringLiteral("org.nspasteboard.ConcealedType"); }

bool PasteService::insert(const QString& text) {
  if (text.isEmpty()) return false;
  const std::shared_ptr<Pasteboard> pasteboard = pasteboard_;
  if (!pasteboard || !keyEventPoster_) return false;

  std::optional<State::PendingRestore>& pending = state_->pending;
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

  if (!keyEventPoster_->postChord(KeyEventPoster::Chord::paste)) {
    // Nothing read the text: the user's content goes back at once.
    restore(*pasteboard, saved, written);
    return false;
  }
  if (saved.isEmpty()) return true;

  const quint64 serial = state_->nextSerial++;
  pending = State::PendingRestore{pasteboard, saved, written, serial};
  // The user's content goes back even when this service is gone by then.
  std::weak_ptr<State> state = state_;
  scheduler_->after(restoreDelay, QCoreApplication::instance(), [state, pasteboard, saved, written, serial] {
    if (const std::shared_ptr<State> owner = state.lock(); owner && owner->pending && owner->pending->serial == serial)
      owner->pending.reset();
    restore(*pasteboard, saved, written);
  });
  return true;
}

QFuture<std::optional<QString>> PasteService::copySelection(std::chrono::milliseconds timeout) const {
  const std::shared_ptr<Accessibility> accessibility = accessibility_;
  const std::shared_ptr<Pasteboard> pasteboard = pasteboard_;
  const std::shared_ptr<KeyEventPoster> poster = keyEventPoster_;
  const std::shared_ptr<Scheduler> scheduler = scheduler_;
  return QtConcurrent::run([accessibility, pasteboard, poster, scheduler, timeout]() -> std::optional<QString> {
    if (!accessibility || !accessibility->isTrusted()) return std::nullopt;
    if (!pasteboard || !poster) return std::nullopt;
    const std::optional<QList<PasteboardItem>> current = pasteboard->items();
    if (!current) return std::nullopt;  // a copy now could not be undone
    const QList<PasteboardItem> saved = *current;
    const qint64 before = pasteboard->changeCount();
    if (!poster->postChord(KeyEventPoster::Chord::copy)) return std::nullopt;

    const Scheduler::TimePoint deadline = scheduler->now() + timeout;
    while (scheduler->now() < deadline) {
      scheduler->blockingSleep(pollInterval);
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
