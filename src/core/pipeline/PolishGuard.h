#pragma once
// Decides whether an AI polish strayed from what was dictated: it answered a question,
// followed an instruction, invented or dropped content, or left a template placeholder.
// Pure functions; callable from any thread.
#include <QString>
#include <QStringList>
#include <optional>

namespace PolishGuard {
// Reply openers in the order they are tried (lower case, ASCII apostrophes).
const QStringList& answerOpeners();

// The text lower-cased and split at every character that is not a letter, mark or number;
// empty pieces dropped, order and repeats kept.
QStringList words(const QString& text);

// A rejection reason ("empty", "longer", "new words", "dropped words", "answer opener",
// "question answered", "placeholder"), or none when the polish is accepted.
std::optional<QString> rejection(const QString& polished, const QString& original);
}  // namespace PolishGuard
