// Hand-written scanners for the cleanup patterns that run on every recognition result. Each
// gives exactly the matches of its pattern (compiled case-insensitively) on plain text, where
// every character is printable ASCII: there \s is the space, \b lies between [A-Za-z0-9_] and
// anything else, and case-insensitive matching is ASCII case folding. Other text goes through
// the pattern.
#include <QHash>
#include <atomic>

#include "core/pipeline/Cleanup.h"
#include "core/platform/Text.h"

namespace RuleCleaner::detail {
namespace {

bool isWordChar(QChar c) {
  const ushort u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

char16_t lowerAscii(QChar c) {
  const ushort u = c.unicode();
  return (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : char16_t(u);
}

bool isWordStart(const QString& t, qsizetype q) { return isWordChar(t[q]) && (q == 0 || !isWordChar(t[q - 1])); }

const Text::Regex& cuePattern() {
  static const Text::Regex cue(
      QStringLiteral(
          R"(\b(?:scratch that|wait,?\s+i mean|i meant|no wait|actually no|no actually|sorry no|no,?\s+scratch that|make that|i mean|actually|sorry|wait|no)\b)"),
      Text::CaseInsensitive);
  return cue;
}

// The cue alternatives in pattern order; '\x01' stands for ",?\s+".
const char* const kCues[] = {
    "scratch that",       "wait\x01i mean", "i meant", "no wait",  "actually no", "no actually", "sorry no",
    "no\x01scratch that", "make that",      "i mean",  "actually", "sorry",       "wait",        "no"};

// The end of the cue that begins at q, or -1.
qsizetype cueAt(const QString& t, qsizetype q) {
  const qsizetype n = t.size();
  // Most words start with a letter no cue starts with.
  const char16_t head = lowerAscii(t[q]);
  if (head != u's' && head != u'w' && head != u'i' && head != u'n' && head != u'a' && head != u'm') return -1;
  for (const char* alternative : kCues) {
    if (char16_t(*alternative) != head) continue;
    qsizetype i = q;
    bool ok = true;
    for (const char* c = alternative; *c && ok; ++c) {
      if (*c == '\x01') {
        if (i < n && t[i] == QLatin1Char(',')) ++i;
        if (i >= n || t[i] != QLatin1Char(' ')) ok = false;
        while (i < n && t[i] == QLatin1Char(' ')) ++i;
      } else if (i >= n || lowerAscii(t[i]) != char16_t(*c)) {
        ok = false;
      } else {
        ++i;
      }
    }
    if (ok && (i == n || !isWordChar(t[i]))) return i;
  }
  return -1;
}

bool isFiller(const QString& t, qsizetype from, qsizetype to) {
  static const char* const fillers[] = {"umm", "uhh", "mmm", "hmm", "erm", "euh", "um", "uh", "er", "ah", "eh"};
  const qsizetype len = to - from;
  for (const char* f : fillers) {
    if (qsizetype(qstrlen(f)) != len) continue;
    bool same = true;
    for (qsizetype i = 0; i < len && same; ++i) same = lowerAscii(t[from + i]) == char16_t(f[i]);
    if (same) return true;
  }
  return false;
}

// Rebuilds the text with each filler match (start, end) replaced by one space, except that a
// match which took the comma before its filler and stands right before a cue, or before
// further fillers that do, keeps that comma: "John, uh, no, Mike" reads "John, no, Mike", as it
// would have without the hesitation, so the correction step still finds the mark before its
// cue. The comma after a filler is the recogniser's own and goes with it, and a run of fillers
// keeps one comma at most. Elsewhere the comma goes too ("So, um, I think" reads "So I think").
QString dropFillerMatches(const QString& text, const QList<TextRange>& matches, const QList<TextRange>& cues) {
  if (matches.isEmpty()) return text;
  QList<bool> beforeCue(matches.size(), false);
  qsizetype cue = cues.size() - 1;
  for (qsizetype i = matches.size() - 1; i >= 0; --i) {
    const qsizetype end = matches[i].start + matches[i].length;
    while (cue >= 0 && cues[cue].start > end) --cue;
    const bool cueNext = cue >= 0 && cues[cue].start == end;
    const bool fillerNext = i + 1 < matches.size() && matches[i + 1].start == end;
    beforeCue[i] = cueNext || (fillerNext && beforeCue[i + 1]);
  }
  QString out;
  out.reserve(text.size());
  qsizetype copied = 0;
  bool commaKept = false;  // within the current run of adjacent matches
  for (qsizetype i = 0; i < matches.size(); ++i) {
    const TextRange& m = matches[i];
    if (m.start != copied) commaKept = false;
    out += QStringView(text).mid(copied, m.start - copied);
    if (beforeCue[i] && !commaKept && text[m.start] == QLatin1Char(',')) {
      out += QStringLiteral(", ");
      commaKept = true;
    } else {
      out += QLatin1Char(' ');
    }
    copied = m.start + m.length;
  }
  out += QStringView(text).mid(copied);
  return out;
}

bool isTokenStart(QChar c) { return isWordChar(c); }
bool isTokenChar(QChar c) {
  return isWordChar(c) || c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('-');
}

// The joiner word at i ("slash", "underscore", "dot", "arrow" in any case) and its length.
qsizetype joinerAt(const QString& t, qsizetype i) {
  static const char* const joiners[] = {"slash", "underscore", "dot", "arrow"};
  for (const char* j : joiners) {
    const qsizetype len = qstrlen(j);
    if (i + len > t.size()) continue;
    bool same = true;
    for (qsizetype k = 0; k < len && same; ++k) same = lowerAscii(t[i + k]) == char16_t(j[k]);
    if (same) return len;
  }
  return 0;
}

QString joinerReplacement(const QString& left, const QString& spoken, const QString& right) {
  if (functionWords().contains(left.toLower())) return left + QLatin1Char(' ') + spoken + QLatin1Char(' ') + right;
  const QString lower = spoken.toLower();
  QString symbol = spoken;
  if (lower == QLatin1String("slash"))
    symbol = QStringLiteral("/");
  else if (lower == QLatin1String("underscore"))
    symbol = QStringLiteral("_");
  else if (lower == QLatin1String("dot"))
    symbol = QStringLiteral(".");
  else if (lower == QLatin1String("arrow"))
    symbol = QStringLiteral("->");
  return left + symbol + right;
}

}  // namespace

namespace {
std::atomic<int> patternsOnly{0};
}  // namespace

PatternsOnly::PatternsOnly() { ++patternsOnly; }
PatternsOnly::~PatternsOnly() { --patternsOnly; }

bool isPlain(const QString& text) {
  if (patternsOnly.load(std::memory_order_relaxed) > 0) return false;
  for (const QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
  }
  return true;
}

bool containsCaseless(const QString& text, QLatin1String word) { return text.contains(word, Qt::CaseInsensitive); }

QList<TextRange> findCuesWithPattern(const QString& text) {
  QList<TextRange> out;
  for (const Text::Match& m : cuePattern().allMatches(text)) out.append(TextRange{m.start, m.length()});
  return out;
}

QList<TextRange> findCues(const QString& text) {
  if (!isPlain(text)) return findCuesWithPattern(text);
  QList<TextRange> out;
  const qsizetype n = text.size();
  qsizetype q = 0;
  while (q < n) {
    if (!isWordStart(text, q)) {
      ++q;
      continue;
    }
    const qsizetype end = cueAt(text, q);
    if (end >= 0) {
      out.append(TextRange{q, end - q});
      q = end;
    } else {
      while (q < n && isWordChar(text[q])) ++q;
    }
  }
  return out;
}

QString removeFillerWordsWithPattern(const QString& text) {
  static const Text::Regex fillers(
      QStringLiteral(R"([,]?\s*\b(?:umm|uhh|mmm|hmm|erm|euh|um|uh|er|ah|eh|उम|えーと|えっと)\b\s*[,、]?\s*)"),
      Text::CaseInsensitive);
  if (!fillers.isValid()) return text;
  QList<TextRange> matches;
  for (const Text::Match& m : fillers.allMatches(text)) matches.append(TextRange{m.start, m.length()});
  if (matches.isEmpty()) return text;
  return dropFillerMatches(text, matches, findCuesWithPattern(text));
}

QString removeFillerWords(const QString& text) {
  if (!isPlain(text)) return removeFillerWordsWithPattern(text);
  const qsizetype n = text.size();
  QList<TextRange> matches;
  qsizetype consumed = 0;  // end of the last match
  qsizetype q = 0;
  while (q < n) {
    if (!isWordStart(text, q)) {
      ++q;
      continue;
    }
    qsizetype r = q;
    while (r < n && isWordChar(text[r])) ++r;
    if (!isFiller(text, q, r)) {
      q = r;
      continue;
    }
    // The match takes one comma and the spaces before the filler, and the spaces, one comma
    // and the spaces after it; it never reaches back into the previous match.
    qsizetype p = q;
    while (p > consumed && text[p - 1] == QLatin1Char(' ')) --p;
    if (p > consumed && text[p - 1] == QLatin1Char(',')) --p;
    qsizetype e = r;
    while (e < n && text[e] == QLatin1Char(' ')) ++e;
    if (e < n && text[e] == QLatin1Char(',')) ++e;
    while (e < n && text[e] == QLatin1Char(' ')) ++e;
    matches.append(TextRange{p, e - p});
    consumed = e;
    q = e;
  }
  if (matches.isEmpty()) return text;
  return dropFillerMatches(text, matches, findCues(text));
}

QString joinerPassWithPattern(const QString& text) {
  static const Text::Regex joiner(
      QStringLiteral(
          R"(([A-Za-z0-9_][A-Za-z0-9_./-]*)\s+(slash|underscore|dot|arrow)\s+([A-Za-z0-9_][A-Za-z0-9_./-]*))"),
      Text::CaseInsensitive);
  if (!joiner.isValid()) return text;
  // The pattern admits only ASCII words on either side, so the scanner's replacement fits.
  return joiner.replace(
      text, [](const Text::Match& m) { return joinerReplacement(m.captured(1), m.captured(2), m.captured(3)); });
}

QString joinerPass(const QString& text) {
  if (!isPlain(text)) return joinerPassWithPattern(text);
  if (!containsCaseless(text, QLatin1String("slash")) && !containsCaseless(text, QLatin1String("underscore")) &&
      !containsCaseless(text, QLatin1String("dot")) && !containsCaseless(text, QLatin1String("arrow")))
    return text;
  const qsizetype n = text.size();
  QString out;
  qsizetype copied = 0;
  qsizetype pos = 0;
  bool any = false;
  while (pos < n) {
    if (!isTokenStart(text[pos])) {
      ++pos;
      continue;
    }
    // The left token runs to the end of the run of token characters: it must be followed by
    // white space, so no shorter token can match from here or from inside the run.
    qsizetype q = pos;
    while (q < n && isTokenChar(text[q])) ++q;
    qsizetype i = q;
    while (i < n && text[i] == QLatin1Char(' ')) ++i;
    const qsizetype jl = (i > q) ? joinerAt(text, i) : 0;
    qsizetype k = i + jl;
    const qsizetype j = k;
    while (k < n && text[k] == QLatin1Char(' ')) ++k;
    if (jl == 0 || k == j || k >= n || !isTokenStart(text[k])) {
      pos = q;
      continue;
    }
    qsizetype m = k;
    while (m < n && isTokenChar(text[m])) ++m;
    if (!any) out.reserve(n);
    any = true;
    out += QStringView(text).mid(copied, pos - copied);
    out += joinerReplacement(text.mid(pos, q - pos), text.mid(i, jl), text.mid(k, m - k));
    copied = m;
    pos = m;
  }
  if (!any) return text;
  out += QStringView(text).mid(copied);
  return out;
}

}  // namespace RuleCleaner::detail
