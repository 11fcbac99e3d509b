#pragma once
// One API key per provider in the keyring. Every call goes to the store: nothing is kept
// in memory, so a key changed by another process is seen at the next read.
#include <QString>
#include <optional>

#include "core/pipeline/AIProvider.h"
#include "core/platform/SecretStore.h"

namespace AIKeychain {
// Written as one literal, not derived from the running application's name.
inline constexpr char16_t service[] = u"dev.tembric.lorvane.ai";
// The single key of earlier versions.
inline constexpr char16_t legacyAccount[] = u"api-key";

// "api-key." followed by the provider's raw value ("api-key.openAI").
QString account(AIProvider provider);
SecretQuery baseQuery(const QString& account);

// The stored key; none when there is no item, the keyring fails or the bytes are not UTF-8.
std::optional<QString> read(SecretStore& store, const QString& account);
// Stores the key's UTF-8 bytes exactly as passed, replacing any previous key in one step;
// when the store fails, the previous key stays. True when the key was stored.
bool save(SecretStore& store, const QString& key, AIProvider provider);
// Removes the provider's key. True when no key is left: it was removed or there was none;
// false when the keyring failed, so the key may still be stored.
bool deleteKey(SecretStore& store, AIProvider provider);
// Moves the legacy single key to the provider's account once. The legacy item is removed
// only when the provider already had a key or the copy succeeded; apple never takes it.
void migrateLegacyKey(SecretStore& store, AIProvider provider);
}  // namespace AIKeychain
