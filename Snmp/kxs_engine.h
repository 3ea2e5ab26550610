// The SNMP engine (net-snmp) for one version 3 operation. The engine keeps
// its whole state (sessions, users, keys, engine ids, agents' boots and time,
// its default store) in process-wide globals, so every operation holds one
// lock of the process from the engine's start to its shutdown: operations of
// different threads run one after another, and nothing of one is left to the
// next. The engine is started reading and writing no file: no configuration,
// no persistent state, no MIB, no host files.
#pragma once
#include "kxc_lock.h"

// The lock of the whole engine.
CKxcCriticalSection& kxs_engine_lock() noexcept;

class CKxsEngineBracket {
 public:
  // Takes the process-wide lock and starts the engine, unless the random
  // source fails (status() tells).
  CKxsEngineBracket() noexcept;
  // Shuts the engine down (which closes every session still open and its
  // socket) and leaves the lock, on every way out of the operation.
  ~CKxsEngineBracket();
  CKxsEngineBracket(const CKxsEngineBracket&) = delete;
  CKxsEngineBracket& operator=(const CKxsEngineBracket&) = delete;

  // KXC_OK while the engine runs. KXC_E_SECURITY when the random source
  // fails: the engine's salts and initialisation vectors would come from it,
  // so nothing is sent. KXC_E_OUT_OF_MEMORY.
  int status() const noexcept { return m_status; }

 private:
  CKxcLock m_lock;  // first: held while everything else is made and ended
  int m_status;
  bool m_started = false;
};

// Whether the process's random source gives bytes (OpenSSL's, the one the
// engine draws its salts from); logged when it does not.
bool kxs_random_source_works() noexcept;
