#pragma once
// An error whose description is a sentence fit to show the user. Thrown through QCoro
// tasks and handed to error callbacks; what() gives the same text in UTF-8.
#include <QByteArray>
#include <QString>
#include <exception>

class LocalizedError : public std::exception {
 public:
  explicit LocalizedError(QString description)
      : description_(std::move(description)), utf8_(description_.toUtf8()) {}
  const QString& description() const { return description_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString description_;
  QByteArray utf8_;
};
