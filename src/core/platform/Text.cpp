#include "core/platform/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <QHash>
#include <QMutex>
#include <memory>

namespace Text {
namespace {

icu::UnicodeString toIcu(const QString& s) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

QString fromIcu(const icu::UnicodeString& u) {
  return QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length());
}

struct PatternCache {
  QMutex mutex;
  QHash<QString, std::shared_ptr<icu::RegexPattern>> patterns;  // never shrinks: pointers stay valid
};

PatternCache& cache() {
  static PatternCache instance;
  return instance;
}

const icu::RegexPattern* compile(const QString& pattern, unsigned options, QString* error) {
  const QString key = QString::number(options) + QLatin1Char('\x1f') + pattern;
  auto& c = cache();
  QMutexLocker lock(&c.mutex);
  if (auto it = c.patterns.constFind(key); it != c.patterns.constEnd()) return it->get();
  uint32_t flags = 0;
  if (options & CaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options & Multiline) flags |= UREGEX_MULTILINE;
  if (options & DotAll) flags |= UREGEX_DOTALL;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::shared_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(toIcu(pattern), flags, parseError, status));
  if (U_FAILURE(status) || !compiled) {
    if (error)
      *error = QStringLiteral("%1 at offset %2").arg(QString::fromLatin1(u_errorName(status))).arg(parseError.offset);
    return nullptr;
  }
  const icu::RegexPattern* raw = compiled.get();
  c.patterns.insert(key, std::move(compiled));
  return raw;
}

Match matchFrom(const icu::RegexMatcher& m, const icu::UnicodeString& input) {
  UErrorCode status = U_ZERO_ERROR;
  Match match;
  match.start = m.start(status);
  match.end = m.end(status);
  const int32_t count = m.groupCount();
  for (int32_t g = 0; g <= count; ++g) {
    const int32_t s = m.start(g, status);
    if (s < 0) {
      match.groups.append(QString());
      match.groupStarts.append(-1);
    } else {
      const int32_t e = m.end(g, status);
      icu::UnicodeString part;
      input.extractBetween(s, e, part);
      QString text = fromIcu(part);
      if (text.isNull()) text = QString(QLatin1String(""));  // matched but empty: not null
      match.groups.append(text);
      match.groupStarts.append(s);
    }
  }
  return match;
}

}  // namespace

Regex::Regex(const QString& pattern, unsigned options) : pattern_(pattern) {
  compiled_ = compile(pattern, options, &error_);
}

#define LORVANE_PATTERN static_cast<const icu::RegexPattern*>(compiled_)

bool Regex::contains(const QString& text) const { return firstMatch(text).has_value(); }

