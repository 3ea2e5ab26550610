/*
 * Holds a network address as a text buffer, a protocol and a port, and offers factories that make
 * one empty or from a text. Texts have their hexadecimal letters folded to lower case on the way
 * in, while questions about their meaning (protocol, canonical form, same host) go to the
 * functions of the socket utility. The object owns its buffer, and setters build the new one
 * before they give up the old, so a failed call leaves the address as it was.
 */
#include "kxc_network_address.h"

#include <cstring>

#include "kxc_alloc.h"
#include "kxc_auto_ptr.h"
#include "kxc_resource.h"
#include "kxc_result.h"
#include "kxc_socket_util.h"

namespace {

using EProtocol = IKxcNetworkAddress::EProtocol;
using Buffer = CKxcAutoPtr<IKxcStringBuffer<char>>;

class CKxcNetworkAddress final : public IKxcNetworkAddress {
 public:
  CKxcNetworkAddress() noexcept = default;
  CKxcNetworkAddress(const CKxcNetworkAddress&) = delete;
  CKxcNetworkAddress& operator=(const CKxcNetworkAddress&) = delete;

  // The destructor is private, so an address lives on the heap and ends through this call.
  void release() noexcept override { delete this; }
  int set_address(const char* text) noexcept override;
  int set(const char* text, EProtocol protocol, unsigned short port) noexcept override;
  // Lends the address's own buffer, which the next change of text releases; get() hands out a
  // clone instead.
  IKxcStringBuffer<char>* get_address_buffer() const noexcept override { return m_text; }
  int get(IKxcStringBuffer<char>** text, EProtocol* protocol,
          unsigned short* port) const noexcept override;
  // The protocol is stored without a check against the text, unlike in set_address.
  int set_protocol(EProtocol protocol) noexcept override {
    m_protocol = protocol;
    return KXC_OK;
  }
  int set_port(unsigned short port) noexcept override {
    m_port = port;
    return KXC_OK;
  }
  EProtocol get_protocol() const noexcept override { return m_protocol; }
  unsigned short get_port() const noexcept override { return m_port; }
  bool equals(const IKxcNetworkAddress* other) const noexcept override;
  int clone(IKxcNetworkAddress** out) const noexcept override;
  bool is_address_text() const noexcept override;
  int resolve() noexcept override;
  const char* get_address() const noexcept override;

 private:
  ~CKxcNetworkAddress() {
    if (m_text != nullptr) m_text->release();
  }
  // Takes over the caller's hold on the new buffer.
  void replace_text(IKxcStringBuffer<char>* text) noexcept {
    if (m_text != nullptr) m_text->release();
    m_text = text;
  }
  // The text of a set address; null while none is set.
  const char* text() const noexcept {
    // A buffer object without characters counts as no text, so this can be null while m_text is
    // not.
    return m_text != nullptr && m_text->get_buffer() != nullptr ? m_text->get_buffer() : nullptr;
  }

  IKxcStringBuffer<char>* m_text = nullptr;
  // While this is PROTOCOL_NONE, set_address accepts a text of whichever protocol it finds.
  EProtocol m_protocol = PROTOCOL_NONE;
  unsigned short m_port = 0;
};

// A new buffer with the text, its letters "A" to "F" in lower case (the
// hexadecimal digits of IPv6 and IPX texts); null with the failure in *err.
IKxcStringBuffer<char>* folded(const char* text, int* err) noexcept {
  std::size_t length = std::strlen(text);
  // The length is passed to assign as a 32-bit unsigned, so a longer text would be cut by the
  // cast.
  if (length > 0xffffffffu) {
    *err = KXC_E_OUT_OF_MEMORY;
    return nullptr;
  }
  char small[64];
  // Texts of up to 63 characters are folded on the stack; from 64 on the heap block is used. With
  // size 0 no block is allocated.
  CKxcHeapBuffer large(length < sizeof small ? 0 : length);
  char* work = length < sizeof small ? small : static_cast<char*>(large.get());
  if (work == nullptr) {
    *err = KXC_E_OUT_OF_MEMORY;
    return nullptr;
  }
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    // Upper and lower case letters lie 32 apart in ASCII: 'A' is 65 and 'a' is 97. Thus "FE80::1"
    // becomes "fe80::1".
    work[i] = c >= 'A' && c <= 'F' ? static_cast<char>(c + 32) : c;
  }
  // The work area has no terminator, which is why assign gets the length as well.
  Buffer buffer(kxc_create_string_buffer(err));
  if (!buffer) return nullptr;
  *err = buffer->assign(work, static_cast<unsigned>(length));
  return *err == KXC_OK ? buffer.detach() : nullptr;
}

int CKxcNetworkAddress::set_address(const char* text) noexcept {
  if (text == nullptr) return KXC_E_INVALID_ARG;
  int err = KXC_OK;
  Buffer fresh(folded(text, &err));
  if (!fresh) return err;
  EProtocol found = PROTOCOL_NONE;
  if (int r = kxc_get_address_protocol(text, &found); r != KXC_OK) return r;
  // Once a protocol is set, a new text must match it: an address holding PROTOCOL_UDP refuses an
  // IPv6 text and keeps its old one.
  if (m_protocol != PROTOCOL_NONE && m_protocol != found) return KXC_E_INVALID_ARG;
  m_protocol = found;
  replace_text(fresh.detach());
  return KXC_OK;
}

