#pragma once
// The process's one X error handler. Xlib has a single, process-wide error handler, and its
// default ends the process; every backing with a display connection of its own registers that
// connection here instead of installing a handler. An error is routed by its Display* to the
// one registration of that display (counted, and logged at the level its owner chose); errors
// of any other connection (Qt's, a library's) go to the handler that was installed before ours.
// The handler is installed once, on the first registration, and never replaced or chained to
// itself, so recreating a backing in any order cannot make a loop of handlers.
#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <memory>
#include <vector>

struct _XDisplay;  // Xlib's Display, without its macros in this header

namespace X11ErrorTrap {

struct Entry;

// How a connection's owner takes its X errors.
enum class Errors {
  expected,    // a window can vanish between two requests: logged at debug level
  unexpected,  // a request of ours was refused: logged as a warning
};

// Routes the errors of one display connection to its owner while it lives. Close the display
// before the registration ends: XCloseDisplay still reports the errors of the last requests.
class Registration {
 public:
  Registration() = default;
  Registration(_XDisplay* display, QString owner, const QLoggingCategory& category, Errors errors);
  ~Registration();
  Registration(Registration&& other) noexcept;
  Registration& operator=(Registration&& other) noexcept;
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  // Ends the routing now (as the destructor does).
  void reset();
  // How many errors of this connection have come in since it was registered.
  quint64 errors() const;

 private:
  std::shared_ptr<Entry> entry_;
};

// A display connection of a backing's own, registered for as long as it is open: reset() and
// the destructor close the display first and end the registration after, as the registration
// asks.
class OwnedDisplay {
 public:
  OwnedDisplay() = default;
  // Opens the display `name` (":3"; empty for $DISPLAY) and registers it; empty when the
  // display cannot be opened.
  OwnedDisplay(const QByteArray& name, QString owner, const QLoggingCategory& category, Errors errors);
  // Takes a display opened otherwise (XkbOpenDisplay, say) and registers it; empty for null.
  OwnedDisplay(_XDisplay* display, QString owner, const QLoggingCategory& category, Errors errors);
  ~OwnedDisplay();
  OwnedDisplay(OwnedDisplay&& other) noexcept;
  OwnedDisplay& operator=(OwnedDisplay&& other) noexcept;
  OwnedDisplay(const OwnedDisplay&) = delete;
  OwnedDisplay& operator=(const OwnedDisplay&) = delete;

  // Closes the display now (as the destructor does); empty afterwards.
  void reset();
  _XDisplay* get() const { return display_; }
  explicit operator bool() const { return display_ != nullptr; }

 private:
  _XDisplay* display_ = nullptr;
  Registration registration_;
};

// What is registered now: for diagnostics and the tests.
struct Connection {
  _XDisplay* display;
  QString owner;
  quint64 errors;
};
std::vector<Connection> connections();

}  // namespace X11ErrorTrap
