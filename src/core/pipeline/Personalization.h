#pragma once
// The user's word replacements: a word or phrase the recogniser writes, and the text to write
// in its place.
#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct WordReplacement {
  QString id;  // upper-case hyphenated UUID
  QString heard;
  QString replacement;

  // A new entry with a fresh random id; both texts are kept exactly as typed.
  static WordReplacement make(const QString& heard, const QString& replacement);

  // Both texts still hold something once white space and line breaks are trimmed.
  bool isUsable() const;

  bool operator==(const WordReplacement& other) const {
    return id == other.id && heard == other.heard && replacement == other.replacement;
  }
  bool operator!=(const WordReplacement& other) const { return !(*this == other); }

  // JSON form {"id", "heard", "replacement"}, written in that key order.
  QByteArray toJson() const;
  QJsonObject toJsonObject() const;
  // All three keys are required with string values and "id" must be a UUID; other keys are
  // ignored.
  static std::optional<WordReplacement> fromJson(const QJsonObject& object);

  // The stored list: a JSON array of the objects above. Decoding fails as a whole when the
  // data is not such an array or any element is not a valid entry.
  static QByteArray encodeList(const QList<WordReplacement>& list);
  static std::optional<QList<WordReplacement>> decodeList(const QByteArray& data);
};

size_t qHash(const WordReplacement& entry, size_t seed = 0) noexcept;

namespace RuleCleaner {
// Applies every usable entry to the text in one left-to-right scan; the longest heard phrase
// wins at each position, a replacement is never searched again, and a leading capital of the
// matched text carries over to a replacement that starts in lower case.
QString applyReplacements(const QString& text, const QList<WordReplacement>& replacements);
}  // namespace RuleCleaner
