#pragma once
// In-memory accessibility elements and desktop. Every field may be set by a test; reads and
// writes are counted so a test can tell which elements were looked at. Thread-safe enough
// for one test thread and one worker that do not run at the same time.
#include <QList>
#include <QMap>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

#include "core/platform/Accessibility.h"

class FakeElement : public AccessibleElement {
 public:
  std::optional<QString> roleValue = QStringLiteral("AXTextField");
  std::optional<QString> subroleValue;
  std::optional<QString> valueValue;
  std::optional<QString> selectedTextValue;
  std::optional<TextRange> rangeValue;
  std::optional<QList<AccessibleElementPtr>> childrenValue = QList<AccessibleElementPtr>{};
  AccessibleElementPtr focusedValue;
  std::optional<bool> settable = true;
  AccessibilityError setResult = AccessibilityError::success;
  // When true a successful set writes the text over the selection (or at the caret).
  bool setChangesValue = true;
  qint64 pidValue = 100;
  int identity = 0;  // elements with the same non-zero identity are equal

  mutable std::atomic<int> textReads{0};  // value, selected text and range reads
  std::atomic<int> setCalls{0};
  QString lastSetText;
  QList<BooleanAttribute> attributesSet;

  static std::shared_ptr<FakeElement> make(std::optional<QString> value = std::nullopt) {
    auto element = std::make_shared<FakeElement>();
    element->valueValue = std::move(value);
    return element;
  }
  void addChild(const AccessibleElementPtr& child) {
    if (!childrenValue) childrenValue = QList<AccessibleElementPtr>{};
    childrenValue->append(child);
  }

  std::optional<QString> role() const override { return roleValue; }
  std::optional<QString> subrole() const override { return subroleValue; }
  std::optional<QString> value() const override {
    ++textReads;
    return valueValue;
  }
  std::optional<QString> selectedText() const override {
    ++textReads;
    return selectedTextValue;
  }
  std::optional<TextRange> selectedTextRange() const override {
    ++textReads;
    return rangeValue;
  }
  std::optional<QList<AccessibleElementPtr>> children() const override { return childrenValue; }
  AccessibleElementPtr focusedElement() const override { return focusedValue; }
  std::optional<bool> isSelectedTextSettable() const override { return settable; }
  AccessibilityError setSelectedText(const QString& text) override {
    ++setCalls;
    lastSetText = text;
    if (setResult != AccessibilityError::success) return setResult;
    if (setChangesValue) {
      QString value = valueValue.value_or(QString());
      const TextRange range = rangeValue.value_or(TextRange{value.size(), 0});
      value.replace(range.location, range.length, text);
      valueValue = value;
      rangeValue = TextRange{range.location + text.size(), 0};
      selectedTextValue = QString();
    }
    return AccessibilityError::success;
  }
  AccessibilityError setAttribute(BooleanAttribute attribute, bool) override {
    attributesSet.append(attribute);
    return AccessibilityError::attributeUnsupported;
  }
  qint64 pid() const override { return pidValue; }
  bool equals(const AccessibleElement& other) const override {
    if (&other == this) return true;
    const auto* fake = dynamic_cast<const FakeElement*>(&other);
    return fake && identity != 0 && fake->identity == identity;
  }
};

class FakeAccessibility : public Accessibility {
 public:
  std::atomic<bool> trusted{true};
  AccessibleElementPtr systemFocus;
  QMap<qint64, AccessibleElementPtr> applications;
  QMap<qint64, QString> windowTitles;
  std::atomic<int> prompts{0};
  std::atomic<int> focusQueries{0};
  // This many questions for the focused element, counted from the first one, find none
  // anywhere: a toolkit still handling the focus change of a window just activated.
  std::atomic<int> focusSettlesAfter{0};

  bool isTrusted() override { return trusted; }
  void promptForTrust() override { ++prompts; }
  AccessibleElementPtr focusedElement() override {
    if (++focusQueries <= focusSettlesAfter) return nullptr;
    return systemFocus;
  }
  AccessibleElementPtr applicationElement(qint64 pid) override {
    if (focusQueries <= focusSettlesAfter) return nullptr;
    return applications.value(pid);
  }
  QString focusedWindowTitle(qint64 pid) override { return windowTitles.value(pid); }
};
