// The get and find objects through which the printer plug-ins reach a device:
// each turns flat settings (address text, protocol, port, version, user-based
// security, time-out, retries, maximum message size, community) into a target
// and a PDU, and sends every request through a session dispatcher of its own.
// Order of use: factory, set_community (when not "public"), init, add_oid_string
// once per identifier, one request operation, release.
#pragma once
#include "Snmp/kxs_packet.h"
#include "Snmp/kxs_request_session.h"
#include "kxc_network_address.h"
#include "kxc_ptr_list.h"
#include "kxc_string.h"

// One GET, one SET or one walk of a subtree against one device.
class IKxcGetData {
 public:
  virtual void release() noexcept = 0;
  // Takes effect at the next init; null or 256 characters or more:
  // KXC_E_INVALID_ARG, the community unchanged.
  virtual int set_community(const char* community) noexcept = 0;
  // Version 2 sends SNMPv3 with the user-based settings; any other version
  // SNMPv1 with the community. The port is the destination's.
  virtual int init(const char* address, IKxcNetworkAddress::EProtocol protocol, unsigned short port,
                   int version, const char* security_name, int security_level, int auth_protocol,
                   int priv_protocol, const char* auth_passphrase, const char* priv_passphrase,
                   const char* context_name, int timeout, unsigned retries,
                   unsigned max_msg_size) noexcept = 0;
  // The identifier, with ".0" when instance is true, and a NULL value.
  virtual int add_oid_string(const char* oid, bool instance) noexcept = 0;
  // For a SET: the identifier with ".instance" and an INTEGER value.
  virtual int add_oid_string(const char* oid, const char* instance, int value) noexcept = 0;
  // KXC_E_OUT_OF_RANGE when the agent refuses the SET.
  virtual int set_data() noexcept = 0;
  // Walks the subtree under root: one clone of each answer in the subtree
  // goes to list.
  virtual int get_data(IKxcPtrList<IKxsPdu>* list, const char* root) noexcept = 0;
  // GET: the first value's text (left unchanged when it has none).
  virtual int get_data(CKxcString* text) noexcept = 0;
  // GET: the first count values as signed 32-bit numbers.
  virtual int get_data(int* values, int count) noexcept = 0;
  virtual int get_data(int* value) noexcept = 0;
  // The protocol of an address text; the object itself is not used.
  virtual int get_protocol(const char* text, IKxcNetworkAddress::EProtocol* out) noexcept = 0;

 protected:
  ~IKxcGetData() = default;
};

// One GET to a broadcast or multicast address (or one device), every answer.
class IKxcFindDeviceSnmp {
 public:
  virtual void release() noexcept = 0;
  virtual int set_community(const char* community) noexcept = 0;
  virtual int init(const char* address, IKxcNetworkAddress::EProtocol protocol, unsigned short port,
                   int version, const char* security_name, int security_level, int auth_protocol,
                   int priv_protocol, const char* auth_passphrase, const char* priv_passphrase,
                   const char* context_name, int timeout, unsigned retries,
                   unsigned max_msg_size) noexcept = 0;
  // The identifier with ".0" and a NULL value.
  virtual int add_oid_string(const char* oid) noexcept = 0;
  // *out receives one packet per responder (possibly none).
  virtual int send_broad_cast(IKxsSnmpPacketList** out) noexcept = 0;
  virtual int get_protocol(const char* text, IKxcNetworkAddress::EProtocol* out) noexcept = 0;

 protected:
  ~IKxcFindDeviceSnmp() = default;
};

// A walk makes at most this many requests: an agent whose answers never
// leave the subtree cannot keep it going for ever.
constexpr unsigned KXC_WALK_MAX_STEPS = 50000;

// What both objects hold: the request PDU, the target of the version asked
// (only one of the two exists after init) and its address.
class CKxcSnmpRequestObject {
 public:
  CKxcSnmpRequestObject() noexcept = default;
  CKxcSnmpRequestObject(const CKxcSnmpRequestObject&) = delete;
  CKxcSnmpRequestObject& operator=(const CKxcSnmpRequestObject&) = delete;

