#include "core/shortcuts/StandaloneKey.h"

#include "core/platform/KeyEvents.h"
#include "core/platform/KeyboardLayout.h"
#include "core/shortcuts/ShortcutModels.h"

namespace StandaloneKey {

quint16 suggested(const KeyboardLayout* layout) {
  if (!layout) return KeyCodes::rightControl;
  const std::optional<bool> rightAlt = layout->typesNothing(KeyCodes::rightOption);
  if (!rightAlt) return KeyCodes::rightControl;
  if (*rightAlt) return KeyCodes::rightOption;
  if (layout->typesNothing(KeyCodes::rightControl).value_or(false)) return KeyCodes::rightControl;
  return KeyCodes::f5;
}

QString inSentence(quint16 keyCode) {
  switch (keyCode) {
    case KeyCodes::rightOption: return QStringLiteral("the right Alt key");
    case KeyCodes::rightControl: return QStringLiteral("the right Ctrl key");
    default: return ShortcutKeyNames::name(keyCode);
  }
}

}  // namespace StandaloneKey
