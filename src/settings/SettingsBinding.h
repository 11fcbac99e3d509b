#pragma once
// A control's two-way link to one property of a model object: it reads and writes through the
// property and hears every change of it, whoever made it, through the property's notify signal.
#include <QByteArray>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QVariant>

struct SettingsBinding {
  QPointer<QObject> object;
  QByteArray property;

  QMetaProperty metaProperty() const {
    if (!object) return {};
    return object->metaObject()->property(object->metaObject()->indexOfProperty(property.constData()));
  }
  QVariant read() const { return object ? object->property(property.constData()) : QVariant(); }
  void write(const QVariant& value) const {
    if (object) object->setProperty(property.constData(), value);
  }
};
