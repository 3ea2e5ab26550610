/*
 * Lets one session stand for many: a group stores each setting and stream itself and passes it on
 * to its members, which may be groups too. What it stored is handed to sessions that join later,
 * so they start out like the others. Joining, leaving and clearing take the membership lock first
 * and the group's own lock second. The null session at the end stands in where no real session can
 * be given.
 */
#include <new>

#include "kxc_immortal.h"
#include "kxc_log_session.h"

namespace {

// Keeps every group's member list still while add_member looks through the
// lists of the groups below it for a cycle. Taken before any group's lock;
// member lists change only under it and their group's lock.
constinit CKxcCriticalSection g_membership_lock;

// Asks for the class id, not the interface id: the null session also answers to the group
// interface but is no CKxcLogSessionGroup, so the cast below would be wrong for it.
CKxcLogSessionGroup* as_group(IKxcLogSession* session) noexcept {
  void* group = nullptr;
  if (session->query_interface(KXC_CLSID_LOG_SESSION_GROUP, &group) != KXC_OK) return nullptr;
  return static_cast<CKxcLogSessionGroup*>(group);
}

}  // namespace

CKxcLogSessionGroup::CKxcLogSessionGroup(const char* name) noexcept : CKxcLogSession(name) {}

CKxcLogSessionGroup::~CKxcLogSessionGroup() = default;

