#include "core/insertion/AXInsertService.h"

#include <QCoreApplication>

#include "core/platform/Accessibility.h"
#include "core/platform/Log.h"
#include "core/platform/Platform.h"
#include "core/platform/Scheduler.h"
#include "core/platform/Text.h"

namespace AXInsertService {
namespace {

void verifyLater(Scheduler& scheduler, AccessibleElementPtr element, QString before) {
  // The element and the earlier value stay alive in the closure until it has run.
  scheduler.after(verificationDelay, QCoreApplication::instance(),
                  [element = std::move(element), before = std::move(before)] {
                    const std::optional<QString> now = element->value();
                    if (!now) {
                      qCDebug(lcInsert, "ax insert: unverified (value no longer readable)");
                      return;
                    }
                    if (*now != before) {
                      qCDebug(lcInsert, "ax insert: verified (%ld -> %ld chars)", long(Text::graphemeCount(before)),
                              long(Text::graphemeCount(*now)));
                      return;
                    }
                    qCInfo(lcInsert, "ax insert: value still unchanged 0.4s later \u2014 text may not have landed");
                    if (onUnverifiedInsert) onUnverifiedInsert();
                  });
}

}  // namespace

bool insert(const Platform& platform, const QString& text) {
  if (text.isEmpty()) return false;
  Accessibility* accessibility = platform.accessibility.get();
  if (!accessibility || !accessibility->isTrusted()) return false;

  AccessibleElementPtr element = accessibility->focusedElement();
  if (!element) {
    qCDebug(lcInsert, "ax insert: no focused element");
    return false;
  }

  const std::optional<QString> value = element->value();
  if (!value) {
    qCDebug(lcInsert, "ax insert: element exposes no readable AXValue");
    return false;
  }

  const qsizetype characters = Text::graphemeCount(*value);
  if (characters > maximumValueCharacters) {
    qCDebug(lcInsert, "ax insert: value too large (%ld chars)", long(characters));
    return false;
  }

  const std::optional<bool> settable = element->isSelectedTextSettable();
  if (!settable || !*settable) {
    const QString role = element->role().value_or(QStringLiteral("unknown"));
    qCDebug(lcInsert, "ax insert: AXSelectedText not settable (role=%s)", qUtf8Printable(role));
    return false;
  }

  const AccessibilityError error = element->setSelectedText(text);
  if (error != AccessibilityError::success) {
    qCDebug(lcInsert, "ax insert: set failed with AXError %d", int(error));
    return false;
  }

  qCInfo(lcInsert, "ax insert: ok, committed (%ld chars before)", long(characters));
  verifyLater(*platform.scheduler, std::move(element), *value);
  return true;
}

}  // namespace AXInsertService
