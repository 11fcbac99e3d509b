#pragma once
// An in-memory clipboard with one content and a change count. It notes every call that
// reads or changes it, with the thread it was made on, so tests can check step orders.
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include "core/platform/Pasteboard.h"

class FakePasteboard : public Pasteboard {
 public:
  qint64 changeCount() override {
    QMutexLocker lock(&mutex_);
    return changeCount_;
  }
  std::optional<QList<PasteboardItem>> items() override {
    QMutexLocker lock(&mutex_);
    note("items");
    if (unreadable) return std::nullopt;
    return content_;
  }
  std::optional<QString> string() override {
    QMutexLocker lock(&mutex_);
    note("string");
    stringThread = QThread::currentThread();
    for (const PasteboardItem& item : content_)
      for (const auto& [type, data] : item.formats)
        if (type == stringType() && !data.isNull()) return QString::fromUtf8(data);
    return std::nullopt;
  }
  void clearContents() override {
    QMutexLocker lock(&mutex_);
    note("clear");
    content_.clear();
    ++changeCount_;
  }
  bool writeItems(const QList<PasteboardItem>& items) override {
    QMutexLocker lock(&mutex_);
    note("write");
    content_ = items;
    ++changeCount_;
    return true;
  }

  // Another program takes the clipboard (the user copies something, a target answers a copy).
  void setByOther(const QList<PasteboardItem>& items) {
    QMutexLocker lock(&mutex_);
    content_ = items;
    ++changeCount_;
  }
  QList<PasteboardItem> content() {
    QMutexLocker lock(&mutex_);
    return content_;
  }
  QStringList journal() {
    QMutexLocker lock(&mutex_);
    return journal_;
  }
  void clearJournal() {
    QMutexLocker lock(&mutex_);
    journal_.clear();
  }

  static PasteboardItem textItem(const QString& text) { return PasteboardItem{{{stringType(), text.toUtf8()}}}; }

  QThread* stringThread = nullptr;
  bool unreadable = false;  // the content cannot be read (a backing that timed out)

 private:
  void note(const QString& step) { journal_.append(step); }

  QMutex mutex_;
  QList<PasteboardItem> content_;
  qint64 changeCount_ = 0;
  QStringList journal_;
};
