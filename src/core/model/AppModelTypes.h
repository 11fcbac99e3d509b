#pragma once
// The model's own enumerations: the overlay's style and phase, the AI step under way, the
// cleanup mode and the recognition language. Those with a raw value store it in the
// preferences; fromRaw matches it exactly, letter case included.
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

enum class OverlayStyle { capsule, card };
enum class OverlayPhase { listening, processing, done, error };
enum class AIProcessing { polish, edit, generate, transcribe };
enum class CleanMode { off, rules };
enum class Language { englishUS, englishGB, englishIN, spanish, french, german, hindi, japanese, chineseSimplified };

inline constexpr std::array<OverlayStyle, 2> allOverlayStyles{OverlayStyle::capsule, OverlayStyle::card};
inline constexpr std::array<CleanMode, 2> allCleanModes{CleanMode::off, CleanMode::rules};
inline constexpr std::array<Language, 9> allLanguages{
    Language::englishUS, Language::englishGB, Language::englishIN, Language::spanish,          Language::french,
    Language::german,    Language::hindi,     Language::japanese,  Language::chineseSimplified};

QString toRaw(OverlayStyle style);
QString toRaw(CleanMode mode);
// The locale identifier: "en-US", "es-ES", ...
QString toRaw(Language language);

template <typename E>
std::optional<E> fromRaw(const QString& raw);
template <>
std::optional<OverlayStyle> fromRaw<OverlayStyle>(const QString& raw);
template <>
std::optional<CleanMode> fromRaw<CleanMode>(const QString& raw);
template <>
std::optional<Language> fromRaw<Language>(const QString& raw);

// "Capsule", "Card".
QString label(OverlayStyle style);
// What each style looks like, in one sentence.
QString detail(OverlayStyle style);
// The language and region named in that language ("español (España)"); the identifier when
// the system has no name for it.
QString label(Language language);
// The same for any locale identifier.
QString localeDisplayName(const QString& identifier);
// The two-letter code a provider transcription is sent with ("en", "es", ...).
QString transcriptionCode(Language language);

// Hashing goes through the raw value, as the stored form does.
size_t qHash(OverlayStyle style, size_t seed = 0) noexcept;
size_t qHash(CleanMode mode, size_t seed = 0) noexcept;
size_t qHash(Language language, size_t seed = 0) noexcept;
