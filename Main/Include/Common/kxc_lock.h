// Critical sections and the scoped lock through which every lock of the
// library is taken. The thread holding a section may enter it again.
#pragma once
#include "platform/critical_section.h"

class CKxcCriticalSection {
 public:
  // Constant-initialised: the library's process-wide sections are global
  // objects, usable before any other global object is built.
  constexpr CKxcCriticalSection() noexcept = default;
  CKxcCriticalSection(const CKxcCriticalSection&) = delete;
  CKxcCriticalSection& operator=(const CKxcCriticalSection&) = delete;

 private:
  friend class CKxcLock;
  platform::CriticalSection m_section;
};

// Enters the section for the lifetime of the lock, so that every way out of a
// block leaves it.
class CKxcLock {
 public:
  explicit CKxcLock(CKxcCriticalSection& section) noexcept : m_section(section) {
    m_section.m_section.enter();
  }
  ~CKxcLock() { m_section.m_section.leave(); }
  CKxcLock(const CKxcLock&) = delete;
  CKxcLock& operator=(const CKxcLock&) = delete;

 private:
  CKxcCriticalSection& m_section;
};
