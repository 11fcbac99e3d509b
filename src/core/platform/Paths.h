#pragma once
// Where the app keeps its files.
#include <QString>

struct Paths {
  QString applicationSupport;  // history and capture log: $XDG_DATA_HOME/Lorvane
  QString temporary;           // recordings
  QString preferencesFile;     // $XDG_CONFIG_HOME/Lorvane/preferences.json

  // The user's real folders, from the XDG variables.
  static Paths standard();
  // Everything below one folder, for tests.
  static Paths under(const QString& root);
};
