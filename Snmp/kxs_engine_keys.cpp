#include "Snmp/kxs_engine_keys.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

#include "kxc_alloc.h"
#include "kxc_result.h"

namespace {

// The password-to-key algorithm hashes this many bytes of the phrase.
constexpr std::size_t kHashedBytes = 1048576;
// The repeated phrase is hashed from a buffer of whole phrases of about this
// size, in a few calls instead of one per 64 bytes.
constexpr std::size_t kChunk = 65536;

const EVP_MD* digest(EKxsKeyHash hash) noexcept {
  return hash == EKxsKeyHash::md5 ? EVP_md5() : EVP_sha1();
}

class CKxsDigest {
 public:
  explicit CKxsDigest(EKxsKeyHash hash) noexcept : m_context(EVP_MD_CTX_new()) {
    m_ok = m_context != nullptr && EVP_DigestInit_ex(m_context, digest(hash), nullptr) == 1;
  }
  ~CKxsDigest() { EVP_MD_CTX_free(m_context); }
  CKxsDigest(const CKxsDigest&) = delete;
  CKxsDigest& operator=(const CKxsDigest&) = delete;

  void update(const void* data, std::size_t length) noexcept {
    m_ok = m_ok && EVP_DigestUpdate(m_context, data, length) == 1;
  }
  // The digest into out, which has room for KXS_MAX_KEY_LENGTH bytes.
  bool finish(unsigned char* out) noexcept {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    m_ok =
        m_ok && EVP_DigestFinal_ex(m_context, value, &length) == 1 && length <= KXS_MAX_KEY_LENGTH;
    if (m_ok) std::memcpy(out, value, length);
    OPENSSL_cleanse(value, sizeof value);
    return m_ok;
  }

 private:
  EVP_MD_CTX* m_context;
  bool m_ok = false;
};

}  // namespace

std::size_t kxs_key_length(EKxsKeyHash hash) noexcept { return hash == EKxsKeyHash::md5 ? 16 : 20; }

int kxs_password_to_key(EKxsKeyHash hash, const char* phrase, std::size_t length,
                        unsigned char* key, std::size_t* key_length) noexcept {
  if (phrase == nullptr || length == 0 || key == nullptr || key_length == nullptr ||
      *key_length < kxs_key_length(hash)) {
    return KXC_E_INVALID_ARG;
  }
  CKxsDigest md(hash);
  if (length >= kHashedBytes) {
    md.update(phrase, kHashedBytes);
  } else {
    // The hashed stream is the phrase repeated from its first byte, so a
    // buffer of whole phrases serves every part of it.
    std::size_t size = length >= kChunk ? length : length * (kChunk / length);
    auto* buffer = static_cast<unsigned char*>(kxc_alloc(size));
    if (buffer == nullptr) return KXC_E_OUT_OF_MEMORY;
    for (std::size_t at = 0; at < size; at += length) std::memcpy(buffer + at, phrase, length);
    for (std::size_t left = kHashedBytes; left > 0;) {
      std::size_t part = std::min(left, size);
      md.update(buffer, part);
      left -= part;
    }
    OPENSSL_cleanse(buffer, size);
    kxc_free(buffer);
  }
  if (!md.finish(key)) return KXC_E_FAIL;
  *key_length = kxs_key_length(hash);
  return KXC_OK;
}

int kxs_localize_key(EKxsKeyHash hash, const unsigned char* key, std::size_t key_length,
                     const unsigned char* engine_id, std::size_t engine_id_length,
                     unsigned char* out, std::size_t* out_length) noexcept {
  std::size_t size = kxs_key_length(hash);
  if (key == nullptr || key_length != size || engine_id == nullptr || engine_id_length == 0 ||
      out == nullptr || out_length == nullptr || *out_length < size) {
    return KXC_E_INVALID_ARG;
  }
  CKxsDigest md(hash);
  md.update(key, size);
  md.update(engine_id, engine_id_length);
  md.update(key, size);
  if (!md.finish(out)) return KXC_E_FAIL;
  *out_length = size;
  return KXC_OK;
}
