// The process-wide log manager: it owns every session and registered stream,
// makes sessions on first request and puts each into the group "All", through
// which the whole library's logging is switched. Where a request cannot be
// met it hands out the null session or a null stream, never null (except for
// a stream of a creator it does not know).
//
// Locks are taken in this order only: the manager's, the one guarding group
// membership, a group's, a member session's, a stream's. Printing takes only
// the session's and its streams' locks.
#pragma once
#include "kxc_log_session.h"
#include "kxc_out_stream.h"

class IKxcLogManager {
 public:
  // The session of that name, made (and put into "All") on first request;
  // `stream`, when given, is attached to a new session only. The manager
  // owns what it hands out.
  virtual IKxcLogSession* open_session(const char* name, IKxcOutStream* stream,
                                       int* err = nullptr) noexcept = 0;
  // The group of that name: KXC_E_NOT_FOUND for no session, KXC_E_FAIL for a
  // session that is no group.
  virtual IKxcLogSessionGroup* find_group(const char* name, int* err = nullptr) noexcept = 0;
  virtual IKxcLogSession* open_session_default(const char* name, int* err = nullptr) noexcept = 0;
  virtual IKxcLogSessionGroup* find_group_alias(const char* name, int* err = nullptr) noexcept = 0;
  // The registered stream of that name, made by the named creator on first
  // request. A name taken by another creator's stream gives that creator's
  // null stream; an unknown creator gives null.
  virtual IKxcOutStream* open_out_stream(const char* creator, const char* name) noexcept = 0;
  // The registered stream of that name, else the null standard stream.
  virtual IKxcOutStream* find_out_stream(const char* name, int* err = nullptr) noexcept = 0;
  // Creators are looked up first to last; the caller keeps owning its creator.
  virtual int add_out_stream_creator(IKxcOutStreamCreator* creator) noexcept = 0;
  // Ends every registered stream and session and puts "All" back to its
  // first state. Session and stream pointers handed out before are invalid
  // afterwards, but a thread still printing through one is safe, and the
  // channel holders ask again.
  virtual void reset() noexcept = 0;

 protected:
  ~IKxcLogManager() = default;
};

// The manager, made on the first call (which also reads the logging settings
// beside the library). Null with KXC_E_OUT_OF_MEMORY when it cannot be made
// (a later call tries again), or with KXC_E_FAIL once the library unloads.
IKxcLogManager* kxc_get_log_manager(int* err = nullptr) noexcept;

// Ends the manager and everything it owns, as unloading the library does.
// Whatever logs afterwards (another global object's destructor) gets the
// null session.
void kxc_end_log_manager() noexcept;

// The name of the settings file, in the library's folder, that switches logging on.
inline constexpr char KXC_LOG_SETTINGS_FILE[] = "norvotekas3-log.conf";

// Applies a logging settings file to the manager. A missing file is 0 and
// changes nothing; a file that cannot be used changes nothing either and
// gives KXC_E_INVALID_ARG (a bad value) or KXC_E_LOAD_FAILED (a stream that
// cannot be made).
int kxc_apply_log_settings(IKxcLogManager* manager, const char* path) noexcept;
// The same with the settings file in the folder of the library.
int kxc_apply_library_log_settings(IKxcLogManager* manager) noexcept;

// Changes at every reset and when the manager ends: what was obtained from
// the manager under an older generation is to be asked for again.
unsigned kxc_log_generation() noexcept;
