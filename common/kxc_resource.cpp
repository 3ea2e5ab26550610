/*
 * Owns one heap block; reset frees the old block before allocating, so its contents are lost.
 */
#include "kxc_resource.h"

#include "kxc_alloc.h"

CKxcHeapBuffer::CKxcHeapBuffer(std::size_t size) noexcept { reset(size); }

CKxcHeapBuffer::~CKxcHeapBuffer() { kxc_free(m_block); }

void* CKxcHeapBuffer::reset(std::size_t size) noexcept {
  kxc_free(m_block);
  m_block = size == 0 ? nullptr : kxc_alloc(size);
  return m_block;
}
