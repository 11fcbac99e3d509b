// The throw-away desktop that scripts/headless-session builds, checked service by service:
// the window manager activates a new window, the keyring stores and forgets a secret, the
// accessibility bus lists a running Qt app with its window, and the sound server's default
// microphone is the virtual one.
#include <QApplication>
#include <QProcess>
#include <QWidget>
#include <QtTest>

#include "support/ProbeWindow.h"
#include "support/TestSupport.h"

// The C libraries last: their macros (None, Bool) and names would clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atspi/atspi.h>
#include <libsecret/secret.h>

using TestSupport::waitUntil;

namespace {

unsigned long activeWindow(Display* display) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  unsigned long window = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type, &format, &items,
                         &after, &data) == Success &&
      data && items == 1 && format == 32) {
    window = *reinterpret_cast<unsigned long*>(data);
  }
  if (data) XFree(data);
  return window;
}

const SecretSchema* testSchema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "dev.tembric.lorvane.SessionCheck";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

QString takeError(GError*& error) {
  if (!error) return {};
  const QString message = QString::fromUtf8(error->message);
  g_clear_error(&error);
  return message;
}

// The names of the applications on the accessibility bus, and of each one's first child.
QHash<QString, QString> accessibleApplications() {
  QHash<QString, QString> names;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return names;
  // The desktop's children are cached from the moment it is first read: ask the registry afresh.
  atspi_accessible_clear_cache(desktop);
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(desktop, &error);
  takeError(error);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
    takeError(error);
    if (!app) continue;
    // This test is a Qt app on the bus too, but it cannot answer while it waits here.
    if (atspi_accessible_get_process_id(app, &error) == guint(QCoreApplication::applicationPid())) {
      g_object_unref(app);
      continue;
    }
    takeError(error);
    gchar* name = atspi_accessible_get_name(app, &error);
    takeError(error);
    QString first;
    if (atspi_accessible_get_child_count(app, &error) > 0) {
      AtspiAccessible* window = atspi_accessible_get_child_at_index(app, 0, &error);
      takeError(error);
      if (window) {
        gchar* title = atspi_accessible_get_name(window, &error);
        takeError(error);
        first = QString::fromUtf8(title ? title : "");
        g_free(title);
        g_object_unref(window);
      }
    }
    takeError(error);
    if (name) names.insert(QString::fromUtf8(name), first);
    g_free(name);
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return names;
}

}  // namespace

class TestHeadlessSession : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void windowBecomesActive();
  void keyringStoresAndForgets_data();
  void keyringStoresAndForgets();
  void accessibilityBusListsQtApp();
  void defaultMicrophoneIsVirtual();
};

void TestHeadlessSession::initTestCase() {
  QVERIFY2(qEnvironmentVariableIsSet("LORVANE_SESSION_DIR"), "run inside scripts/headless-session");
}

void TestHeadlessSession::windowBecomesActive() {
  Display* display = XOpenDisplay(nullptr);
  QVERIFY(display);
  auto closeDisplay = qScopeGuard([&] { XCloseDisplay(display); });
  QWidget window;
  window.setWindowTitle(QStringLiteral("session check"));
  window.resize(200, 120);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  const unsigned long id = window.winId();
  QVERIFY(waitUntil([&] { return activeWindow(display) == id; }, 10000));
}

void TestHeadlessSession::keyringStoresAndForgets_data() {
  QTest::addColumn<QString>("account");
  QTest::addColumn<QString>("secret");
  QTest::newRow("API key") << "openai" << "sk-test-0123456789abcdef";
  QTest::newRow("non-ASCII and blanks") << "ä account" << QString::fromUtf8("pässwörd with spaces ✓");
  QTest::newRow("long") << "long" << QString(4096, QLatin1Char('k'));
}

void TestHeadlessSession::keyringStoresAndForgets() {
  QFETCH(QString, account);
  QFETCH(QString, secret);
  const QByteArray acc = account.toUtf8(), value = secret.toUtf8();
  GError* error = nullptr;
  // A second item under another account must not be the one read back or deleted.
  QVERIFY2(secret_password_store_sync(testSchema(), SECRET_COLLECTION_DEFAULT, "session check", "other", nullptr,
                                      &error, "service", "session-check", "account", "bystander", nullptr),
           qPrintable(takeError(error)));
  auto clearBystander = qScopeGuard([] {
    secret_password_clear_sync(testSchema(), nullptr, nullptr, "service", "session-check", "account", "bystander",
                               nullptr);
  });
  QVERIFY2(secret_password_store_sync(testSchema(), SECRET_COLLECTION_DEFAULT, "session check", value.constData(),
                                      nullptr, &error, "service", "session-check", "account", acc.constData(), nullptr),
           qPrintable(takeError(error)));

  gchar* read = secret_password_lookup_sync(testSchema(), nullptr, &error, "service", "session-check", "account",
                                            acc.constData(), nullptr);
  QVERIFY2(read, qPrintable(takeError(error)));
  const QString readBack = QString::fromUtf8(read);
  secret_password_free(read);
  QCOMPARE(readBack, secret);

  QVERIFY2(secret_password_clear_sync(testSchema(), nullptr, &error, "service", "session-check", "account",
                                      acc.constData(), nullptr),
           qPrintable(takeError(error)));
  read = secret_password_lookup_sync(testSchema(), nullptr, &error, "service", "session-check", "account",
                                     acc.constData(), nullptr);
  QVERIFY2(!error, qPrintable(takeError(error)));
  QVERIFY(!read);

  read = secret_password_lookup_sync(testSchema(), nullptr, &error, "service", "session-check", "account", "bystander",
                                     nullptr);
  QVERIFY2(read, qPrintable(takeError(error)));
  QCOMPARE(QString::fromUtf8(read), QStringLiteral("other"));
  secret_password_free(read);
}

void TestHeadlessSession::accessibilityBusListsQtApp() {
  QCOMPARE(atspi_init() >= 0, true);
  const QString name = QStringLiteral("LorvaneA11yProbe");
  QProcessEnvironment env;
  env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
  auto probe = ProbeWindow::start(QStringLiteral("lorvane-a11y-probe"), name, QStringLiteral("accessible probe"), env);
  QVERIFY(probe.window != 0);
  auto stop = qScopeGuard([&] { ProbeWindow::stop(probe); });

  QHash<QString, QString> apps;
  QVERIFY2(waitUntil([&] {
             apps = accessibleApplications();
             return apps.value(name) == QLatin1String("accessible probe");
           }, 15000),
           qPrintable(QStringLiteral("on the bus: ") + QStringList(apps.keys()).join(QStringLiteral(", "))));
}

void TestHeadlessSession::defaultMicrophoneIsVirtual() {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), {QStringLiteral("get-default-source")});
  QVERIFY(pactl.waitForFinished(10000));
  // The server's default source is what the app's audio input opens.
  QCOMPARE(QString::fromUtf8(pactl.readAllStandardOutput()).trimmed(), QStringLiteral("vmic"));
}

int main(int argc, char** argv) {
  if (ProbeWindow::isProbeCommand(argc, argv)) return ProbeWindow::run(argc, argv);
  QApplication app(argc, argv);
  TestHeadlessSession test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_headlesssession.moc"
