/*
 * Keeps untyped element pointers in a circular doubly linked list closed by a sentinel node, so
 * linking and unlinking need no special case at the ends. Positions given to callers are chained
 * on the list they belong to, which lets a removal move them off the dying node and lets the
 * list's destructor cut them loose. The list owns its nodes; elements are handed back to the
 * caller on removal, and positions are released by their holders.
 */
#include "kxc_ptr_list.h"

// Positions are made only here, so every IKxcListPosition is a CPosition.
class CKxcPtrChain::CPosition : public IKxcListPosition {
 public:
  void release() noexcept override { delete this; }

 private:
  friend class CKxcPtrChain;
  ~CPosition() override {
    // Leaves the list's chain first, or a later removal would walk through a deleted position.
    if (m_list != nullptr) m_list->detach(this);
  }

  CKxcPtrChain* m_list = nullptr;  // null once that list is gone
  Node* m_node = nullptr;          // the list's sentinel at the end
  CPosition* m_prev = nullptr;     // the other positions on the same list
  CPosition* m_next = nullptr;
};

// An empty list is the sentinel pointing at itself. Its null element is what element_at returns at
// the end.
CKxcPtrChain::CKxcPtrChain() noexcept : m_sentinel{&m_sentinel, &m_sentinel, nullptr} {}

CKxcPtrChain::~CKxcPtrChain() {
  // The list has ended its elements by now; only nodes can be left.
  while (m_count != 0) unlink(m_sentinel.next);
  // Positions may outlive the list. With m_list null, their later release touches no list and
  // own() refuses them.
  while (m_positions != nullptr) {
    CPosition* position = m_positions;
    detach(position);
    position->m_list = nullptr;
    position->m_node = nullptr;
  }
}

int CKxcPtrChain::link_head(void* element) noexcept {
  return link_before(m_sentinel.next, element);
}

int CKxcPtrChain::link_tail(void* element) noexcept { return link_before(&m_sentinel, element); }

// Also serves the empty list, where next and next->prev are both the sentinel. If memory runs out,
// nothing has been changed.
int CKxcPtrChain::link_before(Node* next, void* element) noexcept {
  Node* node = kxc_new<Node>(Node{next->prev, next, element});
  if (node == nullptr) return KXC_E_OUT_OF_MEMORY;
  // This must come before next->prev is overwritten, since it reaches the old neighbour through
  // it.
  next->prev->next = node;
  next->prev = node;
  ++m_count;
  return KXC_OK;
}

void* CKxcPtrChain::unlink_head() noexcept {
  // Without the count check an empty list would unlink and delete its own sentinel.
  return m_count == 0 ? nullptr : unlink(m_sentinel.next);
}

void* CKxcPtrChain::unlink_tail() noexcept {
  return m_count == 0 ? nullptr : unlink(m_sentinel.prev);
}

// The node must not be the sentinel. In a list A, B, C, removing B moves a position on B to C, and
// removing C then moves it to the sentinel.
void* CKxcPtrChain::unlink(Node* node) noexcept {
  // Positions on the node move on, as remove_at moves its own.
  for (CPosition* p = m_positions; p != nullptr; p = p->m_next) {
    if (p->m_node == node) p->m_node = node->next;
  }
  node->prev->next = node->next;
  node->next->prev = node->prev;
  --m_count;
  void* element = node->element;
  delete node;
  return element;
}

// Gives null for a null position, one of another list or one whose list is gone, so callers treat
// these alike.
CKxcPtrChain::CPosition* CKxcPtrChain::own(IKxcListPosition* position) const noexcept {
  auto* p = static_cast<CPosition*>(position);
  return p != nullptr && p->m_list == this ? p : nullptr;
}

// Does not leave a former list; put_on_head detaches the position there first.
void CKxcPtrChain::attach(CPosition* position) noexcept {
  position->m_list = this;
  position->m_prev = nullptr;
  position->m_next = m_positions;
  if (m_positions != nullptr) m_positions->m_prev = position;
  m_positions = position;
}

// The position must be on this list: without a predecessor it is taken for the head of the chain.
// m_list is left for the caller to change.
void CKxcPtrChain::detach(CPosition* position) noexcept {
  if (position->m_prev != nullptr) {
    position->m_prev->m_next = position->m_next;
  } else {
    m_positions = position->m_next;
  }
  if (position->m_next != nullptr) position->m_next->m_prev = position->m_prev;
  position->m_prev = nullptr;
  position->m_next = nullptr;
}

IKxcListPosition* CKxcPtrChain::create_position(int* err) noexcept {
  CPosition* position = kxc_new<CPosition>();
  if (position == nullptr) {
    kxc_set_result(err, KXC_E_OUT_OF_MEMORY);
    return nullptr;
  }
  attach(position);
  position->m_node = m_sentinel.next;
  kxc_set_result(err, KXC_OK);
  return position;
}

// Also moves a position over from another list, or revives one whose list is gone.
void CKxcPtrChain::put_on_head(IKxcListPosition* position) noexcept {
  if (position == nullptr) return;
  auto* p = static_cast<CPosition*>(position);
  if (p->m_list != this) {
    if (p->m_list != nullptr) p->m_list->detach(p);
    attach(p);
  }
  p->m_node = m_sentinel.next;
}

void* CKxcPtrChain::element_at(IKxcListPosition* position) const noexcept {
  CPosition* p = own(position);
  return p == nullptr ? nullptr : p->m_node->element;
}

void CKxcPtrChain::move_next(IKxcListPosition* position) noexcept {
  CPosition* p = own(position);
  // Stopping at the sentinel keeps a walk from wrapping round to the head.
  if (p != nullptr && p->m_node != &m_sentinel) p->m_node = p->m_node->next;
}

void* CKxcPtrChain::unlink_at(IKxcListPosition* position) noexcept {
  CPosition* p = own(position);
  if (p == nullptr || p->m_node == &m_sentinel) return nullptr;
  // The position then stands on the following element, so a loop that removes elements must not
  // call move_next after a removal.
  return unlink(p->m_node);
}
