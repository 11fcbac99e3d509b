#include "core/platform/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QtGlobal>

namespace {

QString unescape(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    if (c != QLatin1Char('\\') || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const QChar n = value.at(++i);
    if (n == QLatin1Char('s'))
      out += QLatin1Char(' ');
    else if (n == QLatin1Char('n'))
      out += QLatin1Char('\n');
    else if (n == QLatin1Char('t'))
      out += QLatin1Char('\t');
    else if (n == QLatin1Char('r'))
      out += QLatin1Char('\r');
    else
      out += n;
  }
  return out;
}

// The file name of the program an Exec= line runs, past "env" and its VAR=value settings.
QString programOf(const QString& exec) {
  QStringList words;
  QString word;
  bool quoted = false;
  bool any = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec.at(i);
    if (c == QLatin1Char('"')) {
      quoted = !quoted;
      any = true;
    } else if (c == QLatin1Char('\\') && quoted && i + 1 < exec.size()) {
      word += exec.at(++i);
    } else if (c.isSpace() && !quoted) {
      if (any || !word.isEmpty()) words << word;
      word.clear();
      any = false;
    } else {
      word += c;
    }
  }
  if (any || !word.isEmpty()) words << word;
  for (qsizetype i = 0; i < words.size(); ++i) {
    const QString& w = words.at(i);
    if (i == 0 && (w == QLatin1String("env") || w.endsWith(QLatin1String("/env")))) continue;
    if (w.contains(QLatin1Char('=')) && !w.startsWith(QLatin1Char('/'))) continue;
    if (w.startsWith(QLatin1Char('-'))) continue;  // options of env
    return w.mid(w.lastIndexOf(QLatin1Char('/')) + 1);
  }
  return {};
}

QString withoutSuffix(QString id) {
  if (id.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) id.chop(8);
  return id.toLower();
}

QString fileName(const QString& path) {
  QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  if (name.endsWith(QLatin1String(" (deleted)"))) name.chop(10);
  return name;
}

}  // namespace

DesktopEntries::DesktopEntries(QStringList applicationFolders, QStringList localeNames)
    : folders_(std::move(applicationFolders)), localeNames_(std::move(localeNames)) {}

DesktopEntries DesktopEntries::standard() {
  QStringList folders;
  QString home = qEnvironmentVariable("XDG_DATA_HOME");
  if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
  folders << home + QStringLiteral("/applications");
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    folders << d + QStringLiteral("/applications");
  QString locale = qEnvironmentVariable("LC_ALL");
  if (locale.isEmpty()) locale = qEnvironmentVariable("LC_MESSAGES");
  if (locale.isEmpty()) locale = qEnvironmentVariable("LANG");
  return DesktopEntries(folders, localeNamesFor(locale));
}

QStringList DesktopEntries::localeNamesFor(const QString& locale) {
  QString rest = locale;
  QString modifier;
  const qsizetype at = rest.indexOf(QLatin1Char('@'));
  if (at >= 0) {
    modifier = rest.mid(at);
    rest.truncate(at);
  }
  const qsizetype dot = rest.indexOf(QLatin1Char('.'));
  if (dot >= 0) rest.truncate(dot);
  if (rest.isEmpty() || rest == QLatin1String("C") || rest == QLatin1String("POSIX")) return {};
  const qsizetype underscore = rest.indexOf(QLatin1Char('_'));
  const QString lang = underscore >= 0 ? rest.left(underscore) : rest;
  QStringList names;
  if (underscore >= 0 && !modifier.isEmpty()) names << rest + modifier;
  if (underscore >= 0) names << rest;
  if (!modifier.isEmpty()) names << lang + modifier;
  names << lang;
  return names;
}

