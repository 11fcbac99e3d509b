#pragma once
#include <QString>

#include "core/platform/SystemAccount.h"

// A user account with a fixed full name; counts how often it is read.
class FixedSystemAccount final : public SystemAccount {
 public:
  explicit FixedSystemAccount(QString name) : name(std::move(name)) {}
  QString fullName() override {
    ++reads;
    return name;
  }
  QString name;
  int reads = 0;
};
