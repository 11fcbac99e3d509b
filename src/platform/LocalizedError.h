#pragma once
// An error whose description is a sentence fit to show the user. Thrown through QCoro
// tasks and handed to error callbacks; what() gives the same text in UTF-8.
#include <QByteArray>
#include <QString>
#include <exception>

class LocalizedError : public std::exception {
 public:
  explicit LocalizedError(QString description) : m_description(std::move(description)), m_utf8(m_description.toUtf8()) {}
  const QString& description() const { return m_description; }
  const char* what() const noexcept override { return m_utf8.constData(); }

 private:
  QString m_description;
  QByteArray m_utf8;
};
