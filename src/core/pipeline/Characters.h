#pragma once
// User-perceived characters (grapheme clusters) at the ends of a text and their case, as the
// cleanup rules ask for them. ASCII ends take a fast path; anything else goes through ICU.
#include <QString>

namespace Characters {

// The first / last grapheme cluster; empty for an empty text.
QString first(const QString& text);
QString last(const QString& text);

// Case of one grapheme cluster: a single code point by its Unicode property, a longer
// cluster by whether case mapping leaves it unchanged one way and changes it the other.
bool isLowercase(const QString& character);
bool isUppercase(const QString& character);
// The first code point of the cluster is a letter.
bool isLetter(const QString& character);
// Every code point of the cluster is numeric.
bool isNumeric(const QString& character);

// Full, locale-independent lower-casing with a fast path for ASCII.
QString lowercased(const QString& text);

}  // namespace Characters
