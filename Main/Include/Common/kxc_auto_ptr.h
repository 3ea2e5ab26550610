// Owning holders of library objects: they end what they hold through its
// release operation, the only way a library object ends.
#pragma once
#include <cassert>
#include <memory>

// Deleter for std::unique_ptr and the like.
struct CKxcReleaser {
  template <class T>
  void operator()(T* object) const noexcept {
    object->release();
  }
};

// Holds one object (or none) and releases it on every way out of its scope.
template <class T>
class CKxcAutoPtr {
 public:
  CKxcAutoPtr() noexcept = default;
  explicit CKxcAutoPtr(T* object) noexcept : m_pointee(object) {}
  CKxcAutoPtr(CKxcAutoPtr&&) noexcept = default;
  CKxcAutoPtr& operator=(CKxcAutoPtr&&) noexcept = default;

  // Holding nothing is a programming error here.
  T* get() const noexcept {
    T* pointee = m_pointee.get();
    assert(pointee);
    return pointee;
  }
  T* operator->() const noexcept { return get(); }
  T& operator*() const noexcept { return *get(); }

  explicit operator bool() const noexcept { return m_pointee != nullptr; }

  // Releases what is held and takes `object` (null allowed).
  void reset(T* object = nullptr) noexcept { m_pointee.reset(object); }

  // Hands the object to the caller, who then owns it.
  T* detach() noexcept { return m_pointee.release(); }

 private:
  std::unique_ptr<T, CKxcReleaser> m_pointee;
};
