// The translator registry: the one entry through which requests of versions
// 1 and 2c are encoded and answers decoded. It knows the translator creators
// by name and works with the selected one's encoders and decoders; the
// library's only creator, "TransStream" (the BER codec), registers itself
// when the library loads.
#pragma once
#include "Snmp/kxs_ber_codec.h"
#include "Snmp/kxs_packet.h"
#include "kxc_ptr_list.h"

// Makes the encoders and decoders of one kind of translation.
class CKxsTranslatorCreator {
 public:
  CKxsTranslatorCreator() noexcept = default;
  CKxsTranslatorCreator(const CKxsTranslatorCreator&) = delete;
  CKxsTranslatorCreator& operator=(const CKxsTranslatorCreator&) = delete;

  virtual const char* get_name() const noexcept = 0;
  // New objects owned by the caller, or null with KXC_E_OUT_OF_MEMORY.
  virtual CKxsEncodePacket* create_encoder(int* err = nullptr) noexcept = 0;
  virtual CKxsDecodePacket* create_decoder(int* err = nullptr) noexcept = 0;
  // Encodes as IKxsSnmpTranslator::encode does, by default with a new
  // encoder.
  virtual int encode(IKxsSnmpPacket* packet, IKxsRawPacket* raw, int* written) noexcept;

 protected:
  ~CKxsTranslatorCreator() = default;
  static int encode_with(CKxsEncodePacket* encoder, IKxsSnmpPacket* packet, IKxsRawPacket* raw,
                         int* written) noexcept;
};

// "TransStream": the BER codec of versions 1 and 2c.
class CKxsStreamTranslatorCreator : public CKxsTranslatorCreator {
 public:
  // Registers with the process's registry: the library has one such
  // creator, a global object.
  CKxsStreamTranslatorCreator() noexcept;

  const char* get_name() const noexcept override { return "TransStream"; }
  CKxsEncodePacket* create_encoder(int* err) noexcept override;
  CKxsDecodePacket* create_decoder(int* err) noexcept override;
  int encode(IKxsSnmpPacket* packet, IKxsRawPacket* raw, int* written) noexcept override;
};

class IKxsSnmpTranslator {
 public:
  // Selects the creator of that name (KXC_E_INVALID_ARG when none is
  // registered, the selection unchanged); null deselects.
  virtual int select(const char* name) noexcept = 0;
  // The selected creator's name, or null.
  virtual const char* get_name() const noexcept = 0;
  // Encodes into raw, which then holds the message from its cursor on.
  // written, when not null, receives the bindings written completely
  // (counted from the end of the list), also when the encode failed. The
  // caller keeps the PDU and target. Nothing selected: KXC_E_EMPTY.
  virtual int encode(IKxsPdu* pdu, IKxsSnmpTarget* target, IKxsRawPacket* raw,
                     int* written) noexcept = 0;
  virtual int encode(IKxsSnmpPacket* packet, IKxsRawPacket* raw, int* written) noexcept = 0;
  // Decodes the message at raw's cursor into the PDU and target; kind is the
  // target to make when there is none (IKxsSnmpTarget::KIND_NONE: none).
  virtual int decode(IKxsRawPacket* raw, IKxsPdu* pdu, IKxsSnmpTarget* target,
                     int kind) noexcept = 0;
  virtual int decode(IKxsRawPacket* raw, IKxsSnmpPacket* packet, int kind) noexcept = 0;
  // Decodes only as far as the PDU's header; the out-values are written on success only.
  virtual int decode_header(IKxsRawPacket* raw, int* error_status, int* request_id,
                            int kind) noexcept = 0;

 protected:
  ~IKxsSnmpTranslator() = default;
};

class CKxsSnmpTranslator : public IKxsSnmpTranslator {
 public:
  CKxsSnmpTranslator() noexcept = default;
  ~CKxsSnmpTranslator();
  CKxsSnmpTranslator(const CKxsSnmpTranslator&) = delete;
  CKxsSnmpTranslator& operator=(const CKxsSnmpTranslator&) = delete;

  // Adds the creator in front of those registered (the registry does not own
  // it) and selects it.
  int register_creator(CKxsTranslatorCreator* creator) noexcept;

  int select(const char* name) noexcept override;
  const char* get_name() const noexcept override;
  int encode(IKxsPdu* pdu, IKxsSnmpTarget* target, IKxsRawPacket* raw,
             int* written) noexcept override;
  int encode(IKxsSnmpPacket* packet, IKxsRawPacket* raw, int* written) noexcept override;
  int decode(IKxsRawPacket* raw, IKxsPdu* pdu, IKxsSnmpTarget* target, int kind) noexcept override;
  int decode(IKxsRawPacket* raw, IKxsSnmpPacket* packet, int kind) noexcept override;
  int decode_header(IKxsRawPacket* raw, int* error_status, int* request_id,
                    int kind) noexcept override;

 private:
  IKxcPtrList<CKxsTranslatorCreator>* m_creators = nullptr;
  CKxsTranslatorCreator* m_selected = nullptr;
};

// The registry of the process, made on first use; "TransStream" is
// registered and selected while the library loads.
CKxsSnmpTranslator* kxs_get_translator() noexcept;
