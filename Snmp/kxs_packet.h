// Packets: a PDU with the target it goes to or came from; raw packets: the
// bytes of one encoded message; and the owning lists of packets and PDUs.
#pragma once
#include "Snmp/kxs_pdu.h"
#include "Snmp/kxs_snmp_target.h"
#include "kxc_ptr_list.h"

class IKxsSnmpPacket {
 public:
  virtual void release() noexcept = 0;
  // Clones of target and PDU where present.
  virtual IKxsSnmpPacket* clone(int* err = nullptr) const noexcept = 0;
  // PDUs and targets equal by their own equals (both absent counts as equal).
  virtual bool equals(const IKxsSnmpPacket* other) const noexcept = 0;
  // Adopt (null allowed).
  virtual void set_target(IKxsSnmpTarget* target) noexcept = 0;
  virtual void set_pdu(IKxsPdu* pdu) noexcept = 0;
  virtual IKxsSnmpTarget* detach_target() noexcept = 0;
  virtual IKxsPdu* detach_pdu() noexcept = 0;
  // Lent.
  virtual IKxsSnmpTarget* get_target() const noexcept = 0;
  virtual IKxsPdu* get_pdu() const noexcept = 0;

 protected:
  ~IKxsSnmpPacket() = default;
};

// The owning list of packets a broadcast hands out.
using IKxsSnmpPacketList = IKxcPtrList<IKxsSnmpPacket>;

// A byte buffer and a cursor into it. The encoder writes a message backwards
// from the end of the buffer and leaves the cursor on its first byte; the
// decoder reads from the cursor to the end.
class IKxsRawPacket {
 public:
  // How the buffer is freed.
  enum EMode : int {
    MODE_NOT_OWNED = 0,
    MODE_NEW_ARRAY = 1,  // new[], freed with delete[]
    MODE_C_HEAP = 2,     // malloc, freed with free
  };

  virtual void release() noexcept = 0;
  // Frees the old buffer by its mode and holds the new one; cursor at its start.
  virtual void attach(unsigned char* buffer, unsigned length, int mode) noexcept = 0;
  // Hands out buffer and length; the packet then holds nothing.
  virtual unsigned char* detach(unsigned* length_out) noexcept = 0;
  virtual void free_buffer() noexcept = 0;
  virtual unsigned char* get_buffer() noexcept = 0;
  virtual const unsigned char* get_buffer() const noexcept = 0;
  virtual unsigned get_length() const noexcept = 0;
  // A new[] block of n bytes attached with MODE_NEW_ARRAY (one of at least
  // n bytes that the packet already got so serves again); false, and the
  // packet unchanged, when it cannot be had.
  virtual bool allocate(unsigned n) noexcept = 0;
  virtual unsigned char* get_position() const noexcept = 0;
  // An offset beyond the buffer puts the cursor at its end.
  virtual void set_position(unsigned offset) noexcept = 0;
  // Bytes from the cursor to the end.
  virtual unsigned get_remaining() const noexcept = 0;

 protected:
  ~IKxsRawPacket() = default;
};

class CKxsSnmpPacket : public IKxsSnmpPacket {
 public:
  CKxsSnmpPacket() noexcept = default;
  CKxsSnmpPacket(const CKxsSnmpPacket&) = delete;
  CKxsSnmpPacket& operator=(const CKxsSnmpPacket&) = delete;

  void release() noexcept override;
  IKxsSnmpPacket* clone(int* err) const noexcept override;
  bool equals(const IKxsSnmpPacket* other) const noexcept override;
  void set_target(IKxsSnmpTarget* target) noexcept override;
  void set_pdu(IKxsPdu* pdu) noexcept override;
  IKxsSnmpTarget* detach_target() noexcept override;
  IKxsPdu* detach_pdu() noexcept override;
  IKxsSnmpTarget* get_target() const noexcept override { return m_target; }
  IKxsPdu* get_pdu() const noexcept override { return m_pdu; }

 protected:
  virtual ~CKxsSnmpPacket();

 private:
  IKxsPdu* m_pdu = nullptr;
  IKxsSnmpTarget* m_target = nullptr;
};

class CKxsRawPacket : public IKxsRawPacket {
 public:
  CKxsRawPacket() noexcept = default;
  CKxsRawPacket(const CKxsRawPacket&) = delete;
  CKxsRawPacket& operator=(const CKxsRawPacket&) = delete;

  void release() noexcept override;
  void attach(unsigned char* buffer, unsigned length, int mode) noexcept override;
  unsigned char* detach(unsigned* length_out) noexcept override;
  void free_buffer() noexcept override;
  unsigned char* get_buffer() noexcept override { return m_buffer; }
  const unsigned char* get_buffer() const noexcept override { return m_buffer; }
  unsigned get_length() const noexcept override { return m_length; }
  bool allocate(unsigned n) noexcept override;
  unsigned char* get_position() const noexcept override { return m_cursor; }
  void set_position(unsigned offset) noexcept override;
  unsigned get_remaining() const noexcept override;

 protected:
  virtual ~CKxsRawPacket();

 private:
  unsigned char* m_buffer = nullptr;
  unsigned char* m_cursor = nullptr;
  unsigned m_length = 0;
  unsigned m_capacity = 0;  // of a block allocate made; 0 for any other
  int m_mode = MODE_NEW_ARRAY;
};

// Factories: a new object owned by the caller, or null with
// KXC_E_OUT_OF_MEMORY in the optional err.
[[nodiscard]] IKxsSnmpPacket* kxs_create_snmp_packet(int* err = nullptr) noexcept;
// No buffer, MODE_NEW_ARRAY.
[[nodiscard]] IKxsRawPacket* kxs_create_raw_packet(int* err = nullptr) noexcept;
