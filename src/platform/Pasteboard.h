#pragma once
// The clipboard as the paste and copy steps use it. Items are owned copies of the data,
// read eagerly: on X11 the previous owner's data is gone once another client takes over.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct PasteboardItem {
  QList<QPair<QString, QByteArray>> formats;  // MIME type -> bytes, in the owner's order
};

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Increases whenever the content changes, by us or by anyone else.
  virtual qint64 changeCount() = 0;
  virtual QList<PasteboardItem> items() = 0;
  virtual QString string() = 0;
  virtual void clearContents() = 0;
  // Writes the text, optionally marked transient and concealed (clipboard managers skip it).
  virtual bool setString(const QString& text, bool transientAndConcealed) = 0;
  virtual bool writeItems(const QList<PasteboardItem>& items) = 0;
};
