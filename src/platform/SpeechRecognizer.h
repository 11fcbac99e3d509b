#pragma once
// The on-device speech recogniser: 16 kHz mono 16-bit audio in, volatile and final text out.
#include <QString>
#include <QStringList>
#include <functional>

class SpeechRecognizer {
 public:
  struct Result {
    QString text;
    bool isFinal = false;
  };
  using ResultHandler = std::function<void(const Result&)>;

  enum class AssetStatus { unsupported, supported, downloading, installed };

  virtual ~SpeechRecognizer() = default;
  virtual QStringList supportedLocales() = 0;
  virtual AssetStatus assetStatus(const QString& locale) = 0;
  virtual void setContextualStrings(const QStringList& strings) = 0;
  virtual bool begin(const QString& locale, ResultHandler handler, QString* error) = 0;
  virtual void feed(const qint16* samples, int count) = 0;
  // Flushes the last words; returns after every result has been handed to the handler.
  virtual void finish() = 0;
};
