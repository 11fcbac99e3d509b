#pragma once
// Typing a text into the focused application as synthetic key events.
#include <QString>

struct Platform;

namespace TypingService {
// The longest text that is typed, in user-perceived characters; a longer one is refused.
constexpr qsizetype maximumCharacters = 4000;

// Types every character of the text; true when all were posted. Main thread.
bool type(const Platform& platform, const QString& text);
}  // namespace TypingService
