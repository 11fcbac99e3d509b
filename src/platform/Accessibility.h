#pragma once
// Reading and writing other applications' text through the desktop's accessibility bus.
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class AccessibleElement {
 public:
  virtual ~AccessibleElement() = default;
  virtual QString role() const = 0;     // in the other platform's names: "AXTextField", "AXTextArea", ...
  virtual QString subrole() const = 0;  // "AXSecureTextField" for a password field
  virtual std::optional<QString> value() const = 0;
  virtual std::optional<QString> selectedText() const = 0;
  // UTF-16 location and length of the selection.
  virtual std::optional<std::pair<qint64, qint64>> selectedTextRange() const = 0;
  virtual bool isSelectedTextSettable() const = 0;
  virtual bool setSelectedText(const QString& text) = 0;
  virtual QList<std::shared_ptr<AccessibleElement>> children() const = 0;
  virtual qint64 pid() const = 0;
  virtual bool equals(const AccessibleElement& other) const = 0;
};
using AccessibleElementPtr = std::shared_ptr<AccessibleElement>;

class Accessibility {
 public:
  virtual ~Accessibility() = default;
  virtual bool isTrusted() = 0;
  // Asks the desktop to turn accessibility on (the counterpart of the trust prompt).
  virtual void promptForTrust() = 0;
  virtual AccessibleElementPtr focusedElement() = 0;
  virtual AccessibleElementPtr applicationElement(qint64 pid) = 0;
  virtual AccessibleElementPtr focusedElementOfApplication(qint64 pid) = 0;
  virtual QString focusedWindowTitle(qint64 pid) = 0;
};
