#pragma once
#include <QString>

class SystemAccount {
 public:
  virtual ~SystemAccount() = default;
  // The user's full name; the login name when the account has none. Read at each call.
  virtual QString fullName() = 0;
};
