// The scalar values: INTEGER, the unsigned family (Gauge32/Unsigned32,
// Counter32, TimeTicks), Counter64, NULL and the exception values of SNMPv2.
// Made by kxc_create_asn_value or clone, never on the stack.
#pragma once
#include <cstdint>

#include "kxc_asn_value.h"

class CKxcAsnInteger : public CKxcAsnValue {
 public:
  CKxcAsnInteger() noexcept = default;

  int accept(IKxcAsnVisitor* visitor) noexcept override;
  IKxcAsnValue* clone(int* err) const noexcept override;
  int copy_from(const IKxcAsnValue* other) noexcept override;
  void clear() noexcept override;
  int get_type() const noexcept override;
  bool equals(const IKxcAsnValue* other) const noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;
  std::int32_t get_int32(int* err) const noexcept override;
  int format_to(IKxcStringBuffer<char>* out) const noexcept override;
  int set_int32(std::int32_t value) noexcept override;
  // Decimal as strtol reads it on a 32-bit platform: never an error.
  int parse(const char* text) noexcept override;
  int get_length() const noexcept override;
  int get_index_length(bool implied) const noexcept override;
  // One sub-identifier, the number's 32 bits read as unsigned.
  int append_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept override;
  int write_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept override;
  int read_index_from(const IKxcAsnObjectID* oid, bool implied, unsigned count) noexcept override;

 protected:
  ~CKxcAsnInteger() override = default;

 private:
  std::int32_t m_value = 0;
};

// Gauge32 / Unsigned32, and the base of Counter32 and TimeTicks, which
// differ only in tag, visit and id.
class CKxcAsnUnsignedInteger : public CKxcAsnValue {
 public:
  CKxcAsnUnsignedInteger() noexcept = default;

  int accept(IKxcAsnVisitor* visitor) noexcept override;
  IKxcAsnValue* clone(int* err) const noexcept override;
  int copy_from(const IKxcAsnValue* other) noexcept override;
  void clear() noexcept override;
  int get_type() const noexcept override;
  bool equals(const IKxcAsnValue* other) const noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;
  std::uint32_t get_uint32(int* err) const noexcept override;
  int format_to(IKxcStringBuffer<char>* out) const noexcept override;
  int set_uint32(std::uint32_t value) noexcept override;
  // Decimal as strtoul reads it on a 32-bit platform: a minus sign gives the
  // two's complement, a number beyond 4294967295 gives 4294967295.
  int parse(const char* text) noexcept override;
  int get_length() const noexcept override;
  int get_index_length(bool implied) const noexcept override;
  int append_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept override;
  int write_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept override;
  int read_index_from(const IKxcAsnObjectID* oid, bool implied, unsigned count) noexcept override;

 protected:
  ~CKxcAsnUnsignedInteger() override = default;

 private:
  std::uint32_t m_value = 0;
};

class CKxcAsnCounter : public CKxcAsnUnsignedInteger {
 public:
  CKxcAsnCounter() noexcept = default;

  int accept(IKxcAsnVisitor* visitor) noexcept override;
  IKxcAsnValue* clone(int* err) const noexcept override;
  int get_type() const noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;

 protected:
  ~CKxcAsnCounter() override = default;
};

// Hundredths of a second; the text form is the plain number.
class CKxcAsnTimeTicks : public CKxcAsnUnsignedInteger {
 public:
  CKxcAsnTimeTicks() noexcept = default;

  int accept(IKxcAsnVisitor* visitor) noexcept override;
  IKxcAsnValue* clone(int* err) const noexcept override;
  int get_type() const noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;

 protected:
  ~CKxcAsnTimeTicks() override = default;
};

class CKxcAsnCounter64 : public CKxcAsnValue {
 public:
  CKxcAsnCounter64() noexcept = default;

  int accept(IKxcAsnVisitor* visitor) noexcept override;
  IKxcAsnValue* clone(int* err) const noexcept override;
  int copy_from(const IKxcAsnValue* other) noexcept override;
  void clear() noexcept override;
  int get_type() const noexcept override;
  bool equals(const IKxcAsnValue* other) const noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;
  // The low word; setting it clears the high word.
  std::uint32_t get_uint32(int* err) const noexcept override;
  std::uint32_t get_high32(int* err) const noexcept override;
  std::uint32_t get_low32(int* err) const noexcept override;
  int format_to(IKxcStringBuffer<char>* out) const noexcept override;
  int set_uint32(std::uint32_t value) noexcept override;
  // Digits only, wrapping modulo 2^64; any other character stops with
  // KXC_E_INVALID_ARG and keeps what was read before it.
  int parse(const char* text) noexcept override;
  int set_high32(std::uint32_t value) noexcept override;
  int set_low32(std::uint32_t value) noexcept override;
  int get_length() const noexcept override;
  int get_index_length(bool implied) const noexcept override;

 protected:
  ~CKxcAsnCounter64() override = default;

 private:
  std::uint32_t m_high = 0;
  std::uint32_t m_low = 0;
};

class CKxcAsnNull : public CKxcAsnValue {
 public:
  CKxcAsnNull() noexcept = default;

  int accept(IKxcAsnVisitor* visitor) noexcept override;
  IKxcAsnValue* clone(int* err) const noexcept override;
  int copy_from(const IKxcAsnValue* other) noexcept override;
  void clear() noexcept override;
  int get_type() const noexcept override;
  bool equals(const IKxcAsnValue* other) const noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;

 protected:
  ~CKxcAsnNull() override = default;
};

// noSuchObject, noSuchInstance or endOfMibView: the tag is the content.
class CKxcAsnExceptionValue : public CKxcAsnValue {
 public:
  explicit CKxcAsnExceptionValue(int tag) noexcept : m_tag(tag) {}

  int accept(IKxcAsnVisitor* visitor) noexcept override;
  IKxcAsnValue* clone(int* err) const noexcept override;
  int copy_from(const IKxcAsnValue* other) noexcept override;
  void clear() noexcept override;
  int get_type() const noexcept override;
  bool equals(const IKxcAsnValue* other) const noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;

 protected:
  ~CKxcAsnExceptionValue() override = default;

 private:
  int m_tag;
};
