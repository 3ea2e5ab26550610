#include "platform/critical_section.h"

namespace platform {

CriticalSection::~CriticalSection() { pthread_mutex_destroy(&mutex_); }

// A recursive mutex fails only when its count would overflow or the caller
// does not hold it; the platform's section has no failure either.
void CriticalSection::enter() noexcept { pthread_mutex_lock(&mutex_); }

void CriticalSection::leave() noexcept { pthread_mutex_unlock(&mutex_); }

}  // namespace platform
