/*
 * Prints codec messages, fetching the SNMP log session anew each time.
 */
#include "Snmp/kxs_ber_primitives.h"

#include "kxc_log.h"

namespace kxs_ber {

// Percent signs in text print literally.
void log_line(int level, const char* text) noexcept {
  kxc_snmp_log_holder.get_session()->print(level, "%s", text);
}

void log_error(const char* text) noexcept { log_line(KXC_LOG_ERROR, text); }

}  // namespace kxs_ber
