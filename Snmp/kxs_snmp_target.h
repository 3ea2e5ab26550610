// SNMP targets: where and how a request goes (version, time-out, retries,
// largest message, destination address, local port) with the security
// parameters of their kind, a community or user-based security (USM).
#pragma once
#include "kxc_string.h"
#include "kxc_string_buffer.h"

class IKxcNetworkAddress;
class IKxsSnmpCTarget;
class IKxsSnmpUSMTarget;

// Implemented by the codecs: accept calls the operation of the target's kind.
class IKxsSnmpTargetVisitor {
 public:
  virtual int visit_community_target(IKxsSnmpCTarget* target) noexcept = 0;
  virtual int visit_usm_target(IKxsSnmpUSMTarget* target) noexcept = 0;

 protected:
  ~IKxsSnmpTargetVisitor() = default;
};

class IKxsSnmpTargetVisitorNode {
 public:
  // The visitor's result; a null visitor gives KXC_E_INVALID_ARG.
  virtual int accept(IKxsSnmpTargetVisitor* visitor) noexcept = 0;

 protected:
  ~IKxsSnmpTargetVisitorNode() = default;
};

// Ids of IKxsSnmpTarget::query_interface.
enum EKxsTargetIid : int {
  KXS_IID_SNMP_TARGET_NODE = 0,       // the IKxsSnmpTargetVisitorNode part
  KXS_IID_SNMP_TARGET_BASE = 1,       // the CKxsSnmpTarget part
  KXS_IID_SNMP_C_TARGET_CLASS = 2,    // a community target's IKxsSnmpCTarget
  KXS_IID_SNMP_C_TARGET = 3,          // the same
  KXS_IID_SNMP_USM_TARGET_CLASS = 4,  // a USM target's IKxsSnmpUSMTarget
  KXS_IID_SNMP_USM_TARGET = 5,        // the same
};

class IKxsSnmpTarget : public IKxsSnmpTargetVisitorNode {
 public:
  enum EVersion : int {
    VERSION_NONE = -1,
    VERSION_1 = 0,
    VERSION_2C = 1,
    VERSION_3 = 2,
  };
  // get_kind's answer; KIND_NONE where a kind is asked for and none is meant.
  enum EKind : int {
    KIND_NONE = -1,
    KIND_COMMUNITY = 0,
    KIND_USM = 1,
  };

  virtual void release() noexcept = 0;
  // Community target: no community afterwards. USM target: nothing. The
  // common fields stay.
  virtual void clear() noexcept = 0;
  virtual IKxsSnmpTarget* clone(int* err = nullptr) const noexcept = 0;
  // The address and common fields, then the security parameters; a source of
  // the other kind gives KXC_E_INVALID_ARG after the common part was copied.
  virtual int copy_from(const IKxsSnmpTarget* src) noexcept = 0;
  // Compares the security parameters only (not version, time-out, retries,
  // size, address, port, nor a USM target's engine id).
  virtual bool equals(const IKxsSnmpTarget* other) const noexcept = 0;
  virtual int get_kind() const noexcept = 0;
  // The part named by an EKxsTargetIid, or null; a null out does nothing.
  virtual void query_interface(int id, void** out) const noexcept = 0;
  virtual void set_version(int version) noexcept = 0;
  // Milliseconds each try waits.
  virtual void set_timeout(int timeout) noexcept = 0;
  virtual void set_retries(unsigned retries) noexcept = 0;
  // Bytes of the largest encoded request.
  virtual void set_max_msg_size(unsigned size) noexcept = 0;
  // The local port, not the destination's (that one is in the address).
  virtual void set_port(unsigned short port) noexcept = 0;
  virtual int get_version() const noexcept = 0;
  virtual int get_timeout() const noexcept = 0;
  virtual unsigned get_retries() const noexcept = 0;
  virtual unsigned get_max_msg_size() const noexcept = 0;
  virtual unsigned short get_port() const noexcept = 0;
  // Keeps a clone (null: no address). The clone's failure leaves no address.
  virtual int set_address(const IKxcNetworkAddress* address) noexcept = 0;
  // Lent; null when there is none.
  virtual IKxcNetworkAddress* get_address() const noexcept = 0;

 protected:
  ~IKxsSnmpTarget() = default;
};

