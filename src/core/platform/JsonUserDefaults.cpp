#include "core/platform/JsonUserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "core/platform/Log.h"

namespace {

QJsonObject encode(const DefaultsValue& value) {
  QJsonObject entry;
  std::visit(
      [&entry](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          entry[QStringLiteral("type")] = QStringLiteral("bool");
          entry[QStringLiteral("value")] = v;
        } else if constexpr (std::is_same_v<T, qint64>) {
          // As a string: a JSON number is a double and loses integers past 2^53.
          entry[QStringLiteral("type")] = QStringLiteral("integer");
          entry[QStringLiteral("value")] = QString::number(v);
        } else if constexpr (std::is_same_v<T, double>) {
          entry[QStringLiteral("type")] = QStringLiteral("double");
          entry[QStringLiteral("value")] = v;
        } else if constexpr (std::is_same_v<T, QString>) {
          entry[QStringLiteral("type")] = QStringLiteral("string");
          entry[QStringLiteral("value")] = v;
        } else if constexpr (std::is_same_v<T, QByteArray>) {
          entry[QStringLiteral("type")] = QStringLiteral("data");
          entry[QStringLiteral("value")] = QString::fromLatin1(v.toBase64());
        } else if constexpr (std::is_same_v<T, QStringList>) {
          entry[QStringLiteral("type")] = QStringLiteral("stringList");
          entry[QStringLiteral("value")] = QJsonArray::fromStringList(v);
        } else {
          QJsonObject map;
          for (auto it = v.cbegin(); it != v.cend(); ++it) map[it.key()] = it.value();
          entry[QStringLiteral("type")] = QStringLiteral("stringMap");
          entry[QStringLiteral("value")] = map;
        }
      },
      value);
  return entry;
}

std::optional<DefaultsValue> decode(const QJsonValue& json) {
  if (!json.isObject()) return std::nullopt;
  const QJsonObject entry = json.toObject();
  const QString type = entry.value(QStringLiteral("type")).toString();
  const QJsonValue v = entry.value(QStringLiteral("value"));
  if (type == QLatin1String("bool") && v.isBool()) return DefaultsValue(v.toBool());
  if (type == QLatin1String("integer") && v.isString()) {
    bool ok = false;
    const qint64 i = v.toString().toLongLong(&ok);
    if (ok) return DefaultsValue(i);
  }
  if (type == QLatin1String("double") && v.isDouble()) return DefaultsValue(v.toDouble());
  if (type == QLatin1String("string") && v.isString()) return DefaultsValue(v.toString());
  if (type == QLatin1String("data") && v.isString())
    return DefaultsValue(QByteArray::fromBase64(v.toString().toLatin1()));
  if (type == QLatin1String("stringList") && v.isArray()) {
    QStringList list;
    for (const QJsonValue& item : v.toArray()) {
      if (!item.isString()) return std::nullopt;
      list.append(item.toString());
    }
    return DefaultsValue(list);
  }
  if (type == QLatin1String("stringMap") && v.isObject()) {
    StringMap map;
    const QJsonObject obj = v.toObject();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      if (!it.value().isString()) return std::nullopt;
      map.insert(it.key(), it.value().toString());
    }
    return DefaultsValue(map);
  }
  return std::nullopt;
}

}  // namespace

JsonUserDefaults::JsonUserDefaults(QString filePath) : path_(std::move(filePath)) { load(); }

void JsonUserDefaults::load() {
  QFile file(path_);
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    qCWarning(lcDefaults) << "cannot read preferences" << path_ << file.errorString();
    return;
  }
  const QByteArray bytes = file.readAll();
  file.close();
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    quarantined_ = path_ + QStringLiteral(".corrupt-") +
                   QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFile::rename(path_, quarantined_)) {
      qCWarning(lcDefaults) << "preferences file did not parse (" << error.errorString() << "); kept it as"
                            << quarantined_ << "and started with defaults";
    } else {
      qCWarning(lcDefaults) << "preferences file did not parse and could not be moved aside:" << path_;
      quarantined_.clear();
      // Never overwrite a file we could not set aside: writes go nowhere this run.
      lastSaveOk_ = false;
      path_.clear();
    }
    return;
  }
  const QJsonObject root = doc.object();
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (auto v = decode(it.value())) {
      values_.insert(it.key(), *v);
    } else {
      qCWarning(lcDefaults) << "preference" << it.key() << "has an unreadable entry; ignored";
    }
  }
}

std::optional<DefaultsValue> JsonUserDefaults::value(const QString& key) const {
  QMutexLocker lock(&mutex_);
  auto it = values_.constFind(key);
  if (it == values_.constEnd()) return std::nullopt;
  return *it;
}

void JsonUserDefaults::setValue(const QString& key, const DefaultsValue& value) {
  QString failure;
  {
    QMutexLocker lock(&mutex_);
    values_.insert(key, value);
    dirty_ = true;
    if (batchDepth_ == 0) failure = saveLocked();
  }
  reportSaveFailure(failure);
}

void JsonUserDefaults::remove(const QString& key) {
  QString failure;
  {
    QMutexLocker lock(&mutex_);
    if (values_.remove(key) == 0) return;
    dirty_ = true;
    if (batchDepth_ == 0) failure = saveLocked();
  }
  reportSaveFailure(failure);
}

QStringList JsonUserDefaults::keys() const {
  QMutexLocker lock(&mutex_);
  QStringList k = values_.keys();
  k.sort();
  return k;
}

void JsonUserDefaults::beginBatch() {
  QMutexLocker lock(&mutex_);
  ++batchDepth_;
}

void JsonUserDefaults::endBatch() {
  QString failure;
  {
    QMutexLocker lock(&mutex_);
    if (batchDepth_ > 0 && --batchDepth_ == 0 && dirty_) failure = saveLocked();
  }
  reportSaveFailure(failure);
}

bool JsonUserDefaults::lastSaveSucceeded() const {
  QMutexLocker lock(&mutex_);
  return lastSaveOk_;
}

// The log line is written after the lock is let go: whatever handles log messages may read
// the preferences.
void JsonUserDefaults::reportSaveFailure(const QString& failure) const {
  if (!failure.isEmpty()) qCWarning(lcDefaults) << "cannot save preferences" << path_ << failure;
}

QString JsonUserDefaults::saveLocked() {
  if (path_.isEmpty()) return {};
  QJsonObject root;
  for (auto it = values_.cbegin(); it != values_.cend(); ++it) root[it.key()] = encode(it.value());
  QDir().mkpath(QFileInfo(path_).absolutePath());
  QSaveFile file(path_);
  lastSaveOk_ = file.open(QIODevice::WriteOnly) &&
                file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) >= 0 && file.commit();
  if (!lastSaveOk_) {
    const QString error = file.errorString();
    return error.isEmpty() ? QStringLiteral("Unknown error") : error;
  }
  dirty_ = false;
  return {};
}
