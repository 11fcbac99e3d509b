#pragma once
// Text operations in the ICU dialect the cleanup rules are written for.
//
// Patterns use ICU regular-expression syntax (\b, \p{L}, (?i), ...), are compiled once
// per (pattern, options) and cached for the life of the process; a compiled pattern is
// immutable and safe to use from any thread. Offsets are UTF-16 code units, as in QString.
// "A character" in the rules is a grapheme cluster: use graphemeCount() and friends.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace Text {

enum PatternOption : unsigned {
  NoOptions = 0,
  CaseInsensitive = 1u << 0,
  Multiline = 1u << 1,  // ^ and $ at line breaks
  DotAll = 1u << 2,     // . matches a line break
};

struct Match {
  qsizetype start = 0;           // UTF-16 offset of the whole match
  qsizetype end = 0;             // one past the last UTF-16 unit
  QStringList groups;            // groups[0] is the whole match; an unmatched group is a null QString
  QList<qsizetype> groupStarts;  // -1 for an unmatched group
  QString captured(int group = 0) const { return group < groups.size() ? groups[group] : QString(); }
  qsizetype capturedStart(int group) const { return group < groupStarts.size() ? groupStarts[group] : -1; }
  qsizetype length() const { return end - start; }
};

class Regex {
 public:
  explicit Regex(const QString& pattern, unsigned options = NoOptions);

  bool isValid() const { return compiled_ != nullptr; }
  QString errorString() const { return error_; }
  QString pattern() const { return pattern_; }

  bool contains(const QString& text) const;
  // The whole text matches the pattern.
  bool matchesWhole(const QString& text) const;
  std::optional<Match> firstMatch(const QString& text, qsizetype from = 0) const;
  QList<Match> allMatches(const QString& text) const;

  // Replaces every match with an ICU template: $1 or ${name} insert groups, \$ a dollar.
  QString replace(const QString& text, const QString& templ) const;
  // Replaces every match with the text exactly as given: no $ or \ is interpreted.
  QString replaceLiteral(const QString& text, const QString& literal) const;
  // Replaces every match with what fn returns for it.
  QString replace(const QString& text, const std::function<QString(const Match&)>& fn) const;
  // Splits at every match; empty pieces are kept.
  QStringList split(const QString& text) const;

 private:
  QString pattern_;
  QString error_;
  const void* compiled_ = nullptr;  // icu::RegexPattern, owned by the process-wide cache
};

// Escapes a literal text for use inside a pattern.
QString escape(const QString& literal);

// Grapheme clusters (user-perceived characters).
qsizetype graphemeCount(const QString& text);
QStringList graphemes(const QString& text);
// The first `count` grapheme clusters of the text (the whole text when it has fewer).
QString leftGraphemes(const QString& text, qsizetype count);
// The largest UTF-16 offset <= maxUnits that falls on a grapheme boundary.
qsizetype graphemeBoundaryAtOrBefore(const QString& text, qsizetype maxUnits);

// Unicode white space and line breaks (White_Space property, which covers U+2028/U+2029).
bool isWhiteSpace(char32_t c);
QString trimmed(const QString& text);
bool isBlank(const QString& text);

// Full, locale-independent case mapping ("ß" upper-cases to "SS").
QString toUpper(const QString& text);
QString toLower(const QString& text);

// Canonical equivalence: "é" precomposed equals "e" + combining acute.
bool canonicallyEqual(const QString& a, const QString& b);
QString nfc(const QString& text);

}  // namespace Text
