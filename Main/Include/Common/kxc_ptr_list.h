// Ordered lists of pointers walked with position objects. Whether a list owns
// its elements is its duplicator's choice.
#pragma once
#include "kxc_alloc.h"
#include "kxc_duplicator.h"
#include "kxc_result.h"

// A place in a list: on an element, or at the end.
class IKxcListPosition {
 public:
  virtual void release() noexcept = 0;

 protected:
  virtual ~IKxcListPosition() = default;
};

template <class T>
class IKxcPtrList {
 public:
  using IPosition = IKxcListPosition;

  // Null: KXC_E_INVALID_ARG. The list stores what the duplicator gives.
  virtual int add_head(T* element) noexcept = 0;
  virtual int add_tail(T* element) noexcept = 0;
  virtual void remove_head() noexcept = 0;
  virtual void remove_tail() noexcept = 0;
  virtual void remove_all() noexcept = 0;
  virtual unsigned get_count() const noexcept = 0;
  // A new position on the first element, owned by the caller.
  virtual IPosition* create_position(int* err = nullptr) noexcept = 0;
  // Puts the position on this list's first element; it belongs to this list from then on.
  virtual void get_head_position(IPosition* position) noexcept = 0;
  virtual void release_position(IPosition* position) noexcept = 0;
  // Lent; null at the end and for a position of another list.
  virtual T* get_at(IPosition* position) const noexcept = 0;
  virtual void move_next(IPosition* position) noexcept = 0;
  // Moves the position to the next element and hands the one it stood on
  // back to the caller, who must have taken it with get_at.
  virtual void remove_at(IPosition* position) noexcept = 0;
  virtual IKxcDuplicator<T>* get_duplicator() noexcept = 0;
  virtual void release() noexcept = 0;

 protected:
  ~IKxcPtrList() = default;
};

// The element chain of every pointer list, whatever its element type. It
// keeps track of the positions standing on it, so that removing a node moves
// them on and a position of another list or of a released one is ignored.
class CKxcPtrChain {
 public:
  class CPosition;

  CKxcPtrChain() noexcept;
  ~CKxcPtrChain();
  CKxcPtrChain(const CKxcPtrChain&) = delete;
  CKxcPtrChain& operator=(const CKxcPtrChain&) = delete;

  int link_head(void* element) noexcept;
  int link_tail(void* element) noexcept;
  // The element unlinked, or null when the chain is empty.
  void* unlink_head() noexcept;
  void* unlink_tail() noexcept;
  unsigned count() const noexcept { return m_count; }

  IKxcListPosition* create_position(int* err) noexcept;
  void put_on_head(IKxcListPosition* position) noexcept;
  void* element_at(IKxcListPosition* position) const noexcept;
  void move_next(IKxcListPosition* position) noexcept;
  void* unlink_at(IKxcListPosition* position) noexcept;

 private:
  struct Node {
    Node* prev;
    Node* next;
    void* element;
  };
  friend class CPosition;

  int link_before(Node* next, void* element) noexcept;
  void* unlink(Node* node) noexcept;
  CPosition* own(IKxcListPosition* position) const noexcept;
  void attach(CPosition* position) noexcept;
  void detach(CPosition* position) noexcept;

  Node m_sentinel;
  unsigned m_count = 0;
  CPosition* m_positions = nullptr;
};

template <class T, class D>
class CKxcPtrList : public virtual IKxcPtrList<T> {
 public:
  using IPosition = IKxcListPosition;
  using CPosition = CKxcPtrChain::CPosition;

  CKxcPtrList() noexcept = default;

  int add_head(T* element) noexcept override { return add(element, true); }
  int add_tail(T* element) noexcept override { return add(element, false); }
  void remove_head() noexcept override { end(m_elements.unlink_head()); }
  void remove_tail() noexcept override { end(m_elements.unlink_tail()); }
  void remove_all() noexcept override {
    while (m_elements.count() != 0) remove_head();
  }
  unsigned get_count() const noexcept override { return m_elements.count(); }
  IPosition* create_position(int* err) noexcept override { return m_elements.create_position(err); }
  void get_head_position(IPosition* position) noexcept override {
    m_elements.put_on_head(position);
  }
  void release_position(IPosition* position) noexcept override {
    if (position != nullptr) position->release();
  }
  T* get_at(IPosition* position) const noexcept override {
    return static_cast<T*>(m_elements.element_at(position));
  }
  void move_next(IPosition* position) noexcept override { m_elements.move_next(position); }
  void remove_at(IPosition* position) noexcept override { m_elements.unlink_at(position); }
  IKxcDuplicator<T>* get_duplicator() noexcept override { return &m_duplicator; }
  void release() noexcept override { delete this; }

 protected:
  virtual ~CKxcPtrList() { remove_all(); }

 private:
  int add(T* element, bool at_head) noexcept {
    if (element == nullptr) return KXC_E_INVALID_ARG;
    T* stored = m_duplicator.duplicate(element);
    if (stored == nullptr) return KXC_E_OUT_OF_MEMORY;
    int rc = at_head ? m_elements.link_head(stored) : m_elements.link_tail(stored);
    // A copy the duplicator made goes again; an adopted element stays the caller's.
    if (rc != KXC_OK && stored != element) m_duplicator.destroy(stored);
    return rc;
  }
  void end(void* element) noexcept {
    if (element != nullptr) m_duplicator.destroy(static_cast<T*>(element));
  }

  CKxcPtrChain m_elements;
  D m_duplicator;
};

// A new empty list owned by the caller; null and KXC_E_OUT_OF_MEMORY in err
// when it cannot be made.
template <class T, class D>
[[nodiscard]] IKxcPtrList<T>* kxc_create_ptr_list(int* err = nullptr) noexcept {
  return kxc_create<CKxcPtrList<T, D>>(err);
}

// Owning lists of packets and of PDUs, defined beside those classes.
class IKxsSnmpPacket;
class IKxsPdu;
[[nodiscard]] IKxcPtrList<IKxsSnmpPacket>* kxc_create_packet_list(int* err = nullptr) noexcept;
[[nodiscard]] IKxcPtrList<IKxsPdu>* kxc_create_pdu_list(int* err = nullptr) noexcept;
