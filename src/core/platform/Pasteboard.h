#pragma once
// The clipboard as the paste and copy steps use it. Items are owned copies of the data,
// read eagerly: on X11 the previous owner's data is gone once another client takes over,
// so nothing may be read back lazily after our own write.
//
// changeCount() may be called from any thread. The other calls may be made from any
// thread too; a backing that lives on the main thread hands them over and waits a bounded
// time (never block the main thread while waiting on one of them from elsewhere).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

struct PasteboardItem {
  QList<QPair<QString, QByteArray>> formats;  // type (MIME type) -> bytes, in the owner's order

  bool operator==(const PasteboardItem& other) const { return formats == other.formats; }
};

class Pasteboard {
 public:
  // The plain-text type. Its data is UTF-8.
  static QString stringType() { return QStringLiteral("text/plain"); }

  virtual ~Pasteboard() = default;
  // Increases whenever the content changes, by us or by anyone else.
  virtual qint64 changeCount() = 0;
  // The current content, every type with its data copied now; empty when there is none,
  // none when it could not be read (then nothing may be put back in its place).
  virtual std::optional<QList<PasteboardItem>> items() = 0;
  // The current content's plain text; none when it has no text.
  virtual std::optional<QString> string() = 0;
  // Empties the content (the backing may stay the content's owner, with nothing in it).
  virtual void clearContents() = 0;
  // Replaces the content with the items; true when it was taken.
  virtual bool writeItems(const QList<PasteboardItem>& items) = 0;
};
