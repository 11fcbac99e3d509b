#include "core/pipeline/Cleanup.h"

#include <QHash>
#include <QStringView>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/pipeline/Characters.h"
#include "core/platform/Text.h"

namespace RuleCleaner {
namespace {

constexpr unsigned kOptions = Text::CaseInsensitive;

const QString& endingPunctuation() {
  static const QString chars = QStringLiteral(".,!?\u2026\u3002");
  return chars;
}

bool isEndingPunctuation(const QString& character) {
  return character.size() == 1 && endingPunctuation().contains(character[0]);
}

QSet<QString> setOf(std::initializer_list<const char*> words) {
  QSet<QString> set;
  for (const char* w : words) set.insert(QString::fromUtf8(w));
  return set;
}

// One compiled pattern with its template; kept for the life of the process.
struct Rule {
  Text::Regex regex;
  QString templ;
  QString apply(const QString& text) const { return regex.isValid() ? regex.replace(text, templ) : text; }
};

Rule rule(const char* pattern, const char* templ) {
  return Rule{Text::Regex(QString::fromUtf8(pattern), kOptions), QString::fromUtf8(templ)};
}

// False only when the pattern cannot match: the text is plain (printable ASCII, where
// case-insensitive matching is ASCII case folding) and lacks one of the words every match
// contains. Any other text goes through the pattern.
bool mayMatch(const QString& text, std::initializer_list<const char*> required) {
  if (!detail::isPlain(text)) return true;
  for (const char* word : required) {
    if (!detail::containsCaseless(text, QLatin1String(word))) return false;
  }
  return true;
}

bool isSpaceOrTab(char32_t c) { return c == U'\t' || QChar::category(c) == QChar::Separator_Space; }

bool isWhiteSpaceUnit(QChar c) {
  if (c.unicode() < 0x80) return c == QLatin1Char(' ') || (c.unicode() >= 0x09 && c.unicode() <= 0x0D);
  return Text::isWhiteSpace(c.unicode());
}

// Removes spaces and tabs (not line breaks) from both ends.
QString trimSpaces(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  // Every space separator is in the Basic Multilingual Plane, so units suffice.
  while (start < end && isSpaceOrTab(text[start].unicode())) ++start;
  while (end > start && isSpaceOrTab(text[end - 1].unicode())) --end;
  return (start == 0 && end == text.size()) ? text : text.mid(start, end - start);
}

QString joinTokens(const QString& text) {
  QString current = text;
  for (int pass = 0; pass < 8; ++pass) {
    QString next = detail::joinerPass(current);
    if (next == current) break;
    current = std::move(next);
  }
  return current;
}

// ---- Self-correction.

bool oneOf(const QString& character, const char* chars) {
  return character.size() == 1 && QLatin1String(chars).contains(character[0]);
}

QString stripTrailing(const QString& text, const char* chars) {
  qsizetype end = text.size();
  while (end > 0 && QLatin1String(chars).contains(text[end - 1])) --end;
  return text.left(end);
}

// Words of a text, as words() gives them, read only as far as needed: the first k, the last k,
// or a count that stops at cap. The self-correction rules look at the ends of long texts only.
bool isWordCodePoint(char32_t cp) { return QChar::isLetterOrNumber(cp) || QChar::isMark(cp); }

char32_t codePointAt(const QString& t, qsizetype i, qsizetype* width) {
  if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
    *width = 2;
    return QChar::surrogateToUcs4(t[i], t[i + 1]);
  }
  *width = 1;
  return t[i].unicode();
}

char32_t codePointBefore(const QString& t, qsizetype i, qsizetype* width) {
  if (t[i - 1].isLowSurrogate() && i >= 2 && t[i - 2].isHighSurrogate()) {
    *width = 2;
    return QChar::surrogateToUcs4(t[i - 2], t[i - 1]);
  }
  *width = 1;
  return t[i - 1].unicode();
}

QStringList firstWords(const QString& t, qsizetype k) {
  QStringList out;
  qsizetype i = 0;
  const qsizetype n = t.size();
  while (i < n && out.size() < k) {
    qsizetype w = 1;
    if (!isWordCodePoint(codePointAt(t, i, &w))) {
      i += w;
      continue;
    }
    const qsizetype start = i;
    while (i < n && isWordCodePoint(codePointAt(t, i, &w))) i += w;
    out.append(Characters::lowercased(t.mid(start, i - start)));
  }
  return out;
}

// The last k words, in text order.
QStringList lastWords(const QString& t, qsizetype k) {
  QStringList out;
  qsizetype i = t.size();
  while (i > 0 && out.size() < k) {
    qsizetype w = 1;
    if (!isWordCodePoint(codePointBefore(t, i, &w))) {
      i -= w;
      continue;
    }
    const qsizetype end = i;
    while (i > 0 && isWordCodePoint(codePointBefore(t, i, &w))) i -= w;
    out.prepend(Characters::lowercased(t.mid(i, end - i)));
  }
  return out;
}

// The first word with the apostrophes inside it kept ("let's"), lower-cased, for the pronouns
// that hold one; words() splits there.
QString firstWordWithApostrophes(const QString& t) {
  qsizetype i = 0;
  qsizetype w = 1;
  const qsizetype n = t.size();
  while (i < n && !isWordCodePoint(codePointAt(t, i, &w))) i += w;
  const qsizetype start = i;
  while (i < n) {
    if (isWordCodePoint(codePointAt(t, i, &w))) {
      i += w;
    } else if (t[i] == QLatin1Char('\'') && i + 1 < n && isWordCodePoint(codePointAt(t, i + 1, &w))) {
      ++i;
    } else {
      break;
    }
  }
  return Characters::lowercased(t.mid(start, i - start));
}

qsizetype countWords(const QString& t, qsizetype cap) {
  qsizetype count = 0;
  qsizetype i = 0;
  const qsizetype n = t.size();
  bool inWord = false;
  while (i < n && count < cap) {
    qsizetype w = 1;
    const bool word = isWordCodePoint(codePointAt(t, i, &w));
    if (word && !inWord) ++count;
    inWord = word;
    i += w;
  }
  return count;
}

// The join of a kept text, a separator and the replacement, with the seam de-duplicated. The
// kept text is a copy of the old text from keptFrom on.
detail::Resolution joinKept(const QString& kept, qsizetype keptFrom, const QString& separator, QString replacement) {
  const QStringList keptLast = lastWords(kept, 1);
  if (!keptLast.isEmpty()) {
    const QStringList replacementFirst = firstWords(replacement, 1);
    if (!replacementFirst.isEmpty() && keptLast.first() == replacementFirst.first()) {
      static const Text::Regex firstToken(QStringLiteral(R"(^\S+\s*)"), kOptions);
      replacement = firstToken.replace(replacement, QString());
    }
  }
  if (replacement.isEmpty()) return {kept, keptFrom, kept.size()};
  if (kept.isEmpty()) return {replacement, 0, 0};
  return {kept + separator + replacement, keptFrom, kept.size()};
}

}  // namespace

