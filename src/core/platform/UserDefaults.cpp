#include "core/platform/UserDefaults.h"

std::optional<double> UserDefaults::doubleValue(const QString& key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (auto* d = std::get_if<double>(&*v)) return *d;
  if (auto* i = std::get_if<qint64>(&*v)) return double(*i);
  return std::nullopt;
}
