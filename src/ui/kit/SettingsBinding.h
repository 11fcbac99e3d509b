#pragma once
// A control's two-way link to one property of a model object: it reads and writes through the
// property and hears every change of it, whoever made it, through the property's notify signal.
//
// The views bind by member: `SettingsBinding{&model, &AppModel::aiModel, &AppModel::setAIModel,
// &AppModel::aiModelChanged}`, so a misspelt property does not compile. The binding by name
// serves an object known only through its meta-object.
#include <QByteArray>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <type_traits>

class SettingsBinding {
 public:
  SettingsBinding() = default;

  SettingsBinding(QObject* object, QByteArray property)
      : object_(object),
        read_([property](const QObject& o) { return o.property(property.constData()); }),
        write_([property](QObject& o, const QVariant& value) { o.setProperty(property.constData(), value); }) {
    if (!object) return;
    const QMetaObject* meta = object->metaObject();
    const QMetaProperty metaProperty = meta->property(meta->indexOfProperty(property.constData()));
    if (metaProperty.hasNotifySignal()) notify_ = metaProperty.notifySignal();
  }
  SettingsBinding(QObject* object, const char* property) : SettingsBinding(object, QByteArray(property)) {}

  template <typename Owner, typename Value, typename Argument>
  SettingsBinding(Owner* owner, Value (Owner::*getter)() const, void (Owner::*setter)(Argument),
                  void (Owner::*notify)())
      : object_(owner),
        read_([getter](const QObject& o) { return QVariant::fromValue((static_cast<const Owner&>(o).*getter)()); }),
        write_([setter](QObject& o, const QVariant& value) {
          using Stored = std::decay_t<Argument>;
          // A value of another type is converted as a write by name converts it; one that
          // cannot be converted writes nothing.
          QVariant converted = value;
          if (converted.metaType() != QMetaType::fromType<Stored>() &&
              !converted.convert(QMetaType::fromType<Stored>()))
            return;
          (static_cast<Owner&>(o).*setter)(converted.value<Stored>());
        }),
        notify_(QMetaMethod::fromSignal(notify)) {}

  QObject* object() const { return object_; }
  // Invalid when the property has no notify signal.
  QMetaMethod notifySignal() const { return notify_; }
  QVariant read() const { return object_ ? read_(*object_) : QVariant(); }
  void write(const QVariant& value) const {
    if (object_) write_(*object_, value);
  }

 private:
  QPointer<QObject> object_;
  std::function<QVariant(const QObject&)> read_;
  std::function<void(QObject&, const QVariant&)> write_;
  QMetaMethod notify_;
};
