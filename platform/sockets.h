// The socket calls the tool's raw TCP transport and its start-up probe use,
// with the error classes the transport tells apart. Every call retries on
// EINTR; sends never raise SIGPIPE.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

using Socket = int;
constexpr Socket kInvalidSocket = -1;

enum class NetError {
  none,
  would_block,  // also "the attempt is still under way" of a connect
  in_progress,
  already,
  is_connected,
  conn_aborted,
  conn_reset,
  out_of_memory,  // resolver only
  other,
};

// Start and end of socket use (nothing to do here; kept for the pairing).
[[nodiscard]] bool net_startup();
void net_cleanup();

// Whether a datagram socket of that family can be made on this machine.
bool can_create_datagram_socket(bool ipv6);

// The family of a numeric address text (a scope after "%" allowed),
// never asking a resolver: 4, 6, or 0 when the text is no address.
int numeric_address_family(const char* text);

// Name resolution for stream sockets, any address family.
struct ResolvedAddresses;
[[nodiscard]] NetError resolve_stream(const char* host, const char* service,
                                      ResolvedAddresses** out);
void free_resolved(ResolvedAddresses* list);

// A socket for the first resolved address, and a connect to it.
[[nodiscard]] Socket open_stream_socket(const ResolvedAddresses* list);
bool set_nonblocking(Socket s);
[[nodiscard]] NetError connect_first(Socket s, const ResolvedAddresses* list);

// One send or receive; the count, or -1 with the error in `error`.
[[nodiscard]] long send_some(Socket s, const void* data, std::size_t length, NetError* error);
[[nodiscard]] long recv_some(Socket s, void* data, std::size_t length, NetError* error);

enum class Wait { ready, timed_out, failed };
// Waits at most `ms` until the socket can send (or has an error).
Wait wait_writable(Socket s, int ms);
// Waits at most `ms` until the socket has something to read (or an error).
Wait wait_readable(Socket s, int ms);

// Bytes sent but not yet acknowledged by the peer; false when unknown.
bool unacknowledged_bytes(Socket s, std::size_t* count);
// True when the socket holds a pending error (a reset, for example).
bool has_error(Socket s);

bool shutdown_send(Socket s);
bool shutdown_both(Socket s);
void close_socket(Socket s);

}  // namespace platform