bool Regex::matchesWhole(const QString& text) const {
  if (!compiled_) return false;
  const icu::UnicodeString input = toIcu(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(LORVANE_PATTERN->matcher(input, status));
  return U_SUCCESS(status) && m->matches(status) && U_SUCCESS(status);
}

std::optional<Match> Regex::firstMatch(const QString& text, qsizetype from) const {
  if (!compiled_ || from > text.size()) return std::nullopt;
  const icu::UnicodeString input = toIcu(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(LORVANE_PATTERN->matcher(input, status));
  if (U_FAILURE(status) || !m->find(int64_t(from), status) || U_FAILURE(status)) return std::nullopt;
  return matchFrom(*m, input);
}

QList<Match> Regex::allMatches(const QString& text) const {
  QList<Match> out;
  if (!compiled_) return out;
  const icu::UnicodeString input = toIcu(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(LORVANE_PATTERN->matcher(input, status));
  if (U_FAILURE(status)) return out;
  while (m->find()) out.append(matchFrom(*m, input));
  return out;
}

QString Regex::replace(const QString& text, const QString& templ) const {
  if (!compiled_) return text;
  const icu::UnicodeString input = toIcu(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(LORVANE_PATTERN->matcher(input, status));
  if (U_FAILURE(status)) return text;
  icu::UnicodeString result = m->replaceAll(toIcu(templ), status);
  return U_SUCCESS(status) ? fromIcu(result) : text;
}

QString Regex::replaceLiteral(const QString& text, const QString& literal) const {
  return replace(text, [&literal](const Match&) { return literal; });
}

QString Regex::replace(const QString& text, const std::function<QString(const Match&)>& fn) const {
  if (!compiled_) return text;
  const QList<Match> matches = allMatches(text);
  if (matches.isEmpty()) return text;
  QString out;
  out.reserve(text.size());
  qsizetype last = 0;
  for (const Match& match : matches) {
    out += QStringView(text).mid(last, match.start - last);
    out += fn(match);
    last = match.end;
  }
  out += QStringView(text).mid(last);
  return out;
}

QStringList Regex::split(const QString& text) const {
  QStringList pieces;
  qsizetype last = 0;
  for (const Match& match : allMatches(text)) {
    pieces.append(text.mid(last, match.start - last));
    last = match.end;
  }
  pieces.append(text.mid(last));
  return pieces;
}

#undef LORVANE_PATTERN

QString escape(const QString& literal) {
  // \Q...\E cannot hold "\E" itself, so escape character by character.
  QString out;
  out.reserve(literal.size() * 2);
  static const QString special = QStringLiteral("\\^$.|?*+()[]{}-/#&~ ");
  for (QChar c : literal) {
    if (special.contains(c)) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

namespace {
template <typename Fn>
void forEachGraphemeBoundary(const QString& text, Fn fn) {
  UErrorCode status = U_ZERO_ERROR;
  thread_local std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (!it) return;
  icu::UnicodeString input = toIcu(text);
  it->setText(input);
  for (int32_t pos = it->next(); pos != icu::BreakIterator::DONE; pos = it->next()) {
    if (!fn(pos)) break;
  }
}
}  // namespace

qsizetype graphemeCount(const QString& text) {
  qsizetype count = 0;
  forEachGraphemeBoundary(text, [&](int32_t) {
    ++count;
    return true;
  });
  return count;
}

QStringList graphemes(const QString& text) {
  QStringList out;
  int32_t last = 0;
  forEachGraphemeBoundary(text, [&](int32_t pos) {
    out.append(text.mid(last, pos - last));
    last = pos;
    return true;
  });
  return out;
}

QString leftGraphemes(const QString& text, qsizetype count) {
  if (count <= 0) return QString();
  qsizetype seen = 0;
  qsizetype cut = text.size();
  forEachGraphemeBoundary(text, [&](int32_t pos) {
    if (++seen == count) {
      cut = pos;
      return false;
    }
    return true;
  });
  return text.left(cut);
}

qsizetype graphemeBoundaryAtOrBefore(const QString& text, qsizetype maxUnits) {
  if (maxUnits >= text.size()) return text.size();
  qsizetype best = 0;
  forEachGraphemeBoundary(text, [&](int32_t pos) {
    if (pos > maxUnits) return false;
    best = pos;
    return true;
  });
  return best;
}

bool isWhiteSpace(char32_t c) { return u_isUWhiteSpace(UChar32(c)); }

QString trimmed(const QString& text) {
  const icu::UnicodeString u = toIcu(text);
  int32_t start = 0, end = u.length();
  while (start < end && u_isUWhiteSpace(u.char32At(start))) start = u.moveIndex32(start, 1);
  while (end > start) {
    const int32_t prev = u.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(u.char32At(prev))) break;
    end = prev;
  }
  return text.mid(start, end - start);
}

bool isBlank(const QString& text) { return trimmed(text).isEmpty(); }

QString toUpper(const QString& text) {
  icu::UnicodeString u = toIcu(text);
  u.toUpper(icu::Locale::getRoot());
  return fromIcu(u);
}

QString toLower(const QString& text) {
  icu::UnicodeString u = toIcu(text);
  u.toLower(icu::Locale::getRoot());
  return fromIcu(u);
}

QString nfc(const QString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return text;
  icu::UnicodeString out = n->normalize(toIcu(text), status);
  return U_SUCCESS(status) ? fromIcu(out) : text;
}

bool canonicallyEqual(const QString& a, const QString& b) {
  if (a == b) return true;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return false;
  icu::UnicodeString na = n->normalize(toIcu(a), status);
  icu::UnicodeString nb = n->normalize(toIcu(b), status);
  return U_SUCCESS(status) && na == nb;
}

}  // namespace Text
