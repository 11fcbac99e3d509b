// The process's one X error handler, with the three backings that have display connections
// of their own (workspace, key tap, key poster) created, recreated and destroyed in every
// order. After each step an X error is provoked on every live connection and on a connection
// of the test's own: each reaches exactly its own owner, once, and the test's connection's
// error reaches the handler that was installed before any backing (a loop of handlers would
// recurse here until the stack overflows, or spin for ever).
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <memory>

#include "linux/X11ErrorTrap.h"
#include "linux/X11KeyEventTap.h"
#include "linux/X11Workspace.h"
#include "linux/XTestKeyEventPoster.h"
#include "support/TestSupport.h"

#include <X11/Xlib.h>

namespace {

std::atomic<int> foreignErrors{0};
std::atomic<int> foreignDepth{0};
std::atomic<int> deepestForeign{0};

int foreignHandler(Display*, XErrorEvent*) {
  const int depth = ++foreignDepth;
  int deepest = deepestForeign.load();
  while (depth > deepest && !deepestForeign.compare_exchange_weak(deepest, depth)) {
  }
  ++foreignErrors;
  --foreignDepth;
  return 0;
}

enum Kind { workspace, tap, poster };
const char* const owners[] = {"workspace", "key tap", "key poster"};

struct Backings {
  std::unique_ptr<X11Workspace> workspace;
  std::unique_ptr<X11KeyEventTap> tap;
  std::unique_ptr<XTestKeyEventPoster> poster;

  bool create(Kind kind) {
    switch (kind) {
      case Kind::workspace:
        workspace = std::make_unique<X11Workspace>();
        return workspace->isConnected();
      case Kind::tap: {
        tap = std::make_unique<X11KeyEventTap>();
        QString whyNot;
        return tap->start([](const KeyEvent&) { return false; }, &whyNot);
      }
      case Kind::poster:
        poster = std::make_unique<XTestKeyEventPoster>();
        return poster->isAvailable();
    }
    return false;
  }
  void destroy(Kind kind) {
    switch (kind) {
      case Kind::workspace: workspace.reset(); break;
      case Kind::tap: tap.reset(); break;
      case Kind::poster: poster.reset(); break;
    }
  }
  QList<Kind> live() const {
    QList<Kind> kinds;
    if (workspace) kinds << Kind::workspace;
    if (tap) kinds << Kind::tap;
    if (poster) kinds << Kind::poster;
    return kinds;
  }
};

QList<QList<Kind>> permutations() {
  QList<Kind> order{Kind::workspace, Kind::tap, Kind::poster};
  QList<QList<Kind>> all;
  do {
    all << order;
  } while (std::next_permutation(order.begin(), order.end()));
  return all;
}

QString describe(const QList<Kind>& order) {
  QStringList names;
  for (Kind kind : order) names << QString::fromLatin1(owners[kind]);
  return names.join(QStringLiteral(", "));
}

}  // namespace

Q_DECLARE_METATYPE(QList<Kind>)

class TestX11ErrorTrap : public QObject {
  Q_OBJECT

  Display* foreign = nullptr;
  Window gone = 0;  // a window that existed and was destroyed: every request on it fails

  // One BadWindow error on the connection, delivered before this returns.
  void provoke(Display* display) {
    XMapWindow(display, gone);
    XSync(display, False);
  }

  static std::optional<X11ErrorTrap::Connection> connectionOf(const QString& owner) {
    for (const X11ErrorTrap::Connection& c : X11ErrorTrap::connections())
      if (c.owner == owner) return c;
    return std::nullopt;
  }

  // The owners of the connections a set of backings holds: the key tap has two, its thread's
  // and the one that marks its event stream.
  static QStringList ownersOf(const QList<Kind>& kinds) {
    QStringList all;
    for (Kind kind : kinds) {
      all << QString::fromLatin1(owners[kind]);
      if (kind == Kind::tap) all << QStringLiteral("key tap mark");
    }
    return all;
  }

