// How the query and option objects reach an opened device, and the two reads
// every one of their readers is made of: the table read (a walk of one or
// more columns, one row per answer) and the scalar read (one GET). Each read
// is a new get object; nothing is kept between reads.
#pragma once
#include <climits>
#include <cstdint>

#include "kxc_asn_object_id.h"
#include "kxc_asn_value.h"
#include "kxc_network_address.h"
#include "kxc_string.h"
#include "plugin/kxp_plugin_usm.h"

// A row index not below the number of rows last read.
inline constexpr int KXP_E_ROW_INDEX = -11;

// Community texts hold at most this many characters, address texts at most
// KXP_ADDRESS_MAX.
inline constexpr std::size_t KXP_COMMUNITY_MAX = 255;
inline constexpr std::size_t KXP_ADDRESS_MAX = 63;

// One device as its reads address it. The SNMPv3 values are copies taken
// when the object was made: a later search, which resets the plug-in's
// holder, does not change whom the opened device's reads speak for.
struct SKxpDevice {
  IKxcNetworkAddress::EProtocol protocol = IKxcNetworkAddress::PROTOCOL_NONE;
  char address[KXP_ADDRESS_MAX + 1] = {};
  unsigned short port = 0;
  std::uint32_t timeoutMs = 0;
  std::uint32_t retries = 0;
  std::uint32_t maxMsgSize = 0;
  SKxpUsmValues usm;
  char readCommunity[KXP_COMMUNITY_MAX + 1] = {};
  bool readCommunitySet = false;

  // The address (KXC_E_INVALID_ARG, nothing changed, when null or longer than
  // KXP_ADDRESS_MAX).
  int SetAddress(const char* text) noexcept;
  // Copies the holder's version and values.
  void CopySecurity(const IOvxPluginUSM& holder) noexcept;
  // Every read hands it to its get object from now on; KXC_E_INVALID_ARG
  // for null or a text longer than KXP_COMMUNITY_MAX.
  int SetReadCommunity(const char* text) noexcept;
};

// The values of one answer, in the order of the columns asked; null where
// the answer has fewer bindings than columns.
class IKxpRowSink {
 public:
  // A non-zero result ends the read with it.
  virtual int Row(IKxcAsnValue* const* values, unsigned count) noexcept = 0;

 protected:
  ~IKxpRowSink() = default;
};

// A row sink that hands each answer's values to a function of the reader.
template <class F>
class CKxpRows : public IKxpRowSink {
 public:
  explicit CKxpRows(F f) noexcept : m_f(f) {}
  int Row(IKxcAsnValue* const* values, unsigned) noexcept override { return m_f(values); }

 private:
  F m_f;
};

// As IKxpRowSink, with each value's identifier beside it (null where the
// value is).
class IKxpNamedRowSink {
 public:
  virtual int Row(IKxcAsnObjectID* const* names, IKxcAsnValue* const* values,
                  unsigned count) noexcept = 0;

 protected:
  ~IKxpNamedRowSink() = default;
};

// At most this many columns in one table read.
inline constexpr unsigned KXP_MAX_COLUMNS = 16;

// Walks the columns (without instance suffix) under root and hands each
// answer to the sink, in walk order. A root without instances gives no rows
// and KXC_OK. Failed steps are logged to "Ovx" by their names.
int kxp_table_read(const SKxpDevice& device, const char* const* columns, unsigned count,
                   const char* root, IKxpRowSink* sink) noexcept;
int kxp_table_read(const SKxpDevice& device, const char* const* columns, unsigned count,
                   const char* root, IKxpNamedRowSink* sink) noexcept;

// One SET of oid.instance to INTEGER value, with `community` whatever the
// device's read community. KXC_E_OUT_OF_RANGE when the agent refuses it.
int kxp_integer_set(const SKxpDevice& device, const char* community, const char* oid,
                    const char* instance, int value) noexcept;

// One GET of oid (with ".0" when instance): the value's text (unchanged when
// it has none) or its signed number. KXC_E_OUT_OF_RANGE when the answer holds
// no value. A failed fetch is logged unless log_fetch is false.
int kxp_scalar_read(const SKxpDevice& device, const char* oid, bool instance, CKxcString* text,
                    bool log_fetch = true) noexcept;
int kxp_scalar_read(const SKxpDevice& device, const char* oid, bool instance, int* value,
                    bool log_fetch = true) noexcept;

// A value as the readers store it: its text form kept up to size - 1
// bytes, cut on a character boundary of the charset (empty for none or no
// text form), or its signed or unsigned 32-bit number (0 for none or no
// number).
void kxp_value_text(const IKxcAsnValue* value, char* field, std::size_t size,
                    int charset = 0) noexcept;
std::int32_t kxp_value_int(const IKxcAsnValue* value) noexcept;
std::uint32_t kxp_value_uint(const IKxcAsnValue* value) noexcept;

// The part of an answer's identifier after `column`: its first
// sub-identifier, or all of it as dotted text. KXC_E_INVALID_ARG when the
// identifier is not under the column or has nothing after it.
int kxp_instance_first(const IKxcAsnObjectID* name, const char* column,
                       std::uint32_t* first) noexcept;
int kxp_instance_text(const IKxcAsnObjectID* name, const char* column, CKxcString* text) noexcept;

// The get and find objects take a signed time-out: one longer than they can
// hold is as good as endless, not negative.
inline int kxp_timeout_arg(std::uint32_t ms) noexcept {
  return ms > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

// Writes the step's name to the log session "Ovx" at the error level.
void kxp_log_step(const char* step) noexcept;
