#include "ui/settings/RelativeTime.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

struct Step {
  qint64 seconds;
  URelativeDateTimeUnit unit;
};

// Months and years by their mean length: the text names a whole count, never a calendar date.
constexpr Step steps[] = {
    {365 * 86400LL + 21600, UDAT_REL_UNIT_YEAR},
    {2629746, UDAT_REL_UNIT_MONTH},
    {7 * 86400, UDAT_REL_UNIT_WEEK},
    {86400, UDAT_REL_UNIT_DAY},
    {3600, UDAT_REL_UNIT_HOUR},
    {60, UDAT_REL_UNIT_MINUTE},
};

}  // namespace

QString RelativeTime::describe(const QDateTime& date, const QDateTime& now, const QByteArray& locale) {
  const qint64 distance = now.secsTo(date);
  double count = double(distance);
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  for (const Step& step : steps) {
    if (std::llabs(distance) >= step.seconds) {
      count = std::trunc(double(distance) / double(step.seconds));
      unit = step.unit;
      break;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale where = locale.isEmpty() ? icu::Locale::getDefault() : icu::Locale(locale.constData());
  icu::RelativeDateTimeFormatter formatter(where, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString text;
  formatter.formatNumeric(count, unit, text, status);
  if (U_FAILURE(status)) return {};
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}