// ---- Word sets and tables.

const QSet<QString>& functionWords() {
  static const QSet<QString> set =
      setOf({"the", "a",   "an",   "of",  "is",  "are",  "was",   "were", "be",    "been",  "in",   "on",  "at",
             "to",  "for", "and",  "or",  "but", "with", "this",  "that", "these", "those", "it",   "its", "as",
             "by",  "has", "have", "had", "do",  "does", "did",   "we",   "i",     "you",   "they", "he",  "she",
             "not", "no",  "all",  "any", "our", "your", "their", "my",   "his",   "her",   "from", "into"});
  return set;
}

const QSet<QString>& commandNames() {
  static const QSet<QString> set = setOf({"npm", "npx", "pnpm", "yarn", "bun", "git", "brew", "pip", "python", "node",
                                          "docker", "kubectl", "cargo", "swift", "make", "cd", "ls"});
  return set;
}

const QSet<QString>& pronouns() {
  static const QSet<QString> set =
      setOf({"it's", "its", "it", "i'll", "i", "let's", "lets", "we", "you", "they", "he", "she"});
  return set;
}

const QSet<QString>& determiners() {
  static const QSet<QString> set =
      setOf({"the", "a", "an", "this", "that", "these", "those", "my", "your", "our", "their", "his", "her"});
  return set;
}

const QSet<QString>& units() {
  static const QSet<QString> set = setOf({"pm", "am", "hours", "hrs", "minutes", "seconds", "baje", "bje"});
  return set;
}

