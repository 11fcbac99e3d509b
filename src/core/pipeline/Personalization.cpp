#include "core/pipeline/Personalization.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUuid>
#include <algorithm>

#include "core/pipeline/Characters.h"
#include "core/platform/Identifiers.h"
#include "core/platform/Text.h"

namespace {

std::optional<QString> canonicalUuid(const QString& text) {
  // The standard hyphenated form only (no braces), in either letter case.
  static const Text::Regex form(
      QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
  if (!form.matchesWhole(text)) return std::nullopt;
  return text.toUpper();
}

QByteArray jsonString(const QString& s) {
  // A one-element array gives the string with JSON escaping; strip the brackets.
  const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

}  // namespace

WordReplacement WordReplacement::make(const QString& heard, const QString& replacement) {
  return WordReplacement{Identifiers::makeUuid(), heard, replacement};
}

bool WordReplacement::isUsable() const { return !Text::isBlank(heard) && !Text::isBlank(replacement); }

QByteArray WordReplacement::toJson() const {
  return QByteArray("{\"id\":") + jsonString(id) + ",\"heard\":" + jsonString(heard) +
         ",\"replacement\":" + jsonString(replacement) + "}";
}

QJsonObject WordReplacement::toJsonObject() const {
  return QJsonObject{
      {QStringLiteral("id"), id}, {QStringLiteral("heard"), heard}, {QStringLiteral("replacement"), replacement}};
}

std::optional<WordReplacement> WordReplacement::fromJson(const QJsonObject& object) {
  const QJsonValue id = object.value(QLatin1String("id"));
  const QJsonValue heard = object.value(QLatin1String("heard"));
  const QJsonValue replacement = object.value(QLatin1String("replacement"));
  if (!id.isString() || !heard.isString() || !replacement.isString()) return std::nullopt;
  const std::optional<QString> uuid = canonicalUuid(id.toString());
  if (!uuid) return std::nullopt;
  return WordReplacement{*uuid, heard.toString(), replacement.toString()};
}

QByteArray WordReplacement::encodeList(const QList<WordReplacement>& list) {
  QByteArray out("[");
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    out += list[i].toJson();
  }
  out += ']';
  return out;
}

std::optional<QList<WordReplacement>> WordReplacement::decodeList(const QByteArray& data) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  QList<WordReplacement> list;
  for (const QJsonValue& value : doc.array()) {
    if (!value.isObject()) return std::nullopt;
    std::optional<WordReplacement> entry = WordReplacement::fromJson(value.toObject());
    if (!entry) return std::nullopt;
    list.append(*entry);
  }
  return list;
}

size_t qHash(const WordReplacement& entry, size_t seed) noexcept {
  return qHashMulti(seed, entry.id, entry.heard, entry.replacement);
}

namespace RuleCleaner {

QString applyReplacements(const QString& text, const QList<WordReplacement>& replacements) {
  struct Pair {
    QString heard;
    QString replacement;
    qsizetype length;  // grapheme clusters of heard
  };
  QList<Pair> pairs;
  for (const WordReplacement& entry : replacements) {
    if (!entry.isUsable()) continue;
    const QString heard = Text::trimmed(entry.heard);
    pairs.append(Pair{heard, Text::trimmed(entry.replacement), Text::graphemeCount(heard)});
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.length > b.length; });
  if (pairs.isEmpty()) return text;

  QString pattern;
  QHash<QString, QString> lookup;
  for (const Pair& pair : pairs) {
    if (!pattern.isEmpty()) pattern += QLatin1Char('|');
    pattern += QStringLiteral("(?<![\\p{L}\\p{N}])") + Text::escape(pair.heard) + QStringLiteral("(?![\\p{L}\\p{N}])");
    lookup.insert(Characters::lowercased(pair.heard), pair.replacement);  // a later entry wins
  }
  const Text::Regex regex(pattern, Text::CaseInsensitive);
  if (!regex.isValid()) return text;

  return regex.replace(text, [&lookup](const Text::Match& match) {
    const QString matched = match.captured(0);
    QString replacement = lookup.value(Characters::lowercased(matched), matched);
    if (!matched.isEmpty() && !replacement.isEmpty()) {
      const QString head = Characters::first(replacement);
      if (Characters::isUppercase(Characters::first(matched)) && Characters::isLowercase(head))
        replacement = Text::toUpper(head) + replacement.mid(head.size());
    }
    return replacement;  // inserted as written: never read as a template
  });
}

}  // namespace RuleCleaner
