// Process-wide objects that are never destroyed: code running while the
// library unloads (other global objects' destructors) may still reach them.
#pragma once
#include <new>

template <class T>
class CKxcImmortal {
 public:
  CKxcImmortal() noexcept { ::new (static_cast<void*>(m_storage)) T(); }
  CKxcImmortal(const CKxcImmortal&) = delete;
  CKxcImmortal& operator=(const CKxcImmortal&) = delete;

  T* get() noexcept { return std::launder(reinterpret_cast<T*>(m_storage)); }

 private:
  alignas(T) unsigned char m_storage[sizeof(T)];
};
