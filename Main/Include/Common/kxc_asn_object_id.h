// The OBJECT IDENTIFIER value, held as its dotted decimal text ("1.3.6.1")
// with a cached count of its sub-identifiers. Besides the value interface it
// compares, extends and takes itself apart into a table's column prefix and
// index values.
#pragma once
#include <cstdint>

#include "kxc_asn_value.h"
#include "kxc_string.h"

// Results of compare_text and compare.
enum EKxcOidOrder : int {
  KXC_OID_EQUAL = 0,
  KXC_OID_PREFIX_OF_OTHER = 1,  // this is a proper prefix of the argument
  KXC_OID_HAS_PREFIX = 2,       // the argument is a proper prefix of this
  KXC_OID_BEFORE = 3,
  KXC_OID_AFTER = 4,
};

// Released through IKxcAsnValue::release. Operations named take remove what
// they hand out; the read operations leave the identifier as it is.
class IKxcAsnObjectID : public virtual IKxcAsnValue {
 public:
  IKxcAsnObjectID* clone(int* err = nullptr) const noexcept override = 0;
  // Character order ("." before every digit), not numeric: 1.3.6.1.10
  // sorts before 1.3.6.1.9. -1 with KXC_E_INVALID_ARG for a null argument.
  virtual int compare_text(const char* text, int* err = nullptr) const noexcept = 0;
  virtual int compare(const IKxcAsnObjectID* other, int* err = nullptr) const noexcept = 0;
  // KXC_E_INVALID_ARG, changing nothing, unless prefix equals this
  // identifier or is a proper prefix of it.
  virtual int remove_prefix_text(const char* prefix) noexcept = 0;
  virtual int remove_prefix(const IKxcAsnObjectID* prefix) noexcept = 0;
  // The appends give KXC_E_OUT_OF_MEMORY, changing nothing, when the text cannot grow.
  // append_text adds the text unchecked.
  virtual int append_text(const char* text) noexcept = 0;
  virtual int append_sub_id(std::uint32_t value) noexcept = 0;
  virtual int append_oid(const IKxcAsnObjectID* other) noexcept = 0;
  // The index form of a value of tag parsed from text.
  virtual int append_index_text(const char* text, int tag, bool implied) noexcept = 0;
  virtual int append_index(const IKxcAsnValue* value, bool implied) noexcept = 0;
  // The first n sub-identifiers, as a new identifier or into target.
  virtual IKxcAsnObjectID* take_prefix(unsigned n, int* err = nullptr) noexcept = 0;
  virtual int take_prefix_into(IKxcAsnObjectID* target, unsigned n) noexcept = 0;
  virtual std::uint32_t take_first_sub_id(int* err = nullptr) noexcept = 0;
  virtual IKxcStringBuffer<char>* take_prefix_text(unsigned n, int* err = nullptr) noexcept = 0;
  virtual int take_prefix_text_into(IKxcStringBuffer<char>* out, unsigned n) noexcept = 0;
  // Reads a leading index value and removes the sub-identifiers it took;
  // on failure the identifier is unchanged.
  virtual IKxcAsnValue* take_index_value(int tag, int* err, bool implied,
                                         unsigned count) noexcept = 0;
  virtual int take_index_into(IKxcAsnValue* value, bool implied, unsigned count) noexcept = 0;
  // Sub-identifiers start to start + count - 1; count KXC_ASN_ALL: to the end.
  virtual int remove_range(unsigned start, unsigned count) noexcept = 0;
  virtual IKxcAsnValue* read_index_value(int tag, int* err, bool implied) noexcept = 0;
  virtual int read_index_into(IKxcAsnValue* value, bool implied) noexcept = 0;
  // This identifier becomes exactly the value's index form.
  virtual int set_index(IKxcAsnValue* value, bool implied) noexcept = 0;

 protected:
  ~IKxcAsnObjectID() = default;
};

class CKxcAsnObjectID : public IKxcAsnObjectID, public CKxcAsnValue {
 public:
  CKxcAsnObjectID() noexcept = default;