class IKxsSnmpCTarget : public virtual IKxsSnmpTarget {
 public:
  // Keeps a copy; null leaves none. KXC_E_OUT_OF_MEMORY leaves none too.
  virtual int set_community(const char* community) noexcept = 0;
  // Null when there is none.
  virtual const char* get_community() const noexcept = 0;
  void release() noexcept override = 0;

 protected:
  ~IKxsSnmpCTarget() = default;
};

class IKxsSnmpUSMTarget : public virtual IKxsSnmpTarget {
 public:
  enum ESecurityLevel : int {
    NO_AUTH_NO_PRIV = 0,
    AUTH_NO_PRIV = 1,
    AUTH_PRIV = 2,
  };
  enum EAuthProtocol : int {
    AUTH_NONE = 0,
    AUTH_HMAC_MD5 = 1,
    AUTH_HMAC_SHA1 = 2,
  };
  enum EPrivProtocol : int {
    PRIV_NONE = 0,
    PRIV_DES = 1,     // CBC
    PRIV_AES128 = 2,  // CFB
  };
  static constexpr unsigned MAX_SECURITY_NAME = 32;

  // Texts are never null.
  virtual const char* get_security_name() const noexcept = 0;
  virtual int get_security_level() const noexcept = 0;
  virtual int get_auth_protocol() const noexcept = 0;
  virtual int get_priv_protocol() const noexcept = 0;
  virtual const char* get_auth_passphrase() const noexcept = 0;
  virtual const char* get_priv_passphrase() const noexcept = 0;
  virtual const char* get_context_name() const noexcept = 0;
  // The target's own buffer, never null; empty while no engine id is known.
  virtual const IKxcStringBuffer<char>* get_engine_id() const noexcept = 0;
  // Null sets the empty name; more than MAX_SECURITY_NAME characters:
  // KXC_E_INVALID_ARG, the name unchanged.
  virtual int set_security_name(const char* name) noexcept = 0;
  // Stored unchecked: their meaning is the engine session's business.
  virtual int set_security_level(int level) noexcept = 0;
  virtual int set_auth_protocol(int protocol) noexcept = 0;
  virtual int set_priv_protocol(int protocol) noexcept = 0;
  // Null sets the empty text. The texts that cannot be stored give
  // KXC_E_OUT_OF_MEMORY and leave the old ones.
  virtual int set_auth_passphrase(const char* passphrase) noexcept = 0;
  virtual int set_priv_passphrase(const char* passphrase) noexcept = 0;
  virtual int set_context_name(const char* name) noexcept = 0;
  // Null bytes or length 0 empty the engine id.
  virtual int set_engine_id(const unsigned char* bytes, unsigned length) noexcept = 0;
  void release() noexcept override = 0;

 protected:
  ~IKxsSnmpUSMTarget() = default;
};

// What both kinds share; accept, clone and get_kind are the kinds' own.
class CKxsSnmpTarget : public virtual IKxsSnmpTarget {
 public:
  CKxsSnmpTarget() noexcept = default;
  CKxsSnmpTarget(const CKxsSnmpTarget&) = delete;
  CKxsSnmpTarget& operator=(const CKxsSnmpTarget&) = delete;

  void release() noexcept override;
  void query_interface(int id, void** out) const noexcept override;
  void set_version(int version) noexcept override { m_version = version; }
  void set_timeout(int timeout) noexcept override { m_timeout = timeout; }
  void set_retries(unsigned retries) noexcept override { m_retries = retries; }
  void set_max_msg_size(unsigned size) noexcept override { m_max_msg_size = size; }
  void set_port(unsigned short port) noexcept override { m_port = port; }
  int get_version() const noexcept override { return m_version; }
  int get_timeout() const noexcept override { return m_timeout; }
  unsigned get_retries() const noexcept override { return m_retries; }
  unsigned get_max_msg_size() const noexcept override { return m_max_msg_size; }
  unsigned short get_port() const noexcept override { return m_port; }
  int set_address(const IKxcNetworkAddress* address) noexcept override;
  IKxcNetworkAddress* get_address() const noexcept override { return m_address; }

 protected:
  virtual ~CKxsSnmpTarget();
  // Step one of every copy_from: a null source is KXC_E_INVALID_ARG.
  int copy_common(const IKxsSnmpTarget* src) noexcept;

