// Indexed arrays of pointers in the order they were added. Whether a
// collection owns its elements is its duplicator's choice.
#pragma once
#include <new>
#include <vector>

#include "kxc_alloc.h"
#include "kxc_duplicator.h"
#include "kxc_result.h"

template <class T>
class IKxcCollection {
 public:
  virtual void release() noexcept = 0;
  virtual bool is_empty() const noexcept = 0;
  virtual unsigned get_count() const noexcept = 0;
  // Lent; null when the index is not below the count.
  virtual T* get_at(unsigned index) const noexcept = 0;
  virtual T* get_first() const noexcept = 0;
  // Ends the elements from the last to the first.
  virtual void remove_all() noexcept = 0;
  virtual void remove_last() noexcept = 0;
  // Adopts the element itself; null changes nothing.
  virtual void add(T* element) noexcept = 0;

 protected:
  ~IKxcCollection() = default;
};

template <class T, class D>
class CKxcVectorCollection : public virtual IKxcCollection<T> {
 public:
  CKxcVectorCollection() noexcept = default;

  void release() noexcept override { delete this; }
  bool is_empty() const noexcept override { return m_elements.empty(); }
  unsigned get_count() const noexcept override { return static_cast<unsigned>(m_elements.size()); }
  T* get_at(unsigned index) const noexcept override {
    return index < m_elements.size() ? m_elements[index] : nullptr;
  }
  T* get_first() const noexcept override { return get_at(0); }
  void remove_all() noexcept override {
    while (!m_elements.empty()) remove_last();
  }
  void remove_last() noexcept override {
    if (m_elements.empty()) return;
    T* element = m_elements.back();
    m_elements.pop_back();
    m_duplicator.destroy(element);
  }
  void add(T* element) noexcept override {
    if (element == nullptr) return;
    try {
      m_elements.push_back(element);
    } catch (const std::bad_alloc&) {
      // add has no result: the element was handed over, so it is ended
      // rather than left to nobody.
      m_duplicator.destroy(element);
    }
  }

 protected:
  virtual ~CKxcVectorCollection() { remove_all(); }

 private:
  std::vector<T*, CKxcAllocator<T*>> m_elements;
  D m_duplicator;
};

// A new empty collection owned by the caller; null and KXC_E_OUT_OF_MEMORY in
// err when it cannot be made.
template <class T, class D>
[[nodiscard]] IKxcCollection<T>* kxc_create_vector_collection(int* err = nullptr) noexcept {
  return kxc_create<CKxcVectorCollection<T, D>>(err);
}
