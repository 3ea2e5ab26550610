// The narrow string that library objects embed for names and texts. It has
// no status: when memory runs out, assign leaves it empty and append clears it.
#pragma once

class CKxcString {
 public:
  static constexpr unsigned npos = 0xFFFFFFFF;
  // Texts shorter than this live in the string itself, as most identifiers
  // do: they cost no block of their own.
  static constexpr unsigned kInline = 32;

  CKxcString() noexcept = default;
  // A null text gives the empty string.
  explicit CKxcString(const char* text) noexcept;
  CKxcString(const CKxcString& other) noexcept;
  ~CKxcString();

  CKxcString& operator=(const CKxcString& other) noexcept;
  // Nothing when text is this string's own text; a null text empties it.
  CKxcString& operator=(const char* text) noexcept;
  CKxcString& operator+=(const char* text) noexcept;
  CKxcString& operator+=(char c) noexcept;

  void clear() noexcept;
  // The text may lie inside this string's own block.
  void assign(const char* text, unsigned count) noexcept;
  void assign(const CKxcString& other) noexcept;
  void append(const char* text, unsigned count) noexcept;
  // Count npos removes everything from start on.
  void erase(unsigned start, unsigned count) noexcept;
  // Exchanges the contents without allocating, so a text built aside can
  // replace this one only once it is complete.
  void swap(CKxcString& other) noexcept;

  unsigned get_length() const noexcept { return m_length; }
  // Bytes the text may fill without allocating, terminator included.
  unsigned get_capacity() const noexcept { return m_capacity; }
  bool is_empty() const noexcept { return m_length == 0; }
  // Never null.
  const char* get_text() const noexcept { return m_data; }

  // -1, 0 or 1, comparing unsigned bytes; a null text counts as empty.
  int compare(const char* text) const noexcept;
  // The first c at or after start, read as text of the system code page (the
  // second byte of a double-byte character does not match); npos when there
  // is none, when start is not below the length or when c is 0.
  unsigned find(char c, unsigned start = 0) const noexcept;

  friend bool operator==(const CKxcString& a, const CKxcString& b) noexcept;

 private:
  static const char s_empty[1];

  bool owns_block() const noexcept { return m_data != m_inline; }
  // Takes other's text, leaving it empty; this string holds no block.
  void take(CKxcString& other) noexcept;

  unsigned m_length = 0;
  unsigned m_capacity = kInline;
  char* m_data = m_inline;
  char m_inline[kInline] = {};
};

static_assert(sizeof(unsigned) == 4);
