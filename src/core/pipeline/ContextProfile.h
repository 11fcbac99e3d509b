#pragma once
// The kind of application that receives dictated text, the user's choice of it, and the
// detection of it from the frontmost application.
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "core/platform/Workspace.h"

// Declaration order is the order menus list the cases in.
enum class ContextProfile { generic, code, terminal, email, chat, document };

QString toRaw(ContextProfile profile);
std::optional<ContextProfile> contextProfileFromRaw(const QString& raw);  // exact, case-sensitive
const QList<ContextProfile>& allContextProfiles();

// The display name used in the menu, the overlay badge, the settings and the AI prompts.
QString label(ContextProfile profile);
// Four separate flags because each user asks for the one it means.
bool isCodeLike(ContextProfile profile);
bool usesCodeSymbols(ContextProfile profile);
bool capitalizesSentences(ContextProfile profile);
bool addsTerminalPunctuation(ContextProfile profile);

enum class ContextMode { auto_, generic, code, terminal, email, chat, document };

QString toRaw(ContextMode mode);
std::optional<ContextMode> contextModeFromRaw(const QString& raw);  // exact, case-sensitive
const QList<ContextMode>& allContextModes();
QString label(ContextMode mode);
// The fixed profile of the mode; none for auto.
std::optional<ContextProfile> profile(ContextMode mode);

namespace ContextDetector {

// The profile of the target application: its bundle identifier, and for a web browser the
// title of its focused window. Every missing piece gives generic.
ContextProfile detect(Workspace& workspace, const std::optional<RunningApplication>& app);
// The title of the application's focused window; none when it has none or cannot be read.
std::optional<QString> windowTitle(Workspace& workspace, const RunningApplication& app);

// The fixed identifier sets, built once on first use (thread-safe).
const QSet<QString>& terminalIDs();
const QSet<QString>& codeIDs();
const QSet<QString>& emailIDs();
const QSet<QString>& chatIDs();
const QSet<QString>& documentIDs();

namespace detail {
std::optional<ContextProfile> profileForBundleID(const QString& bundleID);
bool isBrowser(const QString& bundleID);
// The title must already be lower-cased.
std::optional<ContextProfile> profileForBrowserTitle(const QString& lowercasedTitle);
}  // namespace detail

}  // namespace ContextDetector
