#include "core/insertion/TypingService.h"

#include "core/platform/KeyEventPoster.h"
#include "core/platform/Log.h"
#include "core/platform/Platform.h"
#include "core/platform/Text.h"

namespace TypingService {

bool type(const Platform& platform, const QString& text) {
  if (text.isEmpty()) return false;
  const QStringList characters = Text::graphemes(text);
  const long count = static_cast<long>(characters.size());
  if (count > maximumCharacters) {
    qCInfo(lcInsert, "typing: refusing %ld chars (limit %ld)", count, static_cast<long>(maximumCharacters));
    return false;
  }
  std::unique_ptr<TypingSession> session =
      platform.keyEventPoster ? platform.keyEventPoster->beginTyping(text) : nullptr;
  if (!session) {
    qCDebug(lcInsert, "typing: could not create event source");
    return false;
  }
  long posted = 0;
  for (const QString& character : characters) {
    if (session->typeCharacter(character)) ++posted;
  }
  session.reset();  // ends the burst: any borrowed key is given back before we answer
  if (posted != count) {
    qCDebug(lcInsert, "typing: only posted %ld/%ld characters", posted, count);
    return false;
  }
  qCInfo(lcInsert, "typing: posted %ld characters", posted);
  return true;
}

}  // namespace TypingService
