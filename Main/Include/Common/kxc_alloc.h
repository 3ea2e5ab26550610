// Every allocation of the library goes through kxc_alloc: it never throws, a
// failure is a null result (reported as KXC_E_OUT_OF_MEMORY), and tests can
// make the n-th allocation fail.
#pragma once
#include <cstddef>
#include <new>
#include <utility>

#include "kxc_result.h"

// A block of `size` bytes, or null. Free it with kxc_free; an object made by
// kxc_new ends with delete (its release operation does that).
[[nodiscard]] void* kxc_alloc(std::size_t size) noexcept;
void kxc_free(void* block) noexcept;

// For owners that know a block's size when they free it: small blocks a
// thread frees are kept for its next ones of about that size, sparing the
// heap. A block of kxc_alloc_sized(size) goes back by kxc_free_sized with the
// same size; any thread may free it.
[[nodiscard]] void* kxc_alloc_sized(std::size_t size) noexcept;
void kxc_free_sized(void* block, std::size_t size) noexcept;

// A base for small objects made and ended in numbers: kxc_new takes their
// blocks through its operator new.
struct CKxcSizedBlocks {
  static void* operator new(std::size_t size) noexcept { return kxc_alloc_sized(size); }
  static void operator delete(void* block, std::size_t size) noexcept {
    kxc_free_sized(block, size);
  }
};

// A new T, or null when memory runs out. T's construction must not throw.
template <class T, class... Args>
[[nodiscard]] T* kxc_new(Args&&... args) noexcept {
  // Not is_nothrow_constructible: library classes may hide their destructor.
  static_assert(noexcept(::new (static_cast<void*>(nullptr)) T(std::declval<Args>()...)),
                "library objects are built without throwing");
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  if constexpr (requires { T::operator new(sizeof(T)); }) {
    // A class that allocates for itself, through kxc_alloc; null when it cannot.
    return new T(std::forward<Args>(args)...);
  } else {
    void* block = kxc_alloc(sizeof(T));
    return block == nullptr ? nullptr : ::new (block) T(std::forward<Args>(args)...);
  }
}

// kxc_new for factories: KXC_OK or KXC_E_OUT_OF_MEMORY goes to the optional err.
template <class T, class... Args>
[[nodiscard]] T* kxc_create(int* err, Args&&... args) noexcept {
  T* object = kxc_new<T>(std::forward<Args>(args)...);
  kxc_set_result(err, object == nullptr ? KXC_E_OUT_OF_MEMORY : KXC_OK);
  return object;
}

// The allocator of the standard containers inside library objects. It throws
// std::bad_alloc as containers require, so every call that may grow such a
// container sits in a try block that turns it into KXC_E_OUT_OF_MEMORY.
template <class T>
struct CKxcAllocator {
  using value_type = T;
  CKxcAllocator() noexcept = default;
  template <class U>
  CKxcAllocator(const CKxcAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* block = kxc_alloc_sized(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, std::size_t n) noexcept { kxc_free_sized(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const CKxcAllocator<U>&) const noexcept {
    return true;
  }
};

// Test hook: the nth call of kxc_alloc from now on fails, once (1 is the next
// call); 0 disarms. Process-wide and thread-safe: any thread's call counts.
void kxc_fail_allocation(unsigned nth) noexcept;

// For blocks that another allocator must make (new[], the C heap): false
// when the test hook fails this allocation, which counts as a kxc_alloc call.
bool kxc_allocation_allowed() noexcept;

// True while an armed failure has not happened yet.
bool kxc_allocation_failure_pending() noexcept;
