// The values of SNMP variable bindings: one interface for every type, the
// visitor through which the codecs reach a value's class, and the factories.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kxc_result.h"
#include "kxc_string_buffer.h"

// Type tags: the BER tag numbers of the SNMP types, and numbers no BER
// encoding uses for the library's own address types.
enum EKxcAsnTag : int {
  KXC_ASN_INTEGER = 0x02,
  KXC_ASN_OCTET_STRING = 0x04,
  KXC_ASN_NULL = 0x05,
  KXC_ASN_OBJECT_ID = 0x06,
  KXC_ASN_IP_ADDRESS = 0x40,
  KXC_ASN_COUNTER = 0x41,
  KXC_ASN_UNSIGNED = 0x42,  // Gauge32 and Unsigned32
  KXC_ASN_TIME_TICKS = 0x43,
  KXC_ASN_OPAQUE = 0x44,
  KXC_ASN_COUNTER64 = 0x46,
  KXC_ASN_IPV6_ADDRESS = 0x48,
  KXC_ASN_NO_SUCH_OBJECT = 0x80,
  KXC_ASN_NO_SUCH_INSTANCE = 0x81,
  KXC_ASN_END_OF_MIB_VIEW = 0x82,
  KXC_ASN_UDP_ADDRESS = 0xFF02,
  KXC_ASN_IPX_ADDRESS = 0xFF03,
};

// Ids of query_interface. A class's own id is 0xF0000000 plus its tag; the
// exception value's is fixed whatever tag it holds.
enum EKxcAsnIid : unsigned {
  KXC_IID_ASN_VALUE = 0x0000FF00,       // the IKxcAsnValue part
  KXC_IID_ASN_VALUE_BASE = 0xF000FF00,  // the CKxcAsnValue part
  KXC_IID_ASN_INTEGER = 0xF0000002,
  KXC_IID_ASN_OCTET_STRING = 0xF0000004,
  KXC_IID_ASN_NULL = 0xF0000005,
  KXC_IID_ASN_OBJECT_ID = 0xF0000006,
  KXC_IID_ASN_OBJECT_ID_SHORT = 6,  // the same part as KXC_IID_ASN_OBJECT_ID
  KXC_IID_ASN_IP_ADDRESS = 0xF0000040,
  KXC_IID_ASN_COUNTER = 0xF0000041,
  KXC_IID_ASN_UNSIGNED = 0xF0000042,
  KXC_IID_ASN_TIME_TICKS = 0xF0000043,
  KXC_IID_ASN_OPAQUE = 0xF0000044,
  KXC_IID_ASN_COUNTER64 = 0xF0000046,
  KXC_IID_ASN_IPV6_ADDRESS = 0xF0000048,
  KXC_IID_ASN_EXCEPTION = 0xF000FF01,
  KXC_IID_ASN_UDP_ADDRESS = 0xF000FF02,
  KXC_IID_ASN_IPX_ADDRESS = 0xF000FF03,
};

// Index counts: all the sub-identifiers that remain.
constexpr unsigned KXC_ASN_ALL = 0xFFFFFFFF;

class IKxcAsnValue;
class IKxcAsnObjectID;

// Implemented by the codecs: accept calls the operation of the value's class.
class IKxcAsnVisitor {
 public:
  virtual int visit_object_id(IKxcAsnObjectID* value) noexcept = 0;
  // OCTET STRING and Opaque; get_type tells them apart.
  virtual int visit_octet_string(IKxcAsnValue* value) noexcept = 0;
  virtual int visit_integer(IKxcAsnValue* value) noexcept = 0;
  virtual int visit_null(IKxcAsnValue* value) noexcept = 0;
  virtual int visit_counter(IKxcAsnValue* value) noexcept = 0;
  virtual int visit_unsigned_integer(IKxcAsnValue* value) noexcept = 0;
  virtual int visit_time_ticks(IKxcAsnValue* value) noexcept = 0;
  virtual int visit_counter64(IKxcAsnValue* value) noexcept = 0;
  virtual int visit_ip_address(IKxcAsnValue* value) noexcept = 0;
  virtual int visit_ipv6_address(IKxcAsnValue* value) noexcept = 0;
  virtual int visit_udp_address(IKxcAsnValue* value) noexcept = 0;
  virtual int visit_ipx_address(IKxcAsnValue* value) noexcept = 0;
  virtual int visit_exception_value(IKxcAsnValue* value) noexcept = 0;

