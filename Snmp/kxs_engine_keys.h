// The keys of the user-based security model, made here and handed to the
// SNMP engine as keys: the engine's own derivation refuses pass phrases
// shorter than 8 characters, and any non-empty pass phrase must work.
// A pass phrase becomes a key by hashing 1,048,576 bytes of the phrase
// repeated (the password-to-key algorithm of the user-based security model);
// a key is localised to an agent by hashing key, engine id and key again.
#pragma once
#include <cstddef>

enum class EKxsKeyHash {
  md5,   // HMAC-MD5-96: 16-byte keys
  sha1,  // HMAC-SHA-96: 20-byte keys
};

// The largest key of any hash here.
inline constexpr std::size_t KXS_MAX_KEY_LENGTH = 20;

// 16 for MD5, 20 for SHA-1.
std::size_t kxs_key_length(EKxsKeyHash hash) noexcept;

// The key of a pass phrase of `length` bytes (any non-zero length; only the
// first 1,048,576 bytes of a longer one count). REQUIRES: *key_length is the
// room at key. On success key holds kxs_key_length(hash) bytes and
// *key_length says how many. KXC_E_INVALID_ARG for a null or empty phrase, a
// null key or too little room; KXC_E_OUT_OF_MEMORY; KXC_E_FAIL when the hash
// cannot be computed. Nothing of the phrase is left in memory of ours.
int kxs_password_to_key(EKxsKeyHash hash, const char* phrase, std::size_t length,
                        unsigned char* key, std::size_t* key_length) noexcept;

// The key localised to an engine id: hash(key, engine id, key), where the key
// is exactly kxs_key_length(hash) bytes. Results as above; an empty engine
// id is KXC_E_INVALID_ARG.
int kxs_localize_key(EKxsKeyHash hash, const unsigned char* key, std::size_t key_length,
                     const unsigned char* engine_id, std::size_t engine_id_length,
                     unsigned char* out, std::size_t* out_length) noexcept;