std::optional<DesktopEntry> DesktopEntries::parse(const QString& id, const QByteArray& text,
                                                  const QStringList& localeNames) {
  DesktopEntry entry;
  entry.id = id;
  bool inMain = false;
  bool sawMain = false;
  QString type;
  bool hidden = false;
  int nameRank = -1;  // index into localeNames of the Name found; localeNames.size() = plain Name
  const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
  for (QString line : lines) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      if (sawMain) break;  // only the first group counts, and it must be [Desktop Entry]
      inMain = line == QLatin1String("[Desktop Entry]");
      sawMain = inMain;
      if (!inMain) return std::nullopt;
      continue;
    }
    if (!inMain) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    const QString k = line.left(eq).trimmed();
    const QString v = line.mid(eq + 1).trimmed();
    if (k == QLatin1String("Type")) {
      type = v;
    } else if (k == QLatin1String("Name")) {
      if (nameRank < 0) {
        entry.name = unescape(v);
        nameRank = int(localeNames.size());
      }
    } else if (k.startsWith(QLatin1String("Name[")) && k.endsWith(QLatin1Char(']'))) {
      const int rank = int(localeNames.indexOf(k.mid(5, k.size() - 6)));
      if (rank >= 0 && (nameRank < 0 || rank < nameRank)) {
        entry.name = unescape(v);
        nameRank = rank;
      }
    } else if (k == QLatin1String("Icon")) {
      entry.icon = unescape(v);
    } else if (k == QLatin1String("StartupWMClass")) {
      entry.startupWMClass = unescape(v);
    } else if (k == QLatin1String("Exec")) {
      entry.program = programOf(v);
    } else if (k == QLatin1String("NoDisplay")) {
      entry.noDisplay = v == QLatin1String("true");
    } else if (k == QLatin1String("Hidden")) {
      hidden = v == QLatin1String("true");
    }
  }
  if (!sawMain || hidden || type != QLatin1String("Application") || entry.name.isEmpty()) return std::nullopt;
  return entry;
}

void DesktopEntries::scan() {
  entries_.clear();
  byId_.clear();
  for (const QString& folder : folders_) {
    const QString base = QDir(folder).absolutePath() + QLatin1Char('/');
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
      const QString path = it.next();
      // An entry in a sub-folder has the folder in its id: kde4/okular.desktop is kde4-okular.desktop.
      QString id = path.mid(base.size());
      id.replace(QLatin1Char('/'), QLatin1Char('-'));
      const QString key = withoutSuffix(id);
      if (byId_.contains(key)) continue;
      QFile file(path);
      if (file.size() > 1 << 20 || !file.open(QIODevice::ReadOnly)) continue;
      auto entry = parse(id, file.readAll(), localeNames_);
      // A hidden or broken entry still hides the same id in later folders.
      byId_.insert(key, entry ? entries_.size() : -1);
      if (entry) entries_.push_back(*entry);
    }
  }
  scanned_.start();
}

std::optional<DesktopEntry> DesktopEntries::lookup(const LinuxAppIdentity& identity) const {
  auto byId = [&](const QString& name) -> std::optional<DesktopEntry> {
    if (name.isEmpty()) return std::nullopt;
    const qsizetype i = byId_.value(withoutSuffix(name), -1);
    if (i < 0) return std::nullopt;
    return entries_.at(i);
  };
  if (auto e = byId(identity.desktopId)) return e;
  // Visible entries before NoDisplay ones, as a launcher would choose.
  for (bool wantHidden : {false, true}) {
    for (const DesktopEntry& e : entries_) {
      if (e.noDisplay != wantHidden || e.startupWMClass.isEmpty()) continue;
      if (e.startupWMClass.compare(identity.wmClass, Qt::CaseInsensitive) == 0 && !identity.wmClass.isEmpty()) return e;
    }
  }
  if (auto e = byId(identity.wmClass)) return e;
  if (auto e = byId(identity.wmInstance)) return e;
  const QString program = fileName(identity.executable);
  if (program.isEmpty()) return std::nullopt;
  for (bool wantHidden : {false, true}) {
    for (const DesktopEntry& e : entries_) {
      if (e.noDisplay == wantHidden && e.program == program) return e;
    }
  }
  return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntries::find(const LinuxAppIdentity& identity) {
  std::lock_guard lock(mutex_);
  if (!scanned_.isValid()) scan();
  auto entry = lookup(identity);
  if (!entry && scanned_.hasExpired(60 * 1000)) {
    scan();
    entry = lookup(identity);
  }
  return entry;
}
