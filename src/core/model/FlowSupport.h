#pragma once
// Small pieces the dictation flow's files share.
#include <QString>
#include <exception>
#include <optional>

#include "core/pipeline/AIService.h"
#include "core/platform/LocalizedError.h"
#include "core/platform/Workspace.h"

namespace FlowSupport {

// The message to show for a failure of an engine, AI or transport call.
inline QString describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const AIService::ServiceError& error) {
    return error.errorDescription();
  } catch (const AIService::TransportError& error) {
    return error.description();
  } catch (const LocalizedError& error) {
    return error.description();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

// The application's identifier for a log line; "nil" without one.
inline QString bundleOrNil(const std::optional<RunningApplication>& app) {
  return app && !app->bundleIdentifier.isEmpty() ? app->bundleIdentifier : QStringLiteral("nil");
}

}  // namespace FlowSupport