// Stores the text without asking what protocol it has. Port 0 and PROTOCOL_NONE mean "keep the
// present value": on an address with port 80, passing port 0 leaves 80.
int CKxcNetworkAddress::set(const char* text, EProtocol protocol, unsigned short port) noexcept {
  if (text == nullptr) return KXC_E_INVALID_ARG;
  int err = KXC_OK;
  IKxcStringBuffer<char>* fresh = folded(text, &err);
  if (fresh == nullptr) return err;
  if (port != 0) m_port = port;
  if (protocol != PROTOCOL_NONE) m_protocol = protocol;
  replace_text(fresh);
  return KXC_OK;
}

// The caller gets a separate buffer to release. The protocol and port pointers may be null, and
// they are written after the clone has succeeded.
int CKxcNetworkAddress::get(IKxcStringBuffer<char>** out, EProtocol* protocol,
                            unsigned short* port) const noexcept {
  if (out == nullptr) return KXC_E_INVALID_ARG;
  *out = nullptr;
  if (m_text == nullptr) return KXC_E_INVALID_ARG;
  if (int r = m_text->clone(out); r != KXC_OK) return r;
  if (protocol != nullptr) *protocol = m_protocol;
  if (port != nullptr) *port = m_port;
  return KXC_OK;
}

// Addresses without a text name no host: they equal nothing.
bool CKxcNetworkAddress::equals(const IKxcNetworkAddress* other) const noexcept {
  if (other == nullptr || text() == nullptr || other->get_address_buffer() == nullptr) {
    return false;
  }
  bool same = false;
  if (kxc_is_same_host(other->get_address(), text(), &same) != KXC_OK) return false;
  unsigned short port = other->get_port();
  // Port 0 in the other address matches whatever port this one has. The reverse does not hold:
  // port 0 here does not match 80 there, so the order of the operands matters.
  return same && other->get_protocol() == m_protocol && (port == 0 || port == m_port);
}

int CKxcNetworkAddress::clone(IKxcNetworkAddress** out) const noexcept {
  if (out == nullptr) return KXC_E_INVALID_ARG;
  *out = nullptr;
  CKxcAutoPtr<IKxcNetworkAddress> copy(kxc_new<CKxcNetworkAddress>());
  if (!copy) return KXC_E_OUT_OF_MEMORY;
  if (m_text != nullptr) {
    // set() skips port 0 and PROTOCOL_NONE, but the fresh copy starts with just those values, so
    // the result still agrees. get_address() gives "" where text() would give null, which set()
    // refuses.
    if (int r = copy->set(get_address(), m_protocol, m_port); r != KXC_OK) return r;
  } else {
    // Nothing but the protocol and port to copy.
    copy->set_protocol(m_protocol);
    copy->set_port(m_port);
  }
  *out = copy.detach();
  return KXC_OK;
}

bool CKxcNetworkAddress::is_address_text() const noexcept {
  bool is_address = false;
  // A failed check, such as a text that is no numeric address, also answers false.
  return text() != nullptr && kxc_is_address_text(text(), &is_address) == KXC_OK && is_address;
}

// Replaces the text by its canonical numeric form; protocol and port stay. Host names are not
// looked up, so a name fails and the old text remains.
int CKxcNetworkAddress::resolve() noexcept {
  if (text() == nullptr) return KXC_E_INVALID_ARG;
  IKxcStringBuffer<char>* canonical = nullptr;
  if (int r = kxc_get_host_address(text(), &canonical); r != KXC_OK) return r;
  replace_text(canonical);
  return KXC_OK;
}

const char* CKxcNetworkAddress::get_address() const noexcept {
  const char* t = text();
  return t != nullptr ? t : "";
}

}  // namespace

IKxcNetworkAddress* kxc_create_network_address(int* err) noexcept {
  return kxc_create<CKxcNetworkAddress>(err);
}

IKxcNetworkAddress* kxc_create_network_address_from_text(const char* text, unsigned short port,
                                                         int* err) noexcept {
  if (text == nullptr) {
    kxc_set_result(err, KXC_E_INVALID_ARG);
    return nullptr;
  }
  CKxcAutoPtr<IKxcNetworkAddress> address(kxc_create<CKxcNetworkAddress>(err));
  if (!address) return nullptr;
  EProtocol protocol = IKxcNetworkAddress::PROTOCOL_NONE;
  // The protocol is found first, so a text that is not recognised yields null and the reason in
  // err.
  if (int r = kxc_get_address_protocol(text, &protocol); r != KXC_OK) {
    kxc_set_result(err, r);
    return nullptr;
  }
  kxc_set_result(err, address->set(text, protocol, port));
  return address.detach();
}
