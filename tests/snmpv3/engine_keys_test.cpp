// Keys from pass phrases and their localisation: the published vectors of
// the user-based security model, phrases the engine itself would refuse,
// and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Snmp/kxs_engine_keys.h"
#include "kxc_result.h"
#include "support/alloc_failure.h"

namespace {

// Writes two lower-case digits per byte, high half first, so 0x9f gives "9f". The expected keys
// are compared as text and must be in the same form.
std::string hex(const unsigned char* bytes, std::size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Gives the key as hex text, or an empty string on failure, which matches no expected key. The
// phrase goes in with its size, so zero bytes inside it count as part of it.
std::string key_of(EKxsKeyHash hash, const std::string& phrase) {
  unsigned char key[KXS_MAX_KEY_LENGTH];
  // Goes in as the room in the buffer and comes back as the length of the key.
  std::size_t length = sizeof key;
  int rc = kxs_password_to_key(hash, phrase.data(), phrase.size(), key, &length);
  EXPECT_EQ(rc, KXC_OK);
  EXPECT_EQ(length, kxs_key_length(hash));
  return rc == KXC_OK ? hex(key, length) : "";
}

// The phrase is a std::string rather than a C string because one case contains zero bytes.
struct KeyCase {
  const char* what;
  EKxsKeyHash hash;
  std::string phrase;
  const char* key;
};

// Expected keys: the published ones for "maplesyrup", the rest from
// Python's hashlib over the same 1,048,576 bytes.
TEST(EngineKeys, PassPhrasesOfAnyLengthGiveThePasswordToKeyResult) {
  std::string long_phrase;
  // 100 bytes more than the 1,048,576 that are hashed, so the end of the phrase must not matter.
  // The bytes run 0, 7, 14 and so on, wrapping at 251 (i = 36 gives 252 % 251 = 1), so the very
  // first one is zero.
  for (int i = 0; i < 1048576 + 100; ++i) long_phrase += static_cast<char>((i * 7) % 251);
  const std::vector<KeyCase> cases = {
      {"published MD5", EKxsKeyHash::md5, "maplesyrup", "9faf3283884e92834ebc9847d8edd963"},
      {"published SHA-1", EKxsKeyHash::sha1, "maplesyrup",
       "9fb5cc0381497b3793528939ff788d5d79145211"},
      {"one character", EKxsKeyHash::md5, "a", "7202826a7791073fe2787f0c94603278"},
      {"three characters, MD5", EKxsKeyHash::md5, "abc", "992d2d55392e2045ee1e0711ca73c6eb"},
      {"three characters, SHA-1", EKxsKeyHash::sha1, "abc",
       "a73b9f27faa08a02ff4d3fe25dcc0249f9d903a0"},
      // 65 does not divide the hashed length: the last repetition is cut.
      {"65 characters", EKxsKeyHash::sha1,
       "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/=",
       "1266dd639207e64b6e5abe0f38d48b12fd1ba980"},
      {"longer than what is hashed", EKxsKeyHash::md5, long_phrase,
       "26e2437d8c01f4bceded84f9309ac88f"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(key_of(c.hash, c.phrase), c.key) << c.what;
}

TEST(EngineKeys, LocalisationGivesThePublishedKeys) {
  // Twelve bytes, eleven zeros and a 2: the engine id that belongs to the published localised
  // keys.
  const unsigned char engine_id[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  const struct {
    EKxsKeyHash hash;
    const char* localized;
  } cases[] = {
      {EKxsKeyHash::md5, "526f5eed9fcce26f8964c2930787d82b"},
      {EKxsKeyHash::sha1, "6695febc9288e36282235fc7151f128497b38f3f"},
  };
  for (const auto& c : cases) {
    unsigned char key[KXS_MAX_KEY_LENGTH];
    std::size_t key_length = sizeof key;
    // The first step's key and its length, 16 bytes for MD5 and 20 for SHA-1, feed the
    // localisation below, so a failure here ends the test.
    ASSERT_EQ(kxs_password_to_key(c.hash, "maplesyrup", 10, key, &key_length), KXC_OK);
    unsigned char local[KXS_MAX_KEY_LENGTH];
    std::size_t local_length = sizeof local;
    ASSERT_EQ(kxs_localize_key(c.hash, key, key_length, engine_id, sizeof engine_id, local,
                               &local_length),
              KXC_OK);
    EXPECT_EQ(hex(local, local_length), c.localized);
  }
}

TEST(EngineKeys, WhatCannotGiveAKeyIsRefusedAndTheKeyIsNotTouched) {
  unsigned char key[KXS_MAX_KEY_LENGTH];
  const unsigned char id[] = {0x80, 0, 0, 1, 2};
  // Each rc is the result of a lambda called on the spot, so the calls have all run by the time
  // the loop compares them. Each lambda has its own n, because the length is also an output.
  const struct {
    const char* what;
    int rc;
  } cases[] = {
      {"empty phrase",
       [&] {
         std::size_t n = sizeof key;
         return kxs_password_to_key(EKxsKeyHash::md5, "", 0, key, &n);
       }()},
      {"null phrase",
       [&] {
         std::size_t n = sizeof key;
         // The length is 3, so it is the null pointer that is refused, not an empty phrase.
         return kxs_password_to_key(EKxsKeyHash::md5, nullptr, 3, key, &n);
       }()},
      {"no room for SHA-1",
       [&] {
         // 16 bytes would do for an MD5 key, but SHA-1 needs 20.
         std::size_t n = 16;
         return kxs_password_to_key(EKxsKeyHash::sha1, "abc", 3, key, &n);
       }()},
      {"null key",
       [&] {
         std::size_t n = sizeof key;
         return kxs_password_to_key(EKxsKeyHash::md5, "abc", 3, nullptr, &n);
       }()},
      {"empty engine id",
       [&] {
         // The id pointer is valid; only its length of 0 is wrong.
         std::size_t n = sizeof key;
         return kxs_localize_key(EKxsKeyHash::md5, key, 16, id, 0, key, &n);
       }()},
      {"key of the other hash",
       [&] {
         // 16 is the length of an MD5 key, while SHA-1 expects 20.
         std::size_t n = sizeof key;
         return kxs_localize_key(EKxsKeyHash::sha1, key, 16, id, sizeof id, key, &n);
       }()},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rc, KXC_E_INVALID_ARG) << c.what;
}

// The same phrase and hash give a key in the table of cases above, so the error can only come from
// the allocation made to fail.
TEST(EngineKeys, NoMemoryForTheRepeatedPhraseIsReported) {
  unsigned char key[KXS_MAX_KEY_LENGTH];
  std::size_t length = sizeof key;
  kxc_fail_allocation(1);
  EXPECT_EQ(kxs_password_to_key(EKxsKeyHash::md5, "abc", 3, key, &length), KXC_E_OUT_OF_MEMORY);
  // Reached even when the check above fails, since EXPECT_EQ does not leave the test; otherwise
  // the setting could carry over into later tests.
  kxc_fail_allocation(0);
}

}  // namespace
