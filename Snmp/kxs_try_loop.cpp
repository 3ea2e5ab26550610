#include "Snmp/kxs_try_loop.h"

#include <climits>

#include "platform/clock.h"

namespace {

// retries + 1 tries; the largest count of retries must not wrap to none.
unsigned try_count(unsigned retries) noexcept {
  return retries == UINT_MAX ? UINT_MAX : retries + 1;
}

// The wait of one try, counted down on the millisecond tick counter. A
// time-out of 0 or less still looks once for what has already come in.
class CKxsCountdown {
 public:
  explicit CKxsCountdown(int timeout) noexcept
      : m_timeout(timeout > 0 ? static_cast<std::uint32_t>(timeout) : 0),
        m_start(platform::tick_count()) {}
  int remaining() const noexcept {
    std::uint32_t passed = platform::tick_count() - m_start;
    return passed >= m_timeout ? 0 : static_cast<int>(m_timeout - passed);
  }

 private:
  std::uint32_t m_timeout;
  std::uint32_t m_start;
};

}  // namespace

int kxs_run_tries(IKxsTries* tries, int timeout, unsigned retries) noexcept {
  int result = KXC_E_TIMEOUT;
  for (unsigned i = 0, n = try_count(retries); i < n; ++i) {
    int rc = tries->send_try(i);
    if (rc != KXC_OK) return rc;
    CKxsCountdown wait(timeout);
    // What stands when this try's wait runs out: nothing came, or the last
    // datagram dropped, so that a device answering garbage is told from none.
    result = KXC_E_TIMEOUT;
    for (int remaining = wait.remaining();;) {
      rc = tries->receive(remaining);
      if (rc == KXC_E_TIMEOUT) break;
      SKxsVerdict verdict = tries->judge(rc);
      if (verdict.kind == SKxsVerdict::END) return verdict.code;
      result = verdict.code;
      remaining = wait.remaining();
      if (remaining == 0) break;
    }
  }
  return result;
}