  // IKxcAsnValue
  int accept(IKxcAsnVisitor* visitor) noexcept override;
  CKxcAsnObjectID* clone(int* err) const noexcept override;
  int copy_from(const IKxcAsnValue* other) noexcept override;
  void clear() noexcept override;
  int get_type() const noexcept override;
  // The same text character by character: "1.3.6" differs from "1.3.06".
  bool equals(const IKxcAsnValue* other) const noexcept override;
  IKxcAsnObjectID* get_object_id() noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;
  // Well formed: empty, or sub-identifiers of 0 to 4294967295 in decimal
  // without sign or leading zero, joined by single dots.
  bool is_valid() const noexcept override;
  // The first sub-identifier; 0 for the empty identifier.
  std::uint32_t get_uint32(int* err) const noexcept override;
  int format_to(IKxcStringBuffer<char>* out) const noexcept override;
  // The text's characters, never null.
  const unsigned char* get_octets(int* length, int* err) const noexcept override;
  int set_uint32(std::uint32_t value) noexcept override;
  // Stores the text unexamined (null empties); KXC_E_OUT_OF_MEMORY keeps the old one.
  int parse(const char* text) noexcept override;
  int set_octets(const unsigned char* bytes, int count) noexcept override;
  int get_length() const noexcept override;
  int get_index_length(bool implied) const noexcept override;
  // KXC_E_EMPTY for the empty identifier, KXC_E_OUT_OF_RANGE past the end.
  std::uint32_t get_at(unsigned index, int* err) const noexcept override;
  int append_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept override;
  int write_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept override;
  int read_index_from(const IKxcAsnObjectID* oid, bool implied, unsigned count) noexcept override;

  // IKxcAsnObjectID
  int compare_text(const char* text, int* err) const noexcept override;
  int compare(const IKxcAsnObjectID* other, int* err) const noexcept override;
  int remove_prefix_text(const char* prefix) noexcept override;
  int remove_prefix(const IKxcAsnObjectID* prefix) noexcept override;
  int append_text(const char* text) noexcept override;
  int append_sub_id(std::uint32_t value) noexcept override;
  int append_oid(const IKxcAsnObjectID* other) noexcept override;
  int append_index_text(const char* text, int tag, bool implied) noexcept override;
  int append_index(const IKxcAsnValue* value, bool implied) noexcept override;
  IKxcAsnObjectID* take_prefix(unsigned n, int* err) noexcept override;
  int take_prefix_into(IKxcAsnObjectID* target, unsigned n) noexcept override;
  std::uint32_t take_first_sub_id(int* err) noexcept override;
  IKxcStringBuffer<char>* take_prefix_text(unsigned n, int* err) noexcept override;
  int take_prefix_text_into(IKxcStringBuffer<char>* out, unsigned n) noexcept override;
  IKxcAsnValue* take_index_value(int tag, int* err, bool implied, unsigned count) noexcept override;
  int take_index_into(IKxcAsnValue* value, bool implied, unsigned count) noexcept override;
  int remove_range(unsigned start, unsigned count) noexcept override;
  IKxcAsnValue* read_index_value(int tag, int* err, bool implied) noexcept override;
  int read_index_into(IKxcAsnValue* value, bool implied) noexcept override;
  int set_index(IKxcAsnValue* value, bool implied) noexcept override;

  // The dotted text, never null.
  const char* get_text() const noexcept { return m_text.get_text(); }

 protected:
  ~CKxcAsnObjectID() override = default;

 private:
  static constexpr unsigned kNoCursor = 0xFFFFFFFF;
  // No such sub-identifier in the text.
  static constexpr unsigned kNoOffset = 0xFFFFFFFF;

  // Every change of the text goes through these, which keep the count and
  // forget the cursor.
  int replace_text(const char* text, unsigned length, int count) noexcept;
  int append_joined(const char* text, unsigned length, int added) noexcept;
  void text_changed(int count) noexcept;
  // Where sub-identifier index begins; kNoOffset when the text has none.
  unsigned offset_of(unsigned index) const noexcept;
  // Length of the text of the first n sub-identifiers, all of it when it
  // has no more.
  unsigned prefix_length(unsigned n) const noexcept;
  int remove_prefix_of(const char* prefix, unsigned sub_ids) noexcept;

  CKxcString m_text;
  mutable std::int32_t m_count = 0;  // -1: not known
  // The last sub-identifier located, so walks in either direction rescan little.
  mutable unsigned m_cursor_index = kNoCursor;
  mutable unsigned m_cursor_offset = 0;
};

// A new empty identifier.
[[nodiscard]] IKxcAsnObjectID* kxc_create_asn_object_id(int* err = nullptr) noexcept;
// An identifier from well-formed text (null: the empty identifier); a text
// that is not well formed gives KXC_E_INVALID_ARG and null.
[[nodiscard]] IKxcAsnObjectID* kxc_create_asn_object_id_from_text(const char* text,
                                                                  int* err = nullptr) noexcept;
