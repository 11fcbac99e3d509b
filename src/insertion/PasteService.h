#pragma once
// Moving text through the clipboard: pasting a dictation into the frontmost application
// and copying that application's selection, each time putting the user's clipboard back.
#include <QFuture>
#include <QString>
#include <chrono>
#include <optional>

struct Platform;

namespace PasteService {
// Marker types of the public clipboard-marker convention, written with empty data:
// clipboard managers skip transient content and keep concealed content out of history.
QString transientType();
QString concealedType();

// Writes the text to the clipboard, posts the paste chord and puts the previous content
// back 0.6 s later on the main queue, unless someone else has used the clipboard since.
// Main thread. True when the text was written and the chord posted.
bool insert(const Platform& platform, const QString& text);

// Posts the copy chord, waits up to the timeout for the clipboard to change (polling every
// 20 ms on the global thread pool) and returns the copied plain text, or none; the previous
// content is put back. The future finishes off the main thread; await it (QCoro) or watch
// it, but never block the main thread on it: the clipboard is served there.
QFuture<std::optional<QString>> copySelection(const Platform& platform, std::chrono::milliseconds timeout);
}  // namespace PasteService
