#pragma once
// Small value formats shared by the stored files: identifiers and timestamps.
#include <QDateTime>
#include <QString>
#include <optional>

namespace Identifiers {
// A random UUID in upper case without braces: "6F9619FF-8B86-D011-B42D-00C04FC964FF".
QString makeUuid();
// ISO-8601 in UTC with whole seconds: "2026-12-18T19:41:44Z".
QString iso8601(const QDateTime& time);
// Accepts the form above, and fractional seconds or an offset, as other writers produce.
std::optional<QDateTime> parseIso8601(const QString& text);
}  // namespace Identifiers
