#pragma once
// The dictionary of the US-English model spells every word in lower case, the pronoun "I"
// and its contractions too. Written text capitalises those and nothing else.
#include <QString>
#include <QStringView>
#include <array>

namespace PocketSphinxText {

// The hypothesis with each whole word "i", "i'm", "i'll", "i've" or "i'd" written with a
// capital I. Words are separated by white space; any other word ("is", "i.e.") is left alone.
inline QString withCapitalPronoun(QString text) {
  static constexpr std::array<QStringView, 5> kForms = {u"i", u"i'm", u"i'll", u"i've", u"i'd"};
  qsizetype at = 0;
  const qsizetype size = text.size();
  while (at < size) {
    while (at < size && text.at(at).isSpace()) ++at;
    qsizetype end = at;
    while (end < size && !text.at(end).isSpace()) ++end;
    const QStringView word = QStringView(text).mid(at, end - at);
    for (QStringView form : kForms) {
      if (word == form) {
        text[at] = QLatin1Char('I');
        break;
      }
    }
    at = end;
  }
  return text;
}

}  // namespace PocketSphinxText
