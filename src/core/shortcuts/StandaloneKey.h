#pragma once
// The key the app's texts suggest in place of Fn, which X11 never reports: a key that is held
// by itself to talk, so it must type nothing on the user's layout. The right Alt key where the
// layout keeps it plain Alt; where it is AltGr (most layouts outside the US) every @, € or {
// would start a dictation, so the right Ctrl key; F5 when neither is free.
#include <QString>

class KeyboardLayout;

namespace StandaloneKey {

// The key code of the suggested key: 61 (the right Alt key), 62 (the right Ctrl key) or 96
// (F5). A layout that cannot be read, or none at all, gets the right Ctrl key: the right Alt
// key is AltGr on most layouts, the right Ctrl key is free on every common one.
quint16 suggested(const KeyboardLayout* layout);

// The key as a sentence names it: "the right Alt key", "the right Ctrl key", "F5".
QString inSentence(quint16 keyCode);

}  // namespace StandaloneKey