int CKxcLogSessionGroup::query_interface(const char* id, void** out) noexcept {
  if (id == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  if (kxc_is_id(id, KXC_IID_LOG_SESSION_GROUP)) {
    *out = static_cast<IKxcLogSessionGroup*>(this);
    return KXC_OK;
  }
  if (kxc_is_id(id, KXC_CLSID_LOG_SESSION_GROUP)) {
    *out = this;
    return KXC_OK;
  }
  // The base answers the ids that every session knows and sets *out to null for the rest.
  return CKxcLogSession::query_interface(id, out);
}

int CKxcLogSessionGroup::query_interface(const char* id, void** out) const noexcept {
  return const_cast<CKxcLogSessionGroup*>(this)->query_interface(id, out);
}

template <class Setter>
void CKxcLogSessionGroup::to_members(Setter setter) noexcept {
  for (IKxcLogSession* member : m_members) setter(member);
}

// The lock is held over both steps, so a session joining at the same time gets the new mask either
// from add_member or from this loop.
void CKxcLogSessionGroup::set_level_mask(int mask) noexcept {
  CKxcLock hold(lock());
  CKxcLogSession::set_level_mask(mask);
  to_members([mask](IKxcLogSession* member) { member->set_level_mask(mask); });
}

void CKxcLogSessionGroup::set_indent(int levels) noexcept {
  CKxcLock hold(lock());
  CKxcLogSession::set_indent(levels);
  to_members([levels](IKxcLogSession* member) { member->set_indent(levels); });
}

int CKxcLogSessionGroup::set_flags(int flags) noexcept {
  CKxcLock hold(lock());
  CKxcLogSession::set_flags(flags);
  to_members([flags](IKxcLogSession* member) { member->set_flags(flags); });
  return KXC_OK;
}

// Reports KXC_OK whatever the members answer. With radix 8 the group itself then says 8, while a
// plain session, which takes only 10 or 16, keeps the radix it had.
int CKxcLogSessionGroup::set_radix(int radix) noexcept {
  CKxcLock hold(lock());
  // Stored unchecked: each member still refuses what it cannot use.
  store_radix(radix);
  to_members([radix](IKxcLogSession* member) { member->set_radix(radix); });
  return KXC_OK;
}

// The group keeps the stream even if a member refuses it, and the last member's error is returned.
// A stream whose name is already attached ends the call early and is not passed on.
int CKxcLogSessionGroup::add_out_stream(IKxcOutStream* stream) noexcept {
  if (stream == nullptr) return KXC_E_INVALID_ARG;
  CKxcLock hold(lock());
  if (has_stream_named(stream->get_name())) return KXC_OK;
  int result = attach(stream);
  if (result != KXC_OK) return result;
  to_members([stream, &result](IKxcLogSession* member) {
    int rc = member->add_out_stream(stream);
    if (rc != KXC_OK) result = rc;
  });
  return result;
}

// A group writes no lines, and printing to it does not reach its members.
int CKxcLogSessionGroup::print(int, const char*, ...) noexcept { return KXC_E_NOT_FOUND; }

int CKxcLogSessionGroup::vprint(int, const char*, va_list) noexcept { return KXC_E_NOT_FOUND; }

// Searches nested groups depth first. It reads their lists without taking their locks, so the
// caller must hold g_membership_lock; the search ends because add_member lets no cycle arise.
bool CKxcLogSessionGroup::holds(const IKxcLogSession* session) const noexcept {
  for (IKxcLogSession* member : m_members) {
    if (member == session) return true;
    CKxcLogSessionGroup* group = as_group(member);
    if (group != nullptr && group->holds(session)) return true;
  }
  return false;
}

// Brings the session into line with the group first and lists it last, so a session that fails on
// the way is not a member. It does keep the settings and streams it was given by then, and the
// caller has to clear those.
int CKxcLogSessionGroup::add_member(IKxcLogSession* session) noexcept {
  if (session == nullptr) return KXC_E_INVALID_ARG;
  CKxcLock membership(g_membership_lock);
  CKxcLock hold(lock());
  for (IKxcLogSession* member : m_members) {
    if (member == session) return KXC_OK;
  }
  // A group inside itself would pass every setting round for ever.
  const IKxcLogSession* self = static_cast<const IKxcLogSession*>(this);
  if (session == self) return KXC_E_INVALID_ARG;
  CKxcLogSessionGroup* joining = as_group(session);
  // If A holds B and B is asked to add A, then joining is A, A holds B, and the call is refused.
  if (joining != nullptr && joining->holds(self)) return KXC_E_INVALID_ARG;

  session->set_level_mask(get_level_mask());
  session->set_flags(get_flags());
  session->set_radix(get_radix());
  session->set_indent(get_indent());
  for (IKxcOutStream* stream : streams()) {
    int rc = session->add_out_stream(stream);
    if (rc != KXC_OK) return rc;
  }
  try {
    m_members.push_back(session);
  } catch (const std::bad_alloc&) {
    return KXC_E_OUT_OF_MEMORY;
  }
  return KXC_OK;
}

// Only takes the session off the list: it keeps its settings and streams and is not released. Null
// means it was no direct member.
IKxcLogSession* CKxcLogSessionGroup::remove_member(IKxcLogSession* session) noexcept {
  CKxcLock membership(g_membership_lock);
  CKxcLock hold(lock());
  for (auto it = m_members.begin(); it != m_members.end(); ++it) {
    if (*it == session) {
      m_members.erase(it);
      return session;
    }
  }
  return nullptr;
}

// Forgets the members without clearing or releasing them; whoever owns them does that.
void CKxcLogSessionGroup::clear() noexcept {
  CKxcLock membership(g_membership_lock);
  CKxcLock hold(lock());
  m_members.clear();
  CKxcLogSession::clear();
}

CKxcNullSession* CKxcNullSession::instance() noexcept {
  static CKxcImmortal<CKxcNullSession> one;
  return one.get();
}

// Answers as a group too, so that find_group can return this object, but does not answer to the
// class ids of the real sessions.
int CKxcNullSession::query_interface(const char* id, void** out) noexcept {
  if (id == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  if (kxc_is_id(id, KXC_IID_COMPONENT)) {
    *out = static_cast<IKxcComponent*>(this);
  } else if (kxc_is_id(id, KXC_IID_LOG_SESSION)) {
    *out = static_cast<IKxcLogSession*>(this);
  } else if (kxc_is_id(id, KXC_IID_LOG_SESSION_GROUP)) {
    *out = static_cast<IKxcLogSessionGroup*>(this);
  } else {
    *out = nullptr;
    return KXC_E_NO_INTERFACE;
  }
  return KXC_OK;
}

int CKxcNullSession::query_interface(const char* id, void** out) const noexcept {
  return const_cast<CKxcNullSession*>(this)->query_interface(id, out);
}

int CKxcNullSession::reserved_op(void*, void*) noexcept { return KXC_E_NOT_SUPPORTED; }
