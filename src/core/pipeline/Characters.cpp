#include "core/pipeline/Characters.h"

#include <QStringView>

#include "core/platform/Text.h"

namespace Characters {
namespace {

bool isAscii(QChar c) { return c.unicode() < 0x80; }

char32_t firstCodePoint(const QString& s) {
  if (s.isEmpty()) return 0;
  if (s.size() >= 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate()) return QChar::surrogateToUcs4(s[0], s[1]);
  return s[0].unicode();
}

bool isSingleCodePoint(const QString& s) {
  return s.size() == 1 || (s.size() == 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate());
}

}  // namespace

QString first(const QString& text) {
  if (text.isEmpty()) return QString();
  // Two ASCII units (other than CR, which joins a following LF) are two clusters: no ASCII
  // character extends the one before it.
  if (text.size() == 1 || (isAscii(text[0]) && isAscii(text[1]) && text[0] != QLatin1Char('\r'))) return text.left(1);
  return Text::leftGraphemes(text, 1);
}

QString last(const QString& text) {
  if (text.isEmpty()) return QString();
  const qsizetype n = text.size();
  const QChar c = text[n - 1];
  // An ASCII last unit ends a cluster of its own unless it is the LF of CR LF or follows a
  // non-ASCII character (which might be a prepended mark).
  if (isAscii(c) && (n == 1 || (isAscii(text[n - 2]) && !(c == QLatin1Char('\n') && text[n - 2] == QLatin1Char('\r')))))
    return text.right(1);
  const QStringList all = Text::graphemes(text);
  return all.isEmpty() ? QString() : all.last();
}

bool isLowercase(const QString& character) {
  if (character.isEmpty()) return false;
  if (character.size() == 1 && isAscii(character[0]))
    return character[0] >= QLatin1Char('a') && character[0] <= QLatin1Char('z');
  if (isSingleCodePoint(character) && QChar::isLower(firstCodePoint(character))) return true;
  return Text::toLower(character) == character && Text::toUpper(character) != character;
}

bool isUppercase(const QString& character) {
  if (character.isEmpty()) return false;
  if (character.size() == 1 && isAscii(character[0]))
    return character[0] >= QLatin1Char('A') && character[0] <= QLatin1Char('Z');
  if (isSingleCodePoint(character) && QChar::isUpper(firstCodePoint(character))) return true;
  return Text::toUpper(character) == character && Text::toLower(character) != character;
}

bool isLetter(const QString& character) { return !character.isEmpty() && QChar::isLetter(firstCodePoint(character)); }

bool isNumeric(const QString& character) {
  if (character.isEmpty()) return false;
  for (const char32_t cp : QStringView(character).toUcs4()) {
    if (!QChar::isNumber(cp)) return false;
  }
  return true;
}

QString lowercased(const QString& text) {
  for (const QChar c : text) {
    if (!isAscii(c)) return Text::toLower(text);
  }
  return text.toLower();
}

}  // namespace Characters
