#include "core/pipeline/PolishGuard.h"

#include <QSet>

#include <algorithm>

#include "core/platform/Text.h"

namespace PolishGuard {
namespace {

bool isLetterMarkOrNumber(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other: return true;
    default: return false;
  }
}

bool isLetterOrNumber(char32_t c) { return isLetterMarkOrNumber(c) && !QChar::isMark(c); }

// The opener begins the text as a whole word: the text starts with it, the match ends on a
// character boundary and the character after it, if any, is neither a letter nor a number.
bool beginsWithWord(const QString& text, const QString& opener) {
  if (!text.startsWith(opener)) return false;
  const qsizetype end = opener.size();
  if (end == text.size()) return true;
  if (Text::graphemeBoundaryAtOrBefore(text, end) != end) return false;
  char32_t next = text.at(end).unicode();
  if (QChar::isHighSurrogate(next) && end + 1 < text.size()) {
    next = QChar::surrogateToUcs4(text.at(end), text.at(end + 1));
  }
  return !isLetterOrNumber(next);
}

}  // namespace

const QStringList& answerOpeners() {
  static const QStringList openers{
      QStringLiteral("sure"),         QStringLiteral("yes"),           QStringLiteral("no"),
      QStringLiteral("certainly"),    QStringLiteral("of course"),     QStringLiteral("absolutely"),
      QStringLiteral("here is"),      QStringLiteral("here's"),        QStringLiteral("i can"),
      QStringLiteral("i'd be happy"), QStringLiteral("great question")};
  return openers;
}

QStringList words(const QString& text) {
  const QString lower = Text::toLower(text);
  QStringList result;
  QString current;
  for (qsizetype i = 0; i < lower.size();) {
    char32_t c = lower.at(i).unicode();
    qsizetype width = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < lower.size() && lower.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1));
      width = 2;
    }
    if (isLetterMarkOrNumber(c)) {
      current.append(lower.mid(i, width));
    } else if (!current.isEmpty()) {
      result.append(current);
      current.clear();
    }
    i += width;
  }
  if (!current.isEmpty()) result.append(current);
  return result;
}

std::optional<QString> rejection(const QString& polished, const QString& original) {
  const QStringList p = words(polished);
  const QStringList d = words(original);
  const qsizetype pc = p.size();
  const qsizetype dc = d.size();

  if (dc == 0 || pc == 0) return QStringLiteral("empty");
  if (pc > dc * 13 / 10 + 3) return QStringLiteral("longer");

  const QSet<QString> dictated(d.cbegin(), d.cend());
  const QSet<QString> answered(p.cbegin(), p.cend());
  const qsizetype fresh = std::count_if(p.cbegin(), p.cend(), [&](const QString& w) { return !dictated.contains(w); });
  if (fresh > std::max<qsizetype>(2, pc * 35 / 100)) return QStringLiteral("new words");

  const qsizetype kept = std::count_if(d.cbegin(), d.cend(), [&](const QString& w) { return answered.contains(w); });
  if (double(kept) / double(dc) < 0.5) return QStringLiteral("dropped words");

  const QString pt = Text::toLower(Text::trimmed(polished));
  const QString dt = Text::toLower(Text::trimmed(original));
  for (const QString& opener : answerOpeners()) {
    if (!beginsWithWord(pt, opener)) continue;
    if (!beginsWithWord(dt, opener)) return QStringLiteral("answer opener");
    break;
  }

  if (dt.endsWith(u'?') && !polished.contains(u'?')) return QStringLiteral("question answered");
  if (polished.contains(u'[') && !original.contains(u'[')) return QStringLiteral("placeholder");
  return std::nullopt;
}

}  // namespace PolishGuard
