#include "linux/PasswdSystemAccount.h"

#include <pwd.h>
#include <unistd.h>

#include <QByteArray>
#include <vector>

QString PasswdSystemAccount::nameFromGecos(const QByteArray& gecos, const QByteArray& login) {
  const qsizetype comma = gecos.indexOf(',');
  const QString name = QString::fromUtf8(comma < 0 ? gecos : gecos.left(comma)).trimmed();
  return name.isEmpty() ? QString::fromUtf8(login) : name;
}

QString PasswdSystemAccount::fullName() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  int status = 0;
  while ((status = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (status != 0 || !found) return QString::fromLocal8Bit(qgetenv("USER"));
  return nameFromGecos(QByteArray(found->pw_gecos ? found->pw_gecos : ""), QByteArray(found->pw_name));
}