const QSet<QString>& auxiliaries() {
  static const QSet<QString> set = setOf({"do",    "does",  "did",  "done", "kar",  "karo",  "karna", "kare",  "kiya",
                                          "hai",   "hain",  "tha",  "thi",  "hoga", "hogi",  "likho", "likha", "bhej",
                                          "bhejo", "rakho", "rakh", "raha", "rahi", "karte", "karta", "karti", "jao"});
  return set;
}

const QSet<QString>& prepositions() {
  static const QSet<QString> set = setOf({"to", "at", "on", "in", "for", "with", "from", "into", "by", "about", "over",
                                          "under", "near", "after", "before", "between", "through"});
  return set;
}

const QList<CodeSymbol>& codeSymbolTable() {
  static const QList<CodeSymbol> table = [] {
    static const char* const rows[][2] = {
        {"triple equals", "==="},
        {"double equals", "=="},
        {"not equals", "!="},
        {"double ampersand", "&&"},
        {"double pipe", "||"},
        {"fat arrow", "=>"},
        {"open curly brace", "{"},
        {"close curly brace", "}"},
        {"open square bracket", "["},
        {"close square bracket", "]"},
        {"open parenthesis", "("},
        {"close parenthesis", ")"},
        {"left brace", "{"},
        {"right brace", "}"},
        {"left bracket", "["},
        {"right bracket", "]"},
        {"left paren", "("},
        {"right paren", ")"},
        {"open brace", "{"},
        {"close brace", "}"},
        {"open bracket", "["},
        {"close bracket", "]"},
        {"open paren", "("},
        {"close paren", ")"},
        {"semicolon", ";"},
        {"double quote", "\""},
        {"single quote", "'"},
        {"exclamation mark", "!"},
        {"question mark", "?"},
        {"dollar sign", "$"},
        {"percent sign", "%"},
        {"at sign", "@"},
        {"backslash", "\\"},
        {"forward slash", "/"},
        {"backtick", "`"},
        {"ampersand", "&"},
        {"asterisk", "*"},
        {"caret", "^"},
        {"tilde", "~"},
        {"colon", ":"},
        {"equals", "="},
        {"hyphen", "-"},
        {"comma", ","},
        {"pipe", "|"},
        {"hash sign", "#"},
        {"pound sign", "#"},
        {"bang", "!"},
    };
    QList<CodeSymbol> out;
    for (const auto& row : rows) out.append(CodeSymbol{QString::fromUtf8(row[0]), QString::fromUtf8(row[1])});
    return out;
  }();
  return table;
}

// ---- The pipeline.

QString clean(const QString& text, const QList<WordReplacement>& replacements, ContextProfile profile) {
  // Decided on the transcript exactly as received: a trailing space means no final stop.
  const bool endsPunctuated = isEndingPunctuation(Characters::last(text));
  QString t = collapse(text);
  t = spokenPunctuation(t, profile);
  t = stripFillers(t);
  t = applyCorrections(t);
  t = applyReplacements(t, replacements);
  t = tidy(t, endsPunctuated, profile);
  return applySpokenFormatting(t, profile);
}

QString collapse(const QString& text) {
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    while (i < n && isWhiteSpaceUnit(text[i])) ++i;  // white space is never a surrogate pair
    const qsizetype start = i;
    while (i < n && !isWhiteSpaceUnit(text[i])) ++i;
    if (i > start) {
      if (!out.isEmpty()) out += QLatin1Char(' ');
      out += QStringView(text).mid(start, i - start);
    }
  }
  return out;
}

QString spokenPunctuation(const QString& text, ContextProfile profile) {
  QString t = text;
  if (profile == ContextProfile::email) {
    static const Rule email = rule(
        R"((?<![\p{L}\p{N}._%+-])(?!(?:me|it|him|her|them|us|you|this|that|there|here|email|mail|send|write|to|look|stay|be|is|was|were|are)\b)([A-Za-z0-9._%+-]+)\s+at\s+([A-Za-z0-9-]+)\s+dot\s+([A-Za-z]{2,})(?![\p{L}\p{N}]))",
        "$1@$2.$3");
    if (mayMatch(t, {" at ", " dot "})) t = email.apply(t);
  }
  static const Rule doubleDash = rule(R"(\b(?:dash|double|hyphen)[ -]dash\s+([A-Za-z0-9][A-Za-z0-9_-]*))", "--$1");
  if (mayMatch(t, {"dash"})) t = doubleDash.apply(t);
  if (usesCodeSymbols(profile)) {
    t = commandFlags(t);
    t = applyCodeSymbols(t);
  }
  return joinTokens(t);
}

