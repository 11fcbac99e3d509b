#pragma once
// Writing a text into the focused text element through the accessibility bus, by
// replacing its selected text, with a check 0.4 s later that the element's value changed.
#include <QString>
#include <chrono>
#include <functional>

struct Platform;

namespace AXInsertService {
// A focused element whose value has more user-perceived characters is not written.
constexpr qsizetype maximumValueCharacters = 100000;
// The value is read again this long after a committed insertion, on the platform's scheduler.
constexpr std::chrono::milliseconds verificationDelay{400};

// Called on the main thread when a committed insertion left the element's value
// unchanged. Set once by the model; read and written on the main thread only.
inline std::function<void()> onUnverifiedInsert;

// True when the focused element's selected text was set. Main thread; the verification
// runs later on the main queue and does not change the answer.
bool insert(const Platform& platform, const QString& text);
}  // namespace AXInsertService
