/*
 * Discards its arguments, so trace scopes built on it write nothing.
 */
#include "common/kxc_socket_log.h"

void kxc_socket_log(int, const char*, ...) noexcept {}
