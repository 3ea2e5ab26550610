/*
 * Keeps one error code for each thread, so setting it needs no lock.
 */
#include "platform/last_error.h"

namespace platform {
namespace {
thread_local std::uint32_t t_lastError = 0;
}  // namespace

void SetLastError(std::uint32_t code) noexcept { t_lastError = code; }

std::uint32_t GetLastError() noexcept { return t_lastError; }

}  // namespace platform
