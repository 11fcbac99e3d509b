#pragma once
// Reading and writing other applications' text through the desktop's accessibility bus.
//
// Elements answer in the vocabulary the insertion and selection code is written in: roles
// are named "AXTextField", "AXTextArea", "AXWebArea", ... and a password field has the
// subrole "AXSecureTextField". Text offsets and lengths are UTF-16 code units, as in
// QString, whatever unit the backing's protocol uses.
//
// Every call may block on the other application; none may be made while holding a lock.
// Calls may come from any thread.
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace AccessibilityRoles {
inline const QString secureTextField = QStringLiteral("AXSecureTextField");
inline const QString textField = QStringLiteral("AXTextField");
inline const QString textArea = QStringLiteral("AXTextArea");
}  // namespace AccessibilityRoles

// The outcome of a write, with the codes the log lines report.
enum class AccessibilityError : int {
  success = 0,
  failure = -25200,
  illegalArgument = -25201,
  invalidElement = -25202,
  cannotComplete = -25204,
  attributeUnsupported = -25205,
  notImplemented = -25208,
};

// A selection or other span of a text, in UTF-16 code units.
struct TextRange {
  qint64 location = 0;
  qint64 length = 0;
  bool operator==(const TextRange& other) const = default;
};

// Switches an application can be asked to turn on so that it exposes its tree.
enum class BooleanAttribute { manualAccessibility, enhancedUserInterface };

class AccessibleElement;
using AccessibleElementPtr = std::shared_ptr<AccessibleElement>;

class AccessibleElement {
 public:
  virtual ~AccessibleElement() = default;
  // None when the element has no role (or is gone).
  virtual std::optional<QString> role() const = 0;
  virtual std::optional<QString> subrole() const = 0;
  // The element's text value; none when it has no text value.
  virtual std::optional<QString> value() const = 0;
  // The selected text; empty when the element has text but nothing is selected, none when
  // it has no text.
  virtual std::optional<QString> selectedText() const = 0;
  // The selection (location = the caret and length 0 when nothing is selected); none when
  // the element has no text.
  virtual std::optional<TextRange> selectedTextRange() const = 0;
  // None when the children cannot be read.
  virtual std::optional<QList<AccessibleElementPtr>> children() const = 0;
  // For an application element: its focused element; none when there is none.
  virtual AccessibleElementPtr focusedElement() const = 0;
  // Whether the selected text can be replaced; none when the question itself failed.
  virtual std::optional<bool> isSelectedTextSettable() const = 0;
  // Replaces the selection (or inserts at the caret when nothing is selected).
  virtual AccessibilityError setSelectedText(const QString& text) = 0;
  virtual AccessibilityError setAttribute(BooleanAttribute attribute, bool value) = 0;
  virtual qint64 pid() const = 0;
  // The same element of the same application.
  virtual bool equals(const AccessibleElement& other) const = 0;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;
  // Whether this process may read and write other applications' elements.
  virtual bool isTrusted() = 0;
  // Asks the desktop to turn accessibility on (the counterpart of the trust prompt).
  // Applications started before that moment may expose no elements until they restart.
  virtual void promptForTrust() = 0;
  // The element that has the keyboard focus on the whole desktop; none when unknown.
  virtual AccessibleElementPtr focusedElement() = 0;
  // The application element of a process; none when it exposes none.
  virtual AccessibleElementPtr applicationElement(qint64 pid) = 0;
  // The focused element inside one application; none when it has none.
  virtual AccessibleElementPtr focusedElementOfApplication(qint64 pid) {
    const AccessibleElementPtr application = applicationElement(pid);
    return application ? application->focusedElement() : nullptr;
  }
  // The title of the application's focused (or active) window; empty when none.
  virtual QString focusedWindowTitle(qint64 pid) = 0;
};
