#pragma once
// The user's full name from the passwd entry: the first comma-separated field of GECOS.
#include "core/platform/SystemAccount.h"

class PasswdSystemAccount final : public SystemAccount {
 public:
  QString fullName() override;
  // The name a GECOS field gives, or the login name when that is empty.
  static QString nameFromGecos(const QByteArray& gecos, const QByteArray& login);
};
