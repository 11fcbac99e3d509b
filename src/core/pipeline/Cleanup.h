#pragma once
// Rule cleanup of a raw transcript: white space, spoken punctuation and code forms, fillers,
// self-corrections, word replacements, spacing and capitals for the receiving application,
// and spoken layout commands. Pure functions of their arguments; nothing here fails.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/pipeline/ContextProfile.h"
#include "core/pipeline/Personalization.h"

namespace RuleCleaner {

// The whole pipeline, for the cleanup mode "rules".
QString clean(const QString& text, const QList<WordReplacement>& replacements, ContextProfile profile);
// The seven layout commands, then the layout normalisation when one of them matched.
QString applySpokenFormatting(const QString& text, ContextProfile profile);

// ---- The steps of the pipeline, each text in, text out.
QString collapse(const QString& text);
QString spokenPunctuation(const QString& text, ContextProfile profile);
QString commandFlags(const QString& text);
QString applyCodeSymbols(const QString& text);
QString stripFillers(const QString& text);
QString applyCorrections(const QString& text);
QString tidy(const QString& text, bool endsPunctuated, ContextProfile profile);
QString normalizeLayout(const QString& text, bool capitalize);
QString capitalizeFirst(const QString& text);

// ---- Self-correction helpers.
struct TextRange {
  qsizetype start = 0;   // UTF-16 offset
  qsizetype length = 0;  // UTF-16 units
};
// Rewrites the text around one cue; none when the cue is not taken as a correction.
std::optional<QString> resolveCorrection(const QString& text, TextRange cue);
// Lower-cased pieces between characters that are not letters, marks or digits.
QStringList words(const QString& text);
// Where the last whole-word occurrence of the word begins (UTF-16 offset), case-insensitive.
std::optional<qsizetype> lastWordBoundary(const QString& word, const QString& text);
QString dropLastWord(const QString& text);

// ---- Fixed word sets and tables, built once on first use (thread-safe).
const QSet<QString>& functionWords();
const QSet<QString>& commandNames();
const QSet<QString>& pronouns();
const QSet<QString>& determiners();
const QSet<QString>& units();
const QSet<QString>& auxiliaries();
const QSet<QString>& prepositions();

struct CodeSymbol {
  QString phrase;
  QString symbol;
};
// In table order; the order breaks ties between phrases of equal length.
const QList<CodeSymbol>& codeSymbolTable();

namespace detail {
// One resolved cue: the rewritten text, of which the first keptLength units are a copy of the
// old text from keptFrom on. The cues still to be decided are those found in that copy;
// everything after it has been decided already.
struct Resolution {
  QString text;
  qsizetype keptFrom = 0;
  qsizetype keptLength = 0;
};
std::optional<Resolution> resolve(const QString& text, TextRange cue);

// Scanners with the exact results of the cue, filler and joiner patterns. On text made only
// of printable ASCII they run without the regular-expression engine (these steps run on every
// recognition result); any other text goes through the pattern itself.
bool isPlain(const QString& text);
// For tests: while one of these lives, every text is treated as not plain, so every step runs
// its pattern. Comparing results with and without it checks the scanners and the skips.
struct PatternsOnly {
  PatternsOnly();
  ~PatternsOnly();
  PatternsOnly(const PatternsOnly&) = delete;
  PatternsOnly& operator=(const PatternsOnly&) = delete;
};
QList<TextRange> findCues(const QString& text);
QList<TextRange> findCuesWithPattern(const QString& text);
QString removeFillerWords(const QString& text);
QString removeFillerWordsWithPattern(const QString& text);
QString joinerPass(const QString& text);
QString joinerPassWithPattern(const QString& text);
// Case-insensitive ASCII substring test, used to skip a pattern that cannot match plain text.
bool containsCaseless(const QString& text, QLatin1String word);
}  // namespace detail

}  // namespace RuleCleaner