 private:
  int m_version = VERSION_NONE;
  int m_timeout = -1;
  unsigned m_retries = 0;
  unsigned m_max_msg_size = 0;
  IKxcNetworkAddress* m_address = nullptr;
  unsigned short m_port = 0;
};

class CKxsSnmpCTarget : public IKxsSnmpCTarget, public CKxsSnmpTarget {
 public:
  CKxsSnmpCTarget() noexcept = default;

  int accept(IKxsSnmpTargetVisitor* visitor) noexcept override;
  void release() noexcept override;
  void clear() noexcept override;
  IKxsSnmpTarget* clone(int* err) const noexcept override;
  int copy_from(const IKxsSnmpTarget* src) noexcept override;
  bool equals(const IKxsSnmpTarget* other) const noexcept override;
  int get_kind() const noexcept override { return KIND_COMMUNITY; }
  void query_interface(int id, void** out) const noexcept override;
  int set_community(const char* community) noexcept override;
  const char* get_community() const noexcept override { return m_community; }

 protected:
  ~CKxsSnmpCTarget() override;

 private:
  char* m_community = nullptr;
};

class CKxsSnmpUSMTarget : public IKxsSnmpUSMTarget, public CKxsSnmpTarget {
 public:
  CKxsSnmpUSMTarget() noexcept = default;

  int accept(IKxsSnmpTargetVisitor* visitor) noexcept override;
  void release() noexcept override;
  void clear() noexcept override {}
  IKxsSnmpTarget* clone(int* err) const noexcept override;
  int copy_from(const IKxsSnmpTarget* src) noexcept override;
  bool equals(const IKxsSnmpTarget* other) const noexcept override;
  int get_kind() const noexcept override { return KIND_USM; }
  void query_interface(int id, void** out) const noexcept override;

  const char* get_security_name() const noexcept override { return m_security_name.get_text(); }
  int get_security_level() const noexcept override { return m_security_level; }
  int get_auth_protocol() const noexcept override { return m_auth_protocol; }
  int get_priv_protocol() const noexcept override { return m_priv_protocol; }
  const char* get_auth_passphrase() const noexcept override { return m_auth_passphrase.get_text(); }
  const char* get_priv_passphrase() const noexcept override { return m_priv_passphrase.get_text(); }
  const char* get_context_name() const noexcept override { return m_context_name.get_text(); }
  const IKxcStringBuffer<char>* get_engine_id() const noexcept override { return &m_engine_id; }
  int set_security_name(const char* name) noexcept override;
  int set_security_level(int level) noexcept override;
  int set_auth_protocol(int protocol) noexcept override;
  int set_priv_protocol(int protocol) noexcept override;
  int set_auth_passphrase(const char* passphrase) noexcept override;
  int set_priv_passphrase(const char* passphrase) noexcept override;
  int set_context_name(const char* name) noexcept override;
  int set_engine_id(const unsigned char* bytes, unsigned length) noexcept override;

 protected:
  ~CKxsSnmpUSMTarget() override = default;

 private:
  // The engine id lives inside the target, so a target never lacks one.
  class CEngineId : public CKxcStringBuffer<char> {
   public:
    CEngineId() noexcept = default;
    ~CEngineId() override = default;
  };

  CKxcString m_security_name;
  int m_security_level = NO_AUTH_NO_PRIV;
  int m_auth_protocol = AUTH_NONE;
  int m_priv_protocol = PRIV_NONE;
  CKxcString m_auth_passphrase;
  CKxcString m_priv_passphrase;
  CKxcString m_context_name;
  CEngineId m_engine_id;
};

// Kind KIND_COMMUNITY makes a community target; every other kind is
// KXC_E_INVALID_ARG and null. KXC_E_OUT_OF_MEMORY and null when it cannot be made.
[[nodiscard]] IKxsSnmpTarget* kxs_create_snmp_target(int kind, int* err = nullptr) noexcept;
[[nodiscard]] CKxsSnmpCTarget* kxs_create_snmp_c_target(int* err = nullptr) noexcept;
[[nodiscard]] CKxsSnmpUSMTarget* kxs_create_snmp_usm_target(int* err = nullptr) noexcept;