 protected:
  ~IKxcAsnVisitor() = default;
};

class IKxcAsnVisitorNode {
 public:
  // The visitor's result; a null visitor gives KXC_E_INVALID_ARG.
  virtual int accept(IKxcAsnVisitor* visitor) noexcept = 0;

 protected:
  ~IKxcAsnVisitorNode() = default;
};

// Every value of a variable binding. Operations a class does not offer give
// KXC_E_NOT_SUPPORTED, through err together with an all-ones number, the
// port 0xFFFF or null. Values copy and compare only within one type tag.
// err may always be null.
class IKxcAsnValue : public virtual IKxcAsnVisitorNode {
 public:
  virtual void release() noexcept = 0;
  // New value of the same class and content, owned by the caller.
  virtual IKxcAsnValue* clone(int* err = nullptr) const noexcept = 0;
  // Null or another tag: KXC_E_INVALID_ARG.
  virtual int copy_from(const IKxcAsnValue* other) noexcept = 0;
  virtual void clear() noexcept = 0;
  virtual int get_type() const noexcept = 0;
  virtual bool equals(const IKxcAsnValue* other) const noexcept = 0;
  // The identifier view of an object identifier; null for other values.
  virtual IKxcAsnObjectID* get_object_id() noexcept = 0;
  // The part of this object that id names, or null; a null out does nothing.
  virtual void query_interface(unsigned id, void** out) const noexcept = 0;
  virtual bool is_valid() const noexcept = 0;
  virtual std::int32_t get_int32(int* err = nullptr) const noexcept = 0;
  virtual std::uint32_t get_uint32(int* err = nullptr) const noexcept = 0;
  // A new buffer with the text form, owned by the caller even when err is
  // not KXC_OK (values without a text form hand out an empty one).
  virtual IKxcStringBuffer<char>* to_string(int* err = nullptr) const noexcept = 0;
  virtual int format_to(IKxcStringBuffer<char>* out) const noexcept = 0;
  // The value's own bytes, valid while it lives unchanged; their count into length.
  virtual const unsigned char* get_octets(int* length, int* err = nullptr) const noexcept = 0;
  virtual IKxcStringBuffer<char>* to_octets(int* err = nullptr) const noexcept = 0;
  virtual int octets_to(IKxcStringBuffer<char>* out) const noexcept = 0;
  virtual std::uint16_t get_port(int* err = nullptr) const noexcept = 0;
  virtual std::uint32_t get_high32(int* err = nullptr) const noexcept = 0;
  virtual std::uint32_t get_low32(int* err = nullptr) const noexcept = 0;
  virtual int set_int32(std::int32_t value) noexcept = 0;
  virtual int set_uint32(std::uint32_t value) noexcept = 0;
  virtual int parse(const char* text) noexcept = 0;
  virtual int parse_buffer(const IKxcStringBuffer<char>* buffer) noexcept = 0;
  // A negative count gives KXC_E_INVALID_ARG.
  virtual int set_octets(const unsigned char* bytes, int count) noexcept = 0;
  virtual int set_octets_buffer(const IKxcStringBuffer<char>* buffer) noexcept = 0;
  virtual int set_port(std::uint16_t port) noexcept = 0;
  virtual int set_high32(std::uint32_t value) noexcept = 0;
  virtual int set_low32(std::uint32_t value) noexcept = 0;
  // Octets, sub-identifiers, or 1 for a number.
  virtual int get_length() const noexcept = 0;
  // Sub-identifiers of the table-index form. implied: the last index of a
  // table declared IMPLIED, so a variable-length value has no length prefix.
  virtual int get_index_length(bool implied) const noexcept = 0;
  virtual std::uint32_t get_at(unsigned index, int* err = nullptr) const noexcept = 0;
  virtual int append_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept = 0;
  // oid becomes exactly the index form.
  virtual int write_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept = 0;
  // Reads the value from oid's leading sub-identifiers, leaving oid as it
  // is. count: elements an implied variable-length value takes (KXC_ASN_ALL).
  virtual int read_index_from(const IKxcAsnObjectID* oid, bool implied,
                              unsigned count) noexcept = 0;

