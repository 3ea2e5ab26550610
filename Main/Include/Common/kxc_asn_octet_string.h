// The values whose content is octets: OCTET STRING and Opaque, of any
// length, and the address values with a fixed number of octets, most
// significant first as on the wire. Made by kxc_create_asn_value or clone.
#pragma once
#include <cstdint>

#include "kxc_asn_value.h"

// The shared octet storage. Its block grows in steps of 128 octets and never
// shrinks; zero octets are ordinary content and nothing terminates it.
class CKxcAsnOctetString : public CKxcAsnValue {
 public:
  CKxcAsnOctetString() noexcept = default;

  int accept(IKxcAsnVisitor* visitor) noexcept override;
  IKxcAsnValue* clone(int* err) const noexcept override;
  int copy_from(const IKxcAsnValue* other) noexcept override;
  // Length 0, the block kept.
  void clear() noexcept override;
  int get_type() const noexcept override;
  bool equals(const IKxcAsnValue* other) const noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;
  // The octets as they are.
  int format_to(IKxcStringBuffer<char>* out) const noexcept override;
  // Null data (never held any octets) comes with length 0.
  const unsigned char* get_octets(int* length, int* err) const noexcept override;
  // A null text empties the value.
  int parse(const char* text) noexcept override;
  // Null bytes empty the value.
  int set_octets(const unsigned char* bytes, int count) noexcept override;
  int get_length() const noexcept override;
  int get_index_length(bool implied) const noexcept override;
  // Out of range: KXC_E_INVALID_ARG (not the identifier's -7).
  std::uint32_t get_at(unsigned index, int* err) const noexcept override;
  int append_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept override;
  int write_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept override;
  int read_index_from(const IKxcAsnObjectID* oid, bool implied, unsigned count) noexcept override;

  // Bytes of the block: 0 until one is made.
  unsigned get_capacity() const noexcept { return m_capacity; }

 protected:
  ~CKxcAsnOctetString() override;

  // Helpers of the fixed-size classes.
  int make_fixed(unsigned size) noexcept;
  int set_fixed_octets(const unsigned char* bytes, int count, unsigned size) noexcept;
  void zero_octets() noexcept;
  unsigned char* octets() const noexcept { return m_data; }
  // Clears, then reads [domain] [size unless implied] and size octets.
  // domain 0: none. Failed reads of the length give -401 when
  // length_read_fails_as_range, else their own result.
  int read_fixed_index(const IKxcAsnObjectID* oid, bool implied, unsigned domain, unsigned size,
                       bool length_read_fails_as_range) noexcept;
  int append_domain_index(IKxcAsnObjectID* oid, unsigned domain, bool implied) const noexcept;

 private:
  int reserve(std::uint64_t count) noexcept;
  int assign_octets(const unsigned char* bytes, unsigned count) noexcept;

  unsigned char* m_data = nullptr;
  std::uint32_t m_length = 0;
  std::uint32_t m_capacity = 0;
};

class CKxcAsnOpaque : public CKxcAsnOctetString {
 public:
  CKxcAsnOpaque() noexcept = default;

  IKxcAsnValue* clone(int* err) const noexcept override;
  int get_type() const noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;

 protected:
  ~CKxcAsnOpaque() override = default;
};

// Four octets; text "a.b.c.d"; as a number octet 0 is the most significant.
class CKxcAsnIpAddress : public CKxcAsnOctetString {
 public:
  CKxcAsnIpAddress() noexcept = default;

  int init() noexcept override;
  int accept(IKxcAsnVisitor* visitor) noexcept override;
  IKxcAsnValue* clone(int* err) const noexcept override;
  // All octets 0.
  void clear() noexcept override;
  int get_type() const noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;
  std::uint32_t get_uint32(int* err) const noexcept override;
  int format_to(IKxcStringBuffer<char>* out) const noexcept override;
  int set_uint32(std::uint32_t value) noexcept override;
  // Decimal numbers in scanf's manner; one outside 0-255 stops with
  // KXC_E_INVALID_ARG, keeping the octets before it.
  int parse(const char* text) noexcept override;
  // Exactly the class's count of octets.
  int set_octets(const unsigned char* bytes, int count) noexcept override;
  int get_index_length(bool implied) const noexcept override;
  int read_index_from(const IKxcAsnObjectID* oid, bool implied, unsigned count) noexcept override;

 protected:
  ~CKxcAsnIpAddress() override = default;
};

// Sixteen octets; text: eight hexadecimal groups, never shortened.
class CKxcAsnIpv6Address : public CKxcAsnOctetString {
 public:
  CKxcAsnIpv6Address() noexcept = default;

  int init() noexcept override;
  int accept(IKxcAsnVisitor* visitor) noexcept override;
  IKxcAsnValue* clone(int* err) const noexcept override;
  void clear() noexcept override;
  int get_type() const noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;
  int format_to(IKxcStringBuffer<char>* out) const noexcept override;
  // Eight groups, so "::" forms are refused; each keeps its low 16 bits.
  int parse(const char* text) noexcept override;
  int set_octets(const unsigned char* bytes, int count) noexcept override;
  int get_index_length(bool implied) const noexcept override;
  int read_index_from(const IKxcAsnObjectID* oid, bool implied, unsigned count) noexcept override;

 protected:
  ~CKxcAsnIpv6Address() override = default;
};

// Six octets: the IPv4 address, then the UDP port; text "a.b.c.d/port".
// As an index it leads with the UDP transport domain, 1.
class CKxcAsnUdpAddress : public CKxcAsnIpAddress {
 public:
  CKxcAsnUdpAddress() noexcept = default;

  int init() noexcept override;
  int accept(IKxcAsnVisitor* visitor) noexcept override;
  IKxcAsnValue* clone(int* err) const noexcept override;
  int get_type() const noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;
  int format_to(IKxcStringBuffer<char>* out) const noexcept override;
  std::uint16_t get_port(int* err) const noexcept override;
  int parse(const char* text) noexcept override;
  int set_octets(const unsigned char* bytes, int count) noexcept override;
  int set_port(std::uint16_t port) noexcept override;
  int get_index_length(bool implied) const noexcept override;
  int append_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept override;
  int read_index_from(const IKxcAsnObjectID* oid, bool implied, unsigned count) noexcept override;

 protected:
  ~CKxcAsnUdpAddress() override = default;
};

// Twelve octets: network number (4), node number (6), socket number (2);
// text "nnnnnnnn:hhhhhhhhhhhh/socket" in hexadecimal. As an index it leads
// with the IPX transport domain, 5.
class CKxcAsnIpxAddress : public CKxcAsnOctetString {
 public:
  CKxcAsnIpxAddress() noexcept = default;

  int init() noexcept override;
  int accept(IKxcAsnVisitor* visitor) noexcept override;
  IKxcAsnValue* clone(int* err) const noexcept override;
  void clear() noexcept override;
  int get_type() const noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;
  int format_to(IKxcStringBuffer<char>* out) const noexcept override;
  std::uint16_t get_port(int* err) const noexcept override;
  int parse(const char* text) noexcept override;
  int set_octets(const unsigned char* bytes, int count) noexcept override;
  int set_port(std::uint16_t port) noexcept override;
  int get_index_length(bool implied) const noexcept override;
  int append_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept override;
  int read_index_from(const IKxcAsnObjectID* oid, bool implied, unsigned count) noexcept override;

 protected:
  ~CKxcAsnIpxAddress() override = default;
};
