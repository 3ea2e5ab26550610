/*
 * Keeps the single log manager, which hands out sessions and output streams by name and makes them
 * on first request. Every session it opens joins the group "All" and takes over its settings and
 * streams. A reset raises the generation, so that holders ask again, then empties and retires the
 * sessions and releases the streams. Locks are taken from the outside in: the manager's creation
 * lock, the manager's own lock, the group membership lock, then those of the sessions.
 */
#include "kxc_log_manager.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "kxc_alloc.h"
#include "kxc_lock.h"

namespace {

// Holders start at 0, so the first generation makes them ask.
std::atomic<unsigned> g_generation{1};

template <class T>
using CVector = std::vector<T, CKxcAllocator<T>>;

// A null name equals nothing, not even another null, so a stream without a name is not found by a
// look-up.
bool same_name(const char* a, const char* b) noexcept {
  return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

}  // namespace

class CKxcLogManager final : public IKxcLogManager {
 public:
  CKxcLogManager() noexcept;
  ~CKxcLogManager();
  CKxcLogManager(const CKxcLogManager&) = delete;
  CKxcLogManager& operator=(const CKxcLogManager&) = delete;

  // False when memory ran out while it was made.
  bool is_ready() const noexcept { return m_ready; }

  IKxcLogSession* open_session(const char* name, IKxcOutStream* stream, int* err) noexcept override;
  IKxcLogSessionGroup* find_group(const char* name, int* err) noexcept override;
  IKxcLogSession* open_session_default(const char* name, int* err) noexcept override {
    return open_session(name, nullptr, err);
  }
  IKxcLogSessionGroup* find_group_alias(const char* name, int* err) noexcept override {
    return find_group(name, err);
  }
  IKxcOutStream* open_out_stream(const char* creator, const char* name) noexcept override;
  IKxcOutStream* find_out_stream(const char* name, int* err) noexcept override;
  int add_out_stream_creator(IKxcOutStreamCreator* creator) noexcept override;
  void reset() noexcept override;

 private:
  // Both pointers mean the same object. The second gives access to the ownership flag, which has
  // to be cleared before the stream is released.
  struct CRegistered {
    IKxcOutStream* stream;
    CKxcManagerOwned* owned;  // null for streams of added creators
  };

  // The private methods take no lock themselves; their callers hold m_lock.
  CKxcLogSession* find_session(const char* name) const noexcept;
  IKxcOutStreamCreator* find_creator(const char* name) const noexcept;
  CKxcLogSession* take_retired(const char* name) noexcept;
  void retire(CKxcLogSession* session) noexcept;
  IKxcOutStream* make_stream(IKxcOutStreamCreator* creator, const char* name,
                             CKxcManagerOwned** owned) noexcept;
  void take_back_sessions() noexcept;
  void end_streams() noexcept;