 protected:
  ~IKxcAsnValue() = default;
};

// The base of every value class: the defaults of the interface.
class CKxcAsnValue : public virtual IKxcAsnValue {
 public:
  CKxcAsnValue() noexcept = default;
  CKxcAsnValue(const CKxcAsnValue&) = delete;
  CKxcAsnValue& operator=(const CKxcAsnValue&) = delete;

  // Every value takes a sized block (kxc_alloc_sized) of one size, so that a
  // released value's block serves the next value made, whatever its type.
  // Null when memory runs out.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;

  int accept(IKxcAsnVisitor* visitor) noexcept override;
  void release() noexcept override;
  IKxcAsnObjectID* get_object_id() noexcept override;
  void query_interface(unsigned id, void** out) const noexcept override;
  bool is_valid() const noexcept override;
  std::int32_t get_int32(int* err) const noexcept override;
  std::uint32_t get_uint32(int* err) const noexcept override;
  IKxcStringBuffer<char>* to_string(int* err) const noexcept final;
  int format_to(IKxcStringBuffer<char>* out) const noexcept override;
  const unsigned char* get_octets(int* length, int* err) const noexcept override;
  IKxcStringBuffer<char>* to_octets(int* err) const noexcept final;
  int octets_to(IKxcStringBuffer<char>* out) const noexcept final;
  std::uint16_t get_port(int* err) const noexcept override;
  std::uint32_t get_high32(int* err) const noexcept override;
  std::uint32_t get_low32(int* err) const noexcept override;
  int set_int32(std::int32_t value) noexcept override;
  int set_uint32(std::uint32_t value) noexcept override;
  int parse(const char* text) noexcept override;
  int parse_buffer(const IKxcStringBuffer<char>* buffer) noexcept final;
  int set_octets(const unsigned char* bytes, int count) noexcept override;
  int set_octets_buffer(const IKxcStringBuffer<char>* buffer) noexcept final;
  int set_port(std::uint16_t port) noexcept override;
  int set_high32(std::uint32_t value) noexcept override;
  int set_low32(std::uint32_t value) noexcept override;
  int get_length() const noexcept override;
  int get_index_length(bool implied) const noexcept override;
  std::uint32_t get_at(unsigned index, int* err) const noexcept override;
  int append_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept override;
  int write_index_to(IKxcAsnObjectID* oid, bool implied) const noexcept override;
  int read_index_from(const IKxcAsnObjectID* oid, bool implied, unsigned count) noexcept override;

 protected:
  virtual ~CKxcAsnValue() = default;

 public:
  // Run by the factories right after construction and by clone; a value
  // whose init fails is never handed out.
  virtual int init() noexcept;
};

// A new value of the tag's class in its initial state: zero numbers, empty
// octet string and identifier, zero-filled addresses. Unknown tag:
// KXC_E_INVALID_ARG and null.
[[nodiscard]] IKxcAsnValue* kxc_create_asn_value(int tag, int* err = nullptr) noexcept;
// A value of the tag set with set_int32 (only INTEGER takes it).
[[nodiscard]] IKxcAsnValue* kxc_create_asn_value_int32(std::int32_t value, int tag,
                                                       int* err = nullptr) noexcept;
// A value of the tag parsed from text; a value that is not valid afterwards
// gives KXC_E_INVALID_ARG and null.
[[nodiscard]] IKxcAsnValue* kxc_create_asn_value_from_text(const char* text, int tag,
                                                           int* err = nullptr) noexcept;
