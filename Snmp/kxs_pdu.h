// The message objects of SNMP: variable bindings (an object identifier and a
// value), their ordered lists and PDUs, and the process-wide request ids.
// Setters adopt what they are given; detach and take operations hand it out.
#pragma once
#include <cstdint>
#include <vector>

#include "kxc_alloc.h"
#include "kxc_asn_object_id.h"
#include "kxc_asn_value.h"

// The status of every binding that an answer's error index does not name.
constexpr int KXS_STATUS_OTHER_BINDING = 100;

class IKxsVarBind {
 public:
  virtual void release() noexcept = 0;
  // Clones of identifier and value, status 0.
  virtual IKxsVarBind* clone(int* err = nullptr) const noexcept = 0;
  // Identifiers, values (both absent counts as equal) and statuses.
  virtual bool equals(const IKxsVarBind* other) const noexcept = 0;
  // Adopts both, releasing what was held; a null value becomes a new NULL.
  // On failure nothing is adopted: the caller still owns both.
  virtual int set(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept = 0;
  virtual int attach(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept = 0;
  // Hands out both; a null out-pointer releases that part. Empty afterwards.
  virtual void detach(IKxcAsnObjectID** oid_out, IKxcAsnValue** value_out) noexcept = 0;
  virtual void set_oid(IKxcAsnObjectID* oid) noexcept = 0;
  virtual void set_value(IKxcAsnValue* value) noexcept = 0;
  // Lent; null when empty.
  virtual IKxcAsnObjectID* get_oid() const noexcept = 0;
  virtual IKxcAsnValue* get_value() const noexcept = 0;
  virtual int get_status() const noexcept = 0;
  virtual void set_status(int status) noexcept = 0;

 protected:
  ~IKxsVarBind() = default;
};

// Bindings in order, indexes from 0 (set_status_at counts from 1).
class IKxsVarBindList {
 public:
  virtual void release() noexcept = 0;
  virtual IKxsVarBindList* clone(int* err = nullptr) const noexcept = 0;
  virtual bool equals(const IKxsVarBindList* other) const noexcept = 0;
  virtual unsigned count() const noexcept = 0;
  // A new binding of both at the end; a null identifier is KXC_E_INVALID_ARG.
  // On failure the caller still owns both.
  virtual int add(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept = 0;
  // Adopts the binding; null is KXC_E_INVALID_ARG. On failure the caller keeps it.
  virtual int append(IKxsVarBind* binding) noexcept = 0;
  virtual int prepend(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept = 0;
  virtual int prepend(IKxsVarBind* binding) noexcept = 0;
  // Takes the binding out and hands it out, or releases it when out is null.
  virtual int remove(unsigned index, IKxsVarBind** out) noexcept = 0;
  // The first binding's parts as IKxsVarBind::detach hands them out; an empty
  // list writes nothing.
  virtual void detach_first(IKxcAsnObjectID** oid_out, IKxcAsnValue** value_out) noexcept = 0;
  // Null when empty.
  virtual IKxsVarBind* remove_first() noexcept = 0;
  // Lent; null when index is not below the count.
  virtual IKxsVarBind* get_at(unsigned index) const noexcept = 0;
  // Clones of at most n bindings from start on; start not below the count:
  // KXC_E_INVALID_ARG and null.
  virtual IKxsVarBindList* copy_range(unsigned start, unsigned n,
                                      int* err = nullptr) const noexcept = 0;
  // Moves the first min(n, count) bindings into a new list.
  virtual IKxsVarBindList* take_first(unsigned n, int* err = nullptr) noexcept = 0;
  // The binding at the 1-based index gets status, every other one
  // KXS_STATUS_OTHER_BINDING (all of them when index is outside the list).
  virtual void set_status_at(int status, int index) noexcept = 0;
  virtual void set_status_all(int status) noexcept = 0;

 protected:
  ~IKxsVarBindList() = default;
};

class IKxsPdu {
 public:
  // The tags on the wire are the codec's business.
  enum EType : int {
    TYPE_NONE = -1,
    TYPE_GET = 0,
    TYPE_GET_NEXT = 1,
    TYPE_RESPONSE = 2,
    TYPE_SET = 3,
    TYPE_TRAP = 4,  // version 1 and version 2 traps alike
    TYPE_GET_BULK = 5,
    TYPE_INFORM = 6,
    TYPE_REPORT = 8,
  };

  virtual void release() noexcept = 0;
  // Releases list, time stamp and trap identifier; type TYPE_NONE, error
  // status -1, error index 0; the request id stays.
  virtual void clear() noexcept = 0;
  virtual IKxsPdu* clone(int* err = nullptr) const noexcept = 0;
  // The header, then a clone of the source's list (none when it has none).
  virtual int copy_from(const IKxsPdu* source) noexcept = 0;
  // Type, request id, error status and index, and clones of the source's
  // time stamp and trap identifier where it has them.
  virtual int copy_header(const IKxsPdu* source) noexcept = 0;
  // False for type TYPE_NONE. Traps compare time stamp and trap identifier,
  // other types request id, error status and index; then the lists.
  virtual bool equals(const IKxsPdu* other) const noexcept = 0;
  virtual int get_type() const noexcept = 0;
  virtual void set_type(int type) noexcept = 0;
  // Lent; null when there is none.
  virtual IKxsVarBindList* get_var_bind_list() const noexcept = 0;
  // Adopts the list (null allowed).
  virtual void set_var_bind_list(IKxsVarBindList* list) noexcept = 0;
  virtual IKxsVarBindList* detach_var_bind_list() noexcept = 0;
  // The list's add, append and prepends, creating the list when missing.
  virtual int add_var_bind(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept = 0;
  virtual int add_var_bind(IKxsVarBind* binding) noexcept = 0;
  virtual int prepend_var_bind(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept = 0;
  virtual int prepend_var_bind(IKxsVarBind* binding) noexcept = 0;
  // Without a list nothing is written.
  virtual void detach_first_var_bind(IKxcAsnObjectID** oid_out,
                                     IKxcAsnValue** value_out) noexcept = 0;
  virtual IKxsVarBind* remove_first_var_bind() noexcept = 0;
  virtual int get_request_id() const noexcept = 0;
  virtual int get_error_status() const noexcept = 0;
  // 1-based position of the failing binding.
  virtual int get_error_index() const noexcept = 0;
  virtual void set_request_id(int id) noexcept = 0;
  virtual void set_error_status(int status) noexcept = 0;
  virtual void set_error_index(int index) noexcept = 0;
  // Lent; null when there is none.
  virtual IKxcAsnValue* get_time_stamp() const noexcept = 0;
  virtual IKxcAsnObjectID* get_trap_oid() const noexcept = 0;
  virtual IKxcAsnValue* detach_time_stamp() noexcept = 0;
  virtual IKxcAsnObjectID* detach_trap_oid() noexcept = 0;
  // Adopts a TimeTicks value; null or another type: KXC_E_INVALID_ARG, the
  // old one stays and the caller keeps the value.
  virtual int set_time_stamp(IKxcAsnValue* value) noexcept = 0;
  // Adopts an object identifier, likewise.
  virtual int set_trap_oid(IKxcAsnValue* value) noexcept = 0;

 protected:
  ~IKxsPdu() = default;
};

class CKxsVarBind : public IKxsVarBind, public CKxcSizedBlocks {
 public:
  CKxsVarBind() noexcept = default;
  CKxsVarBind(const CKxsVarBind&) = delete;
  CKxsVarBind& operator=(const CKxsVarBind&) = delete;

  void release() noexcept override;
  IKxsVarBind* clone(int* err) const noexcept override;
  bool equals(const IKxsVarBind* other) const noexcept override;
  int set(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept override;
  int attach(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept override;
  void detach(IKxcAsnObjectID** oid_out, IKxcAsnValue** value_out) noexcept override;
  void set_oid(IKxcAsnObjectID* oid) noexcept override;
  void set_value(IKxcAsnValue* value) noexcept override;
  IKxcAsnObjectID* get_oid() const noexcept override { return m_oid; }
  IKxcAsnValue* get_value() const noexcept override { return m_value; }
  int get_status() const noexcept override { return m_status; }
  void set_status(int status) noexcept override { m_status = status; }

 protected:
  virtual ~CKxsVarBind();

 private:
  IKxcAsnObjectID* m_oid = nullptr;
  IKxcAsnValue* m_value = nullptr;
  int m_status = 0;
};

class CKxsVarBindList : public IKxsVarBindList {
 public:
  CKxsVarBindList() noexcept = default;
  CKxsVarBindList(const CKxsVarBindList&) = delete;
  CKxsVarBindList& operator=(const CKxsVarBindList&) = delete;

  void release() noexcept override;
  IKxsVarBindList* clone(int* err) const noexcept override;
  bool equals(const IKxsVarBindList* other) const noexcept override;
  unsigned count() const noexcept override { return static_cast<unsigned>(m_bindings.size()); }
  int add(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept override;
  int append(IKxsVarBind* binding) noexcept override;
  int prepend(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept override;
  int prepend(IKxsVarBind* binding) noexcept override;
  int remove(unsigned index, IKxsVarBind** out) noexcept override;
  void detach_first(IKxcAsnObjectID** oid_out, IKxcAsnValue** value_out) noexcept override;
  IKxsVarBind* remove_first() noexcept override;
  IKxsVarBind* get_at(unsigned index) const noexcept override {
    return index < m_bindings.size() ? m_bindings[index] : nullptr;
  }
  IKxsVarBindList* copy_range(unsigned start, unsigned n, int* err) const noexcept override;
  IKxsVarBindList* take_first(unsigned n, int* err) noexcept override;
  void set_status_at(int status, int index) noexcept override;
  void set_status_all(int status) noexcept override;

 protected:
  virtual ~CKxsVarBindList();

 private:
  int insert(IKxsVarBind* binding, bool at_front) noexcept;
  int insert_new(IKxcAsnObjectID* oid, IKxcAsnValue* value, bool at_front) noexcept;

  std::vector<IKxsVarBind*, CKxcAllocator<IKxsVarBind*>> m_bindings;
};

class CKxsPdu : public IKxsPdu {
 public:
  CKxsPdu() noexcept = default;
  CKxsPdu(const CKxsPdu&) = delete;
  CKxsPdu& operator=(const CKxsPdu&) = delete;

  void release() noexcept override;
  void clear() noexcept override;
  IKxsPdu* clone(int* err) const noexcept override;
  int copy_from(const IKxsPdu* source) noexcept override;
  int copy_header(const IKxsPdu* source) noexcept override;
  bool equals(const IKxsPdu* other) const noexcept override;
  int get_type() const noexcept override { return m_type; }
  void set_type(int type) noexcept override { m_type = type; }
  IKxsVarBindList* get_var_bind_list() const noexcept override { return m_list; }
  void set_var_bind_list(IKxsVarBindList* list) noexcept override;
  IKxsVarBindList* detach_var_bind_list() noexcept override;
  int add_var_bind(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept override;
  int add_var_bind(IKxsVarBind* binding) noexcept override;
  int prepend_var_bind(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept override;
  int prepend_var_bind(IKxsVarBind* binding) noexcept override;
  void detach_first_var_bind(IKxcAsnObjectID** oid_out, IKxcAsnValue** value_out) noexcept override;
  IKxsVarBind* remove_first_var_bind() noexcept override;
  int get_request_id() const noexcept override { return m_request_id; }
  int get_error_status() const noexcept override { return m_error_status; }
  int get_error_index() const noexcept override { return m_error_index; }
  void set_request_id(int id) noexcept override { m_request_id = id; }
  void set_error_status(int status) noexcept override { m_error_status = status; }
  void set_error_index(int index) noexcept override { m_error_index = index; }
  IKxcAsnValue* get_time_stamp() const noexcept override { return m_time_stamp; }
  IKxcAsnObjectID* get_trap_oid() const noexcept override { return m_trap_oid; }
  IKxcAsnValue* detach_time_stamp() noexcept override;
  IKxcAsnObjectID* detach_trap_oid() noexcept override;
  int set_time_stamp(IKxcAsnValue* value) noexcept override;
  int set_trap_oid(IKxcAsnValue* value) noexcept override;

 protected:
  virtual ~CKxsPdu();

 private:
  // The list, made when missing; null when it cannot be made.
  IKxsVarBindList* list() noexcept;

  int m_type = TYPE_NONE;
  IKxsVarBindList* m_list = nullptr;
  int m_request_id = 0;
  int m_error_status = 0;
  int m_error_index = 0;
  IKxcAsnValue* m_time_stamp = nullptr;  // always TimeTicks
  IKxcAsnObjectID* m_trap_oid = nullptr;
};

// Factories: a new object owned by the caller, or null with
// KXC_E_OUT_OF_MEMORY in the optional err.
[[nodiscard]] IKxsVarBind* kxs_create_var_bind(int* err = nullptr) noexcept;
[[nodiscard]] IKxsVarBindList* kxs_create_var_bind_list(int* err = nullptr) noexcept;
// Type TYPE_NONE, no list.
[[nodiscard]] IKxsPdu* kxs_create_pdu(int* err = nullptr) noexcept;

// The next request id of the process: 0 first, then 1, 2, ..., wrapping
// after 4294967295. Distinct across threads.
std::uint32_t kxs_next_request_id() noexcept;
