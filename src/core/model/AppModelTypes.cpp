#include "core/model/AppModelTypes.h"

#include <QHashFunctions>

#include <unicode/uloc.h>

QString toRaw(OverlayStyle style) {
  switch (style) {
    case OverlayStyle::capsule: return QStringLiteral("capsule");
    case OverlayStyle::card: return QStringLiteral("card");
  }
  return {};
}

QString toRaw(CleanMode mode) {
  switch (mode) {
    case CleanMode::off: return QStringLiteral("off");
    case CleanMode::rules: return QStringLiteral("rules");
  }
  return {};
}

QString toRaw(Language language) {
  switch (language) {
    case Language::englishUS: return QStringLiteral("en-US");
    case Language::englishGB: return QStringLiteral("en-GB");
    case Language::englishIN: return QStringLiteral("en-IN");
    case Language::spanish: return QStringLiteral("es-ES");
    case Language::french: return QStringLiteral("fr-FR");
    case Language::german: return QStringLiteral("de-DE");
    case Language::hindi: return QStringLiteral("hi-IN");
    case Language::japanese: return QStringLiteral("ja-JP");
    case Language::chineseSimplified: return QStringLiteral("zh-CN");
  }
  return {};
}

namespace {
template <typename E, std::size_t N>
std::optional<E> findRaw(const std::array<E, N>& cases, const QString& raw) {
  for (E c : cases) {
    if (toRaw(c) == raw) return c;
  }
  return std::nullopt;
}
}  // namespace

template <>
std::optional<OverlayStyle> fromRaw<OverlayStyle>(const QString& raw) {
  return findRaw(allOverlayStyles, raw);
}
template <>
std::optional<CleanMode> fromRaw<CleanMode>(const QString& raw) {
  return findRaw(allCleanModes, raw);
}
template <>
std::optional<Language> fromRaw<Language>(const QString& raw) {
  return findRaw(allLanguages, raw);
}

QString label(OverlayStyle style) {
  switch (style) {
    case OverlayStyle::capsule: return QStringLiteral("Capsule");
    case OverlayStyle::card: return QStringLiteral("Card");
  }
  return {};
}

QString detail(OverlayStyle style) {
  switch (style) {
    case OverlayStyle::capsule: return QStringLiteral("A single slim line of live text with a level meter and timer.");
    case OverlayStyle::card: return QStringLiteral("A small card that names the app your words will be typed into.");
  }
  return {};
}

QString label(Language language) { return localeDisplayName(toRaw(language)); }

QString localeDisplayName(const QString& identifier) {
  const QByteArray id = identifier.toUtf8();
  UChar buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getDisplayName(id.constData(), id.constData(), buffer, 256, &status);
  // A default-data answer only spells the identifier's pieces back ("xx (YY)").
  if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0 || length > 256) return identifier;
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

QString transcriptionCode(Language language) { return toRaw(language).left(2); }

size_t qHash(OverlayStyle style, size_t seed) noexcept { return ::qHash(toRaw(style), seed); }
size_t qHash(CleanMode mode, size_t seed) noexcept { return ::qHash(toRaw(mode), seed); }
size_t qHash(Language language, size_t seed) noexcept { return ::qHash(toRaw(language), seed); }
