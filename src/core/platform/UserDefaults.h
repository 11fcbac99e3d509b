#pragma once
// The preferences store: typed values under string keys. Every value keeps its type across
// a save and a load, so "is the key present and a Bool" can be asked and answered.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

using StringMap = QMap<QString, QString>;
using DefaultsValue = std::variant<bool, qint64, double, QString, QByteArray, QStringList, StringMap>;

class UserDefaults {
 public:
  virtual ~UserDefaults() = default;

  virtual std::optional<DefaultsValue> value(const QString& key) const = 0;
  virtual void setValue(const QString& key, const DefaultsValue& value) = 0;
  virtual void remove(const QString& key) = 0;
  virtual QStringList keys() const = 0;

  // Groups several writes into one save: the store writes its file once, at the end.
  virtual void beginBatch() {}
  virtual void endBatch() {}

  bool contains(const QString& key) const { return value(key).has_value(); }

  // Each returns the value only when the key is present *and* holds that type.
  template <typename T>
  std::optional<T> valueAs(const QString& key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (auto* p = std::get_if<T>(&*v)) return *p;
    return std::nullopt;
  }
  std::optional<bool> boolValue(const QString& key) const { return valueAs<bool>(key); }
  std::optional<qint64> integerValue(const QString& key) const { return valueAs<qint64>(key); }
  std::optional<double> doubleValue(const QString& key) const;  // an integer reads as a double too
  std::optional<QString> stringValue(const QString& key) const { return valueAs<QString>(key); }
  std::optional<QByteArray> dataValue(const QString& key) const { return valueAs<QByteArray>(key); }
  std::optional<QStringList> stringListValue(const QString& key) const { return valueAs<QStringList>(key); }
  std::optional<StringMap> stringMapValue(const QString& key) const { return valueAs<StringMap>(key); }

  void setBool(const QString& key, bool v) { setValue(key, v); }
  void setInteger(const QString& key, qint64 v) { setValue(key, v); }
  void setDouble(const QString& key, double v) { setValue(key, v); }
  void setString(const QString& key, const QString& v) { setValue(key, v); }
  void setData(const QString& key, const QByteArray& v) { setValue(key, v); }
  void setStringList(const QString& key, const QStringList& v) { setValue(key, v); }
  void setStringMap(const QString& key, const StringMap& v) { setValue(key, v); }
};

class UserDefaultsBatch {
 public:
  explicit UserDefaultsBatch(UserDefaults& d) : d_(d) { d_.beginBatch(); }
  ~UserDefaultsBatch() { d_.endBatch(); }
  UserDefaultsBatch(const UserDefaultsBatch&) = delete;
  UserDefaultsBatch& operator=(const UserDefaultsBatch&) = delete;

 private:
  UserDefaults& d_;
};