 protected:
  ~CKxcSnmpRequestObject();

  int set_community_text(const char* community) noexcept;
  int init_request(const char* address, IKxcNetworkAddress::EProtocol protocol, unsigned short port,
                   int version, const char* security_name, int security_level, int auth_protocol,
                   int priv_protocol, const char* auth_passphrase, const char* priv_passphrase,
                   const char* context_name, int timeout, unsigned retries,
                   unsigned max_msg_size) noexcept;
  int add_oid(const char* oid, bool instance) noexcept;
  // Made by a successful init.
  bool ready() const noexcept { return m_pdu != nullptr; }
  IKxsSnmpTarget* target() const noexcept;
  // The PDU of the given type through the session.
  int request(IKxsSnmpRequestSession* session, int type) noexcept;
  static int address_protocol(const char* text, IKxcNetworkAddress::EProtocol* out) noexcept;

  IKxsPdu* m_pdu = nullptr;

 private:
  void reset() noexcept;

  IKxsSnmpCTarget* m_community_target = nullptr;
  IKxsSnmpUSMTarget* m_usm_target = nullptr;
  IKxcNetworkAddress* m_address = nullptr;
  char m_community[256] = "public";
  int m_version = 0;
};

// What both objects do alike, over the interface I.
template <class I>
class CKxcSnmpRequestImpl : public I, protected CKxcSnmpRequestObject {
 public:
  void release() noexcept override { delete this; }
  int set_community(const char* community) noexcept override {
    return set_community_text(community);
  }
  int init(const char* address, IKxcNetworkAddress::EProtocol protocol, unsigned short port,
           int version, const char* security_name, int security_level, int auth_protocol,
           int priv_protocol, const char* auth_passphrase, const char* priv_passphrase,
           const char* context_name, int timeout, unsigned retries,
           unsigned max_msg_size) noexcept override {
    return init_request(address, protocol, port, version, security_name, security_level,
                        auth_protocol, priv_protocol, auth_passphrase, priv_passphrase,
                        context_name, timeout, retries, max_msg_size);
  }
  int get_protocol(const char* text, IKxcNetworkAddress::EProtocol* out) noexcept override {
    return address_protocol(text, out);
  }

 protected:
  virtual ~CKxcSnmpRequestImpl() = default;
};

class CKxcGetData : public CKxcSnmpRequestImpl<IKxcGetData> {
 public:
  CKxcGetData() noexcept = default;

  int add_oid_string(const char* oid, bool instance) noexcept override;
  int add_oid_string(const char* oid, const char* instance, int value) noexcept override;
  int set_data() noexcept override;
  int get_data(IKxcPtrList<IKxsPdu>* list, const char* root) noexcept override;
  int get_data(CKxcString* text) noexcept override;
  int get_data(int* values, int count) noexcept override;
  int get_data(int* value) noexcept override;

 protected:
  ~CKxcGetData() override = default;

 private:
  // A GET through a dispatcher of its own.
  int get() noexcept;
};

class CKxcFindDeviceSnmp : public CKxcSnmpRequestImpl<IKxcFindDeviceSnmp> {
 public:
  CKxcFindDeviceSnmp() noexcept = default;

  int add_oid_string(const char* oid) noexcept override;
  int send_broad_cast(IKxsSnmpPacketList** out) noexcept override;

 protected:
  ~CKxcFindDeviceSnmp() override = default;
};

// New objects owned by the caller; null with KXC_E_OUT_OF_MEMORY in the
// optional err when they cannot be made.
[[nodiscard]] IKxcGetData* kxc_create_get_data(int* err = nullptr) noexcept;
[[nodiscard]] IKxcFindDeviceSnmp* kxc_create_find_device_snmp(int* err = nullptr) noexcept;
