// The growable buffer through which texts and byte strings cross the
// library's interfaces. Content may hold zero bytes; a terminator always
// follows it, so that text content reads as a NUL-terminated text.
#pragma once

template <class C = char>
class IKxcStringBuffer {
 public:
  virtual void release() noexcept = 0;
  virtual unsigned get_length() const noexcept = 0;
  // Null while the buffer is empty.
  virtual const C* get_buffer() const noexcept = 0;
  // Count 0 empties the buffer and frees its block.
  virtual int assign(const C* bytes, unsigned count) noexcept = 0;
  // A null text empties the buffer.
  virtual int assign(const C* text) noexcept = 0;
  virtual int append(const C* bytes, unsigned count) noexcept = 0;
  // Null changes nothing.
  virtual int append(const C* text) noexcept = 0;
  virtual int append(const IKxcStringBuffer* other) noexcept = 0;
  // A new buffer with a copy of the content, owned by the caller.
  virtual int clone(IKxcStringBuffer** out) const noexcept = 0;
  // Count 0: true exactly when the buffer is empty.
  virtual bool equals(const C* bytes, unsigned count) const noexcept = 0;
  // False for a null text, also when the buffer is empty.
  virtual bool equals(const C* text) const noexcept = 0;
  virtual bool equals(const IKxcStringBuffer* other) const noexcept = 0;

 protected:
  ~IKxcStringBuffer() = default;
};

template <class C = char>
class CKxcStringBuffer : public IKxcStringBuffer<C> {
 public:
  CKxcStringBuffer() noexcept = default;
  CKxcStringBuffer(const CKxcStringBuffer&) = delete;
  CKxcStringBuffer& operator=(const CKxcStringBuffer&) = delete;

  void release() noexcept override;
  unsigned get_length() const noexcept override;
  const C* get_buffer() const noexcept override;
  int assign(const C* bytes, unsigned count) noexcept override;
  int assign(const C* text) noexcept override;
  int append(const C* bytes, unsigned count) noexcept override;
  int append(const C* text) noexcept override;
  int append(const IKxcStringBuffer<C>* other) noexcept override;
  int clone(IKxcStringBuffer<C>** out) const noexcept override;
  bool equals(const C* bytes, unsigned count) const noexcept override;
  bool equals(const C* text) const noexcept override;
  bool equals(const IKxcStringBuffer<C>* other) const noexcept override;

 protected:
  virtual ~CKxcStringBuffer();

 private:
  unsigned m_length = 0;
  C* m_data = nullptr;  // m_length + 1 elements, the last one 0; null when empty
};

extern template class CKxcStringBuffer<char>;

// A new empty buffer owned by the caller; null and KXC_E_OUT_OF_MEMORY in err
// when it cannot be made.
[[nodiscard]] IKxcStringBuffer<char>* kxc_create_string_buffer(int* err = nullptr) noexcept;