  // Every live backing's connection is registered, nothing else is; an error on each reaches
  // that one only; the test's own connection's error reaches the test's handler.
  bool errorsReachTheirOwners(const Backings& backings, const QString& step) {
    const QStringList live = ownersOf(backings.live());
    const std::vector<X11ErrorTrap::Connection> registered = X11ErrorTrap::connections();
    if (registered.size() != size_t(live.size())) {
      qWarning("%s: %zu connections registered for %lld expected", qPrintable(step), registered.size(),
               qlonglong(live.size()));
      return false;
    }
    for (const QString& target : live) {
      const std::optional<X11ErrorTrap::Connection> before = connectionOf(target);
      if (!before) {
        qWarning("%s: the %s has no registration", qPrintable(step), qPrintable(target));
        return false;
      }
      QHash<QString, quint64> others;
      for (const X11ErrorTrap::Connection& c : X11ErrorTrap::connections()) others.insert(c.owner, c.errors);
      const int foreignBefore = foreignErrors;
      provoke(before->display);
      // The tap's own thread may read the error off its connection and be inside the handler
      // still when XSync returns here.
      TestSupport::waitUntil([&] {
        const std::optional<X11ErrorTrap::Connection> now = connectionOf(target);
        return now && now->errors > before->errors;
      });
      for (const X11ErrorTrap::Connection& c : X11ErrorTrap::connections()) {
        const quint64 expected = others.value(c.owner) + (c.owner == before->owner ? 1 : 0);
        if (c.errors != expected) {
          qWarning("%s: an error on the %s's connection left the %s with %llu errors, not %llu", qPrintable(step),
                   qPrintable(target), qPrintable(c.owner), c.errors, expected);
          return false;
        }
      }
      if (foreignErrors != foreignBefore) {
        qWarning("%s: an error on the %s's connection reached the test's handler", qPrintable(step), qPrintable(target));
        return false;
      }
    }
    QHash<QString, quint64> counts;
    for (const X11ErrorTrap::Connection& c : X11ErrorTrap::connections()) counts.insert(c.owner, c.errors);
    const int foreignBefore = foreignErrors;
    provoke(foreign);
    if (foreignErrors != foreignBefore + 1) {
      qWarning("%s: the test's own error reached its handler %d times", qPrintable(step), foreignErrors - foreignBefore);
      return false;
    }
    for (const X11ErrorTrap::Connection& c : X11ErrorTrap::connections()) {
      if (c.errors != counts.value(c.owner)) {
        qWarning("%s: the test's own error was counted by the %s", qPrintable(step), qPrintable(c.owner));
        return false;
      }
    }
    return deepestForeign == 1;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "run inside scripts/headless-session");
    // The tap logs each error of its connection as a warning; here they are provoked by the hundred.
    QLoggingCategory::setFilterRules(QStringLiteral("dev.tembric.lorvane.tap.warning=false"));
    XInitThreads();
    // Installed before any backing exists: the handler the trap finds and hands foreign errors to.
    XSetErrorHandler(foreignHandler);
    foreign = XOpenDisplay(nullptr);
    QVERIFY(foreign);
    gone = XCreateSimpleWindow(foreign, DefaultRootWindow(foreign), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(foreign, gone);
    XSync(foreign, False);
    QCOMPARE(foreignErrors.load(), 0);
  }

  void cleanupTestCase() {
    if (foreign) XCloseDisplay(foreign);
  }

  void everyOrder_data() {
    QTest::addColumn<QList<Kind>>("creation");
    QTest::addColumn<QList<Kind>>("destruction");
    for (const QList<Kind>& creation : permutations())
      for (const QList<Kind>& destruction : permutations())
        QTest::addRow("create %s; destroy %s", qPrintable(describe(creation)), qPrintable(describe(destruction)))
            << creation << destruction;
  }
  // The rows run one after the other in one process: each starts where the last left the
  // process-wide handler, so a backing is also recreated after every other one has lived.
  void everyOrder() {
    QFETCH(QList<Kind>, creation);
    QFETCH(QList<Kind>, destruction);
    Backings backings;
    QVERIFY(errorsReachTheirOwners(backings, QStringLiteral("before")));
    for (Kind kind : creation) {
      QVERIFY2(backings.create(kind), owners[kind]);
      QVERIFY(errorsReachTheirOwners(backings, QStringLiteral("created the ") + owners[kind]));
    }
    // Each one again while the others live (a poster recreated after the tap started).
    for (Kind kind : creation) {
      backings.destroy(kind);
      QVERIFY(errorsReachTheirOwners(backings, QStringLiteral("destroyed the ") + owners[kind]));
      QVERIFY2(backings.create(kind), owners[kind]);
      QVERIFY(errorsReachTheirOwners(backings, QStringLiteral("recreated the ") + owners[kind]));
    }
    for (Kind kind : destruction) {
      backings.destroy(kind);
      QVERIFY(errorsReachTheirOwners(backings, QStringLiteral("destroyed the ") + owners[kind]));
    }
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TestX11ErrorTrap test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_x11errortrap.moc"
