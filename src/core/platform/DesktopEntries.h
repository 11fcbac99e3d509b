#pragma once
// The installed desktop entries (*.desktop under the XDG data folders' "applications"), read
// for an application's display name and icon. Pure Qt: no desktop library needed.
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <mutex>
#include <optional>

#include "core/platform/AppIdentity.h"

struct DesktopEntry {
  QString id;              // "org.gnome.Nautilus.desktop"
  QString name;            // Name=, in the user's language where the entry has it
  QString icon;            // Icon=: a theme name or an absolute path
  QString startupWMClass;  // StartupWMClass=
  QString program;         // the file name of Exec='s program: "nautilus"
  bool noDisplay = false;
};

class DesktopEntries {
 public:
  // Folders in order of precedence; an id found in an earlier folder hides later ones.
  explicit DesktopEntries(QStringList applicationFolders, QStringList localeNames);
  // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS, in the user's locale.
  static DesktopEntries standard();

  // The entry of the application: by desktop id, then StartupWMClass, then an id equal to
  // its WM_CLASS, then the program it runs. Folders are read on first use and again when a
  // lookup fails and the last read is older than a minute (an app installed since).
  std::optional<DesktopEntry> find(const LinuxAppIdentity& identity);

  // One entry from its file's text; none when it is no visible application entry.
  static std::optional<DesktopEntry> parse(const QString& id, const QByteArray& text, const QStringList& localeNames);
  // "de_DE.UTF-8@euro" → "de_DE@euro", "de_DE", "de@euro", "de": the Name[...] keys to try.
  static QStringList localeNamesFor(const QString& locale);

 private:
  std::optional<DesktopEntry> lookup(const LinuxAppIdentity& identity) const;
  void scan();

  QStringList folders_;
  QStringList localeNames_;
  std::mutex mutex_;
  QVector<DesktopEntry> entries_;   // in order of precedence
  QHash<QString, qsizetype> byId_;  // lower-case id without ".desktop" → index
  QElapsedTimer scanned_;
};