  // Guards the lists below and the chain of retired sessions.
  CKxcCriticalSection m_lock;
  CVector<CKxcLogSession*> m_sessions;  // "All" first
  CVector<CRegistered> m_streams;
  CVector<IKxcOutStreamCreator*> m_creators;
  CKxcStandardOutStreamCreator m_standard_creator;
  CKxcFileOutStreamCreator m_file_creator;
  CKxcStaticSessionGroup m_all{"All"};
  // Sessions taken back by a reset. A thread may still be printing through
  // one, so they live on until the manager ends, and a session of the same
  // name opened again is one of them.
  CKxcLogSession* m_retired = nullptr;
  bool m_ready = false;
};

// The constructor cannot throw, so a failure shows only in m_ready, which stays false until the
// last step.
CKxcLogManager::CKxcLogManager() noexcept {
  try {
    m_creators.push_back(&m_standard_creator);
    m_creators.push_back(&m_file_creator);
    m_sessions.push_back(&m_all);
  } catch (const std::bad_alloc&) {
    return;
  }
  // The name of "All" may have failed to get memory without any error, so the stored name is
  // compared with the wanted one.
  m_ready = m_all.has_name("All");
}

// The order matters: sessions let go of their streams before the streams are released, and only
// then are the sessions themselves deleted.
CKxcLogManager::~CKxcLogManager() {
  CKxcLock hold(m_lock);
  take_back_sessions();
  end_streams();
  while (m_retired != nullptr) {
    CKxcLogSession* session = m_retired;
    // Read before release(), which deletes the session.
    m_retired = session->m_next_retired;
    // While this flag is set, release() does nothing.
    session->m_manager_owned.store(false, std::memory_order_release);
    session->release();
  }
}

CKxcLogSession* CKxcLogManager::find_session(const char* name) const noexcept {
  for (CKxcLogSession* session : m_sessions) {
    if (session->has_name(name)) return session;
  }
  return nullptr;
}

IKxcOutStreamCreator* CKxcLogManager::find_creator(const char* name) const noexcept {
  for (IKxcOutStreamCreator* creator : m_creators) {
    if (same_name(creator->get_name(), name)) return creator;
  }
  return nullptr;
}

// Walks the links rather than the sessions, so the first one and a later one are unlinked by the
// same assignment. The session found still carries its ownership flag.
CKxcLogSession* CKxcLogManager::take_retired(const char* name) noexcept {
  for (CKxcLogSession** link = &m_retired; *link != nullptr; link = &(*link)->m_next_retired) {
    CKxcLogSession* session = *link;
    if (session->has_name(name)) {
      *link = session->m_next_retired;
      session->m_next_retired = nullptr;
      return session;
    }
  }
  return nullptr;
}

void CKxcLogManager::retire(CKxcLogSession* session) noexcept {
  session->m_next_retired = m_retired;
  m_retired = session;
}

// Returns the session of that name, a retired one brought back, or a new one. On failure it gives
// the null session and an error, so callers can print to the result without a check.
IKxcLogSession* CKxcLogManager::open_session(const char* name, IKxcOutStream* stream,
                                             int* err) noexcept {
  IKxcLogSession* null_session = CKxcNullSession::instance();
  if (name == nullptr) {
    kxc_set_result(err, KXC_E_INVALID_ARG);
    return null_session;
  }
  CKxcLock hold(m_lock);
  // An open session is returned as it is: the stream argument is not attached to it.
  if (CKxcLogSession* found = find_session(name)) {
    kxc_set_result(err, KXC_OK);
    return found;
  }
  int rc = KXC_OK;
  // Room in the list first: once the session is in "All", nothing may fail
  // that would leave it half entered.
  try {
    m_sessions.reserve(m_sessions.size() + 1);
  } catch (const std::bad_alloc&) {
    rc = KXC_E_OUT_OF_MEMORY;
  }
  CKxcLogSession* session = nullptr;
  if (rc == KXC_OK) {
    session = take_retired(name);
    if (session == nullptr) {
      session = kxc_new<CKxcLogSession>(name);
      // A new session that does not answer to its name had no memory for it and counts as not
      // made.
      if (session != nullptr && !session->has_name(name)) {
        session->release();
        session = nullptr;
      }
      if (session == nullptr) rc = KXC_E_OUT_OF_MEMORY;
    }
  }
  if (rc == KXC_OK) rc = m_all.add_member(session);
  if (rc == KXC_OK && stream != nullptr) {
    rc = session->add_out_stream(stream);
    // Joining "All" came first, so it has to be undone before the session is retired or released
    // below.
    if (rc != KXC_OK) m_all.remove_member(session);
  }
  if (rc != KXC_OK) {
    // The flag tells the two kinds apart: a session from the retired chain still has it and goes
    // back there, as a thread may hold its pointer. A new one was not handed out yet and can be
    // deleted.
    if (session != nullptr && session->is_manager_owned()) {
      session->clear();
      retire(session);
    } else if (session != nullptr) {
      session->release();
    }
    kxc_set_result(err, rc);
    return null_session;
  }
  // From here on a caller's release() leaves the session alone; the manager decides when it ends.
  session->m_manager_owned.store(true, std::memory_order_release);
  // Cannot throw, since the room was reserved above.
  m_sessions.push_back(session);
  kxc_set_result(err, KXC_OK);
  return session;
}

// A null name gives the null session, but an unknown name or a session that is no group gives a
// null pointer, which callers must check for.
IKxcLogSessionGroup* CKxcLogManager::find_group(const char* name, int* err) noexcept {
  if (name == nullptr) {
    kxc_set_result(err, KXC_E_INVALID_ARG);
    return CKxcNullSession::instance();
  }
  CKxcLock hold(m_lock);
  CKxcLogSession* session = find_session(name);
  if (session == nullptr) {
    kxc_set_result(err, KXC_E_NOT_FOUND);
    return nullptr;
  }
  void* group = nullptr;
  if (std::as_const(*session).query_interface(KXC_IID_LOG_SESSION_GROUP, &group) != KXC_OK) {
    kxc_set_result(err, KXC_E_FAIL);
    return nullptr;
  }
  kxc_set_result(err, KXC_OK);
  return static_cast<IKxcLogSessionGroup*>(group);
}

// Sets *owned only for a stream newly made by a built-in creator. It stays null for the shared
// null streams and for streams of added creators, so those are not marked.
IKxcOutStream* CKxcLogManager::make_stream(IKxcOutStreamCreator* creator, const char* name,
                                           CKxcManagerOwned** owned) noexcept {
  *owned = nullptr;
  // Streams of the built-in creators are ours to mark as owned.
  if (creator == &m_standard_creator) {
    CKxcStandardOutStream* stream = m_standard_creator.make(name);
    if (stream == nullptr) return CKxcNullStandardOutStream::instance();
    *owned = stream;
    return stream;
  }
  if (creator == &m_file_creator) {
    CKxcFileOutStream* stream = m_file_creator.make(name);
    if (stream == nullptr) return CKxcNullFileOutStream::instance();
    *owned = stream;
    return stream;
  }
  return creator->create(name, nullptr);
}

// Stream names are unique over all creators. If a stream of this name exists, it is returned only
// to a caller who names the same creator; another creator is asked for a stream with a null name
// instead, and that one is not registered.
IKxcOutStream* CKxcLogManager::open_out_stream(const char* creator_name,
                                               const char* name) noexcept {
  if (creator_name == nullptr) return m_standard_creator.create(nullptr, nullptr);
  CKxcLock hold(m_lock);
  IKxcOutStreamCreator* creator = find_creator(creator_name);
  if (creator == nullptr) return nullptr;
  if (name == nullptr) return creator->create(nullptr, nullptr);
  for (const CRegistered& registered : m_streams) {
    if (same_name(registered.stream->get_name(), name)) {
      if (same_name(registered.stream->get_creator_name(), creator_name)) return registered.stream;
      return creator->create(nullptr, nullptr);
    }
  }
  try {
    // Room is made before the stream, so a finished stream cannot be lost because the list fails
    // to grow.
    m_streams.reserve(m_streams.size() + 1);
  } catch (const std::bad_alloc&) {
    return creator->create(nullptr, nullptr);
  }
  CKxcManagerOwned* owned = nullptr;
  IKxcOutStream* stream = make_stream(creator, name, &owned);
  if (stream == nullptr) return nullptr;
  if (owned != nullptr) owned->m_manager_owned.store(true, std::memory_order_release);
  m_streams.push_back({stream, owned});
  return stream;
}

// An unknown name is no error: err says KXC_OK and the null stream comes back. Only a null name
// sets an error.
IKxcOutStream* CKxcLogManager::find_out_stream(const char* name, int* err) noexcept {
  IKxcOutStream* null_stream = CKxcNullStandardOutStream::instance();
  if (name == nullptr) {
    kxc_set_result(err, KXC_E_INVALID_ARG);
    return null_stream;
  }
  CKxcLock hold(m_lock);
  kxc_set_result(err, KXC_OK);
  for (const CRegistered& registered : m_streams) {
    if (same_name(registered.stream->get_name(), name)) return registered.stream;
  }
  return null_stream;
}

int CKxcLogManager::add_out_stream_creator(IKxcOutStreamCreator* creator) noexcept {
  // Every look-up asks each creator its name: a null one would end it.
  if (creator == nullptr) return KXC_E_INVALID_ARG;
  CKxcLock hold(m_lock);
  try {
    // Look-ups take the first match, so a creator with the name of an earlier one, built-in ones
    // included, is not reached. The manager keeps the bare pointer and does not release it, so the
    // creator must outlive its use here.
    m_creators.push_back(creator);
  } catch (const std::bad_alloc&) {
    return KXC_E_OUT_OF_MEMORY;
  }
  return KXC_OK;
}

// Starts at index 1 because "All" is a member object of the manager: it is emptied but stays in
// the list and is not retired.
void CKxcLogManager::take_back_sessions() noexcept {
  m_all.clear();
  for (std::size_t i = 1; i < m_sessions.size(); ++i) {
    // Waits for a thread printing through it, which then sees no stream.
    m_sessions[i]->clear();
    retire(m_sessions[i]);
  }
  // A manager that could not be made holds not even "All".
  if (m_sessions.size() > 1) m_sessions.erase(m_sessions.begin() + 1, m_sessions.end());
}

// Must follow take_back_sessions. Streams are released at once while sessions are kept, so a
// stream pointer should not be used across a reset, though a session pointer may be.
void CKxcLogManager::end_streams() noexcept {
  // No session holds a stream any more, so no line is on its way into one.
  for (const CRegistered& registered : m_streams) {
    if (registered.owned != nullptr) {
      registered.owned->m_manager_owned.store(false, std::memory_order_release);
    }
    registered.stream->release();
  }
  m_streams.clear();
}

void CKxcLogManager::reset() noexcept {
  CKxcLock hold(m_lock);
  // Raised before the sessions are emptied: a holder that notices asks for its session again and
  // waits at m_lock until the reset is done.
  g_generation.fetch_add(1, std::memory_order_acq_rel);
  take_back_sessions();
  end_streams();
}

namespace {

constinit CKxcCriticalSection g_manager_lock;
std::atomic<CKxcLogManager*> g_manager{nullptr};
bool g_manager_ended = false;  // under g_manager_lock
// Static storage needs no heap memory, and the destructor runs only where it is called by name.
alignas(CKxcLogManager) unsigned char g_manager_storage[sizeof(CKxcLogManager)];

// Ends the manager when the library unloads.
struct CManagerEnd {
  constexpr CManagerEnd() noexcept = default;
  ~CManagerEnd() { kxc_end_log_manager(); }
};
constinit CManagerEnd g_manager_end;

}  // namespace

// The ended flag keeps a late caller from building a second manager. The exchange leaves null
// behind, so a repeated call does not destroy the manager twice. Holders see the new generation,
// get no manager and fall back to the null session.
void kxc_end_log_manager() noexcept {
  CKxcLock hold(g_manager_lock);
  g_manager_ended = true;
  g_generation.fetch_add(1, std::memory_order_acq_rel);
  CKxcLogManager* manager = g_manager.exchange(nullptr, std::memory_order_acq_rel);
  if (manager != nullptr) manager->~CKxcLogManager();
}

unsigned kxc_log_generation() noexcept { return g_generation.load(std::memory_order_acquire); }

// Takes the lock only while there is no manager yet, and looks again under it because another
// thread may have made one meanwhile.
IKxcLogManager* kxc_get_log_manager(int* err) noexcept {
  CKxcLogManager* manager = g_manager.load(std::memory_order_acquire);
  if (manager == nullptr) {
    CKxcLock hold(g_manager_lock);
    manager = g_manager.load(std::memory_order_relaxed);
    if (manager == nullptr) {
      if (g_manager_ended) {
        kxc_set_result(err, KXC_E_FAIL);
        return nullptr;
      }
      manager = ::new (static_cast<void*>(g_manager_storage)) CKxcLogManager();
      if (!manager->is_ready()) {
        // g_manager is still null, so the next call can try again in the same storage.
        manager->~CKxcLogManager();
        kxc_set_result(err, KXC_E_OUT_OF_MEMORY);
        return nullptr;
      }
      // The manager is not published yet, so this must work through the pointer it is given;
      // asking for the manager from inside would come back to this branch.
      kxc_apply_library_log_settings(manager);
      // Pairs with the acquire load at the top: a thread that sees the pointer without the lock
      // also sees the finished manager and its settings.
      g_manager.store(manager, std::memory_order_release);
    }
  }
  kxc_set_result(err, KXC_OK);
  return manager;
}