QString commandFlags(const QString& text) {
  static const Rule rules[] = {
      rule(R"((^|\s)[-–—]\s*[-–—]\s*([A-Za-z]))", "$1--$2"),
      rule(R"((^|\s)—\s*([A-Za-z]))", "$1--$2"),
      rule(R"((^|\s)–\s*([A-Za-z]))", "$1-$2"),
  };
  QString t = text;
  for (const Rule& r : rules) t = r.apply(t);

  // A capitalised command name at the very start ("Git status") is written as typed in a shell.
  qsizetype start = 0;
  while (start < t.size() && t[start] == QLatin1Char(' ')) ++start;
  qsizetype end = t.indexOf(QLatin1Char(' '), start);
  if (end < 0) end = t.size();
  if (end > start) {
    const QString first = t.mid(start, end - start);
    const QString lower = Characters::lowercased(first);
    if (first != lower && commandNames().contains(lower)) t.replace(start, end - start, lower);
  }
  return t;
}

QString applyCodeSymbols(const QString& text) {
  struct CompiledSymbol {
    Text::Regex regex;
    QString symbol;
    QByteArray keyword;  // the phrase's last word: every match contains it
  };
  // Longest phrase first; equal lengths keep the table order.
  static const std::vector<CompiledSymbol> compiled = [] {
    QList<CodeSymbol> sorted = codeSymbolTable();
    std::stable_sort(sorted.begin(), sorted.end(), [](const CodeSymbol& a, const CodeSymbol& b) {
      return Text::graphemeCount(a.phrase) > Text::graphemeCount(b.phrase);
    });
    std::vector<CompiledSymbol> out;
    for (const CodeSymbol& entry : sorted) {
      QStringList escaped;
      for (const QString& word : entry.phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        escaped.append(Text::escape(word));
      const QString pattern = QStringLiteral("(?<![\\p{L}\\p{N}])") + escaped.join(QStringLiteral("\\s+")) +
                              QStringLiteral("(?![\\p{L}\\p{N}])");
      out.push_back(CompiledSymbol{Text::Regex(pattern, kOptions), entry.symbol,
                                   entry.phrase.section(QLatin1Char(' '), -1).toLatin1()});
    }
    return out;
  }();
  QString t = text;
  for (const CompiledSymbol& entry : compiled) {
    if (!entry.regex.isValid() || !mayMatch(t, {entry.keyword.constData()})) continue;
    t = entry.regex.replaceLiteral(t, entry.symbol);  // "$" and "\" are written as they are
  }
  return t;
}

QString stripFillers(const QString& text) {
  QString t = detail::removeFillerWords(text);
  // A hedge needs its word; plain text without it cannot match.
  if (!detail::isPlain(t) || detail::containsCaseless(t, QLatin1String("like")) ||
      detail::containsCaseless(t, QLatin1String("you know"))) {
    static const Rule hedges = rule(R"(,\s*(?:like|you know)\s*,)", "");
    t = hedges.apply(t);
  }
  return t;
}

// Every cue is decided on the text as it stands when its turn comes. Cues are taken from the
// last to the first. A correction keeps at most a copy of part of the text before its cue and
// appends the words spoken after the cue, which are decided already; the cues still to be
// decided are found again in that kept copy. Any shift of the text (the space a leading
// hesitation leaves, a dropped prefix) therefore never makes an earlier cue land on other
// words, a cue that a correction removed is not decided at all, and what is left of a cue the
// correction cut ("no" of "no wait") is decided as the cue it now is.
QString applyCorrections(const QString& text) {
  QList<TextRange> pending = detail::findCues(text);
  QString current = text;
  while (!pending.isEmpty()) {
    const TextRange cue = pending.takeLast();
    std::optional<detail::Resolution> resolved = detail::resolve(current, cue);
    if (!resolved) continue;  // the cue stays as spoken; the text is unchanged
    Q_ASSERT(QStringView(resolved->text).left(resolved->keptLength) ==
             QStringView(current).mid(resolved->keptFrom, resolved->keptLength));
    // The kept copy lies before the resolved cue, so the text still to be searched shrinks
    // with every correction and the loop ends.
    pending =
        resolved->keptLength > 0 ? detail::findCues(resolved->text.left(resolved->keptLength)) : QList<TextRange>{};
    current = std::move(resolved->text);
  }
  return current;
}

std::optional<QString> resolveCorrection(const QString& text, TextRange cue) {
  std::optional<detail::Resolution> r = detail::resolve(text, cue);
  if (!r) return std::nullopt;
  return std::move(r->text);
}

namespace detail {

std::optional<Resolution> resolve(const QString& text, TextRange cue) {
  if (cue.start < 0 || cue.length < 0 || cue.start + cue.length > text.size()) return std::nullopt;
  // 1. Split around the cue. B keeps its offset in the text (lead) so that what is kept of it
  // can be traced.
  const QString before = text.left(cue.start);
  const QString B = trimSpaces(before);
  qsizetype lead = 0;
  while (lead < before.size() && isSpaceOrTab(before[lead].unicode())) ++lead;
  qsizetype afterStart = cue.start + cue.length;
  while (afterStart < text.size()) {
    const QChar c = text[afterStart];
    if (c != QLatin1Char(' ') && c != QLatin1Char(',') && c != QChar(0x3001) && c != QChar(0x3002)) break;
    ++afterStart;
  }
  const QString A = trimSpaces(text.mid(afterStart));

  // 2. Gate: punctuation right before the cue and words after it.
  if (B.isEmpty() || A.isEmpty() || !oneOf(Characters::last(B), ",.!?")) return std::nullopt;
  const QStringList aFirst = firstWords(A, 2);
  if (aFirst.isEmpty()) return std::nullopt;
  const qsizetype aCount = countWords(A, 3);  // 3 stands for "three or more"
  const QStringList bFirst = firstWords(B, 2);
  const qsizetype bCount = countWords(B, 3);

  // 3. Restart: the speaker began the sentence again.
  if (aCount >= 2 && bCount >= 2 && aFirst[0] == bFirst[0] && aFirst[1] == bFirst[1]) return Resolution{A, 0, 0};
  if (aCount >= 3 && bCount >= 3) {
    const QStringList aLast = lastWords(A, 2);
    if (bFirst[0] == aLast[0] && bFirst[1] == aLast[1]) return Resolution{A, 0, 0};
  }
  // The list holds "let's" and "i'll" as written; the split first word ("it" of "it's") still counts.
  if (pronouns().contains(aFirst[0]) || pronouns().contains(firstWordWithApostrophes(A))) return Resolution{A, 0, 0};

  // 4. Core: C is a copy of the text from lead on.
  const QString C = stripTrailing(B, ",.!?");
  const QStringList cLast = lastWords(C, 2);
  if (cLast.isEmpty()) return std::nullopt;

  // 5. Auxiliary ending: nothing is dropped.
  if (auxiliaries().contains(cLast.last())) return Resolution{C + QStringLiteral(", ") + A, lead, C.size()};

  // 6. Preposition anchor.
  if (prepositions().contains(aFirst[0])) {
    if (const std::optional<qsizetype> at = lastWordBoundary(aFirst[0], C)) {
      const QString P = trimSpaces(C.left(*at));
      if (P.isEmpty()) return Resolution{A, 0, 0};
      return Resolution{P + QLatin1Char(' ') + A, lead, P.size()};
    }
  }

  // 7. Number and unit.
  if (cLast.size() == 2 && units().contains(cLast[1])) {
    bool numeric = true;
    for (const QString& character : Text::graphemes(cLast[0])) numeric = numeric && Characters::isNumeric(character);
    if (numeric) return joinKept(dropLastWord(dropLastWord(C)), lead, QStringLiteral(" "), A);
  }

  // 8. Drop the last word.
  if (oneOf(Characters::last(B), ".!?") || aCount <= 2) return joinKept(dropLastWord(C), lead, QStringLiteral(" "), A);

  // 9. Determiner phrase (B ends with a comma, at least three words follow).
  if (determiners().contains(aFirst[0])) {
    static const Text::Regex determiner(
        QStringLiteral(R"(\b(?:the|a|an|this|that|these|those|my|your|our|their|his|her)\b)"), kOptions);
    const QList<Text::Match> found = determiner.isValid() ? determiner.allMatches(C) : QList<Text::Match>{};
    if (!found.isEmpty()) {
      const qsizetype D = found.last().start;
      const qsizetype phrase = countWords(C.mid(D), C.size());
      if (countWords(A, phrase + 1) <= phrase) return joinKept(trimSpaces(C.left(D)), lead, QStringLiteral(" "), A);
      return joinKept(C, lead, QStringLiteral(", "), A);
    }
  }

  // 10. The punctuation before the cue and the cue become one comma.
  return joinKept(C, lead, QStringLiteral(", "), A);
}

}  // namespace detail

QStringList words(const QString& text) {
  const QString lower = Characters::lowercased(text);
  QStringList out;
  const qsizetype n = lower.size();
  qsizetype start = -1;
  qsizetype i = 0;
  while (i < n) {
    char32_t cp = lower[i].unicode();
    qsizetype width = 1;
    if (lower[i].isHighSurrogate() && i + 1 < n && lower[i + 1].isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(lower[i], lower[i + 1]);
      width = 2;
    }
    const bool alphanumeric = QChar::isLetterOrNumber(cp) || QChar::isMark(cp);
    if (alphanumeric) {
      if (start < 0) start = i;
    } else if (start >= 0) {
      out.append(lower.mid(start, i - start));
      start = -1;
    }
    i += width;
  }
  if (start >= 0) out.append(lower.mid(start));
  return out;
}

std::optional<qsizetype> lastWordBoundary(const QString& word, const QString& text) {
  const Text::Regex regex(QStringLiteral("\\b") + Text::escape(word) + QStringLiteral("\\b"), kOptions);
  if (!regex.isValid()) return std::nullopt;
  const QList<Text::Match> found = regex.allMatches(text);
  if (found.isEmpty()) return std::nullopt;
  return found.last().start;
}

QString dropLastWord(const QString& text) {
  QString t = trimSpaces(text);
  while (!t.isEmpty()) {
    const QString lastChar = Characters::last(t);
    if (!oneOf(lastChar, ".,!?") && lastChar != QStringLiteral("\u3001") && lastChar != QStringLiteral("\u3002")) break;
    t.chop(lastChar.size());
  }
  t = trimSpaces(t);
  const qsizetype space = t.lastIndexOf(QLatin1Char(' '));
  return space >= 0 ? t.left(space) : QString();
}

QString tidy(const QString& text, bool endsPunctuated, ContextProfile profile) {
  // Each rule with the texts one of which every match holds in plain text (where \s can only
  // be a space, since nothing else there is white space); an empty list means "always run".
  struct Step {
    Rule rule;
    std::vector<const char*> anyOf;
  };
  static const Step spacing[] = {
      {rule(R"(\s+([,.;:!?]))", "$1"), {" ,", " .", " ;", " :", " !", " ?"}},
      {rule(R"(([、。])\s+)", "$1"), {nullptr}},  // plain text holds neither mark
      {rule(R"(,\s*,)", ","), {",,", ", "}},
      {rule(R"(^[,;:\s]+)", ""), {}},
      {rule(R"(\s+$)", ""), {}},
  };
  static const Step codeSpacing[] = {
      {rule(R"(\(\s+)", "("), {"( "}},
      {rule(R"(\s+\))", ")"), {" )"}},
      {rule(R"(\[\s+)", "["), {"[ "}},
      {rule(R"(\s+\])", "]"), {" ]"}},
      {rule(R"([ \t]*(===|!==|==|!=|=>|&&|\|\|)[ \t]*)", " $1 "), {"==", "!=", "=>", "&&", "||"}},
      {rule(R"([ \t]{2,})", " "), {"  "}},
  };
  auto run = [](const Step& step, const QString& t) {
    if (detail::isPlain(t) && !step.anyOf.empty()) {
      bool possible = false;
      for (const char* needle : step.anyOf) possible = possible || (needle && t.contains(QLatin1String(needle)));
      if (!possible) return t;
    }
    return step.rule.apply(t);
  };
  auto plainAndNot = [](const QString& t, qsizetype at, const char* chars) {
    return detail::isPlain(t) && (t.isEmpty() || !QLatin1String(chars).contains(t[at < 0 ? t.size() - 1 : at]));
  };

  // In code and terminal text a run of dots is a word of its own ("cd ..", "ls .."): the
  // space before it stays, as it does for the final-stop rule below.
  static const Step codeMarkSpacing = {rule(R"(\s+([,;:!?]|\.(?!\.)))", "$1"), {" ,", " .", " ;", " :", " !", " ?"}};

  QString t = collapse(text);
  t = run(usesCodeSymbols(profile) ? codeMarkSpacing : spacing[0], t);
  t = run(spacing[1], t);
  t = run(spacing[2], t);
  if (!plainAndNot(t, 0, ",;: ")) t = run(spacing[3], t);
  if (!plainAndNot(t, -1, " ")) t = run(spacing[4], t);
  if (usesCodeSymbols(profile)) {
    for (const Step& step : codeSpacing) t = run(step, t);
    qsizetype start = 0;
    qsizetype end = t.size();
    while (start < end && (t[start] == QLatin1Char(' ') || t[start] == QLatin1Char('\t'))) ++start;
    while (end > start && (t[end - 1] == QLatin1Char(' ') || t[end - 1] == QLatin1Char('\t'))) --end;
    t = t.mid(start, end - start);
  }
  if (capitalizesSentences(profile)) {
    const QString head = Characters::first(t);
    if (Characters::isLowercase(head)) t = Text::toUpper(head) + t.mid(head.size());
  }
  if (addsTerminalPunctuation(profile)) {
    if (endsPunctuated && !t.isEmpty() && !isEndingPunctuation(Characters::last(t))) t += QLatin1Char('.');
  } else if (!plainAndNot(t, -1, ".")) {
    // One final full stop goes, with the white space before it; a run of dots ("cd ..",
    // "wait...") is part of what was said and stays whole.
    static const Rule finalStop = rule(R"(\s*(?<!\.)\.$)", "");
    t = finalStop.apply(t);
  }
  return t;
}

QString applySpokenFormatting(const QString& text, ContextProfile profile) {
  static const Rule layout[] = {
      rule(R"(\b(?:new|next)\s+paragraph(?:\s+break)?\b[.,!?]?)", "\n\n"),
      rule(R"(\bparagraph\s+break\b[.,!?]?)", "\n\n"),
      rule(R"(\b(?:new|next)\s+line\b[.,!?]?)", "\n"),
      rule(R"(\bnewline\b[.,!?]?)", "\n"),
      rule(R"(\bline\s+break\b[.,!?]?)", "\n"),
      rule(R"(\b(?:new|next)\s+bullet(?:\s+point)?\b[.,!?]?)", "\n- "),
      rule(R"(\bbullet\s+point\b[.,!?]?)", "\n- "),
  };
  static const char* const keywords[] = {"paragraph", "paragraph", "line", "newline", "line", "bullet", "bullet"};
  QString t = text;
  bool changed = false;
  for (int i = 0; i < 7; ++i) {
    const Rule& r = layout[i];
    if (!mayMatch(t, {keywords[i]})) continue;
    QString next = r.apply(t);
    if (next != t) {
      changed = true;
      t = std::move(next);
    }
  }
  return changed ? normalizeLayout(t, capitalizesSentences(profile)) : text;
}

QString normalizeLayout(const QString& text, bool capitalize) {
  static const Rule breaks = rule("[ \\t]*\\r?\\n[ \\t]*", "\n");
  static const Rule emptyLines = rule("\\n{3,}", "\n\n");
  QString t = emptyLines.apply(breaks.apply(text));
  t = Text::trimmed(t);
  QStringList lines = t.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    line = line.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    if (!capitalize) continue;
    if (line.startsWith(QLatin1String("- ")))
      line = QStringLiteral("- ") + capitalizeFirst(line.mid(2));
    else
      line = capitalizeFirst(line);
  }
  return lines.join(QLatin1Char('\n'));
}

QString capitalizeFirst(const QString& text) {
  if (text.isEmpty()) return text;
  const QString head = Characters::first(text);
  if (!Characters::isLetter(head) || !Characters::isLowercase(head)) return text;
  return Text::toUpper(head) + text.mid(head.size());
}

}  // namespace RuleCleaner
