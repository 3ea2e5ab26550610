// Helpers of the value tests: owning holders and the texts of values.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "kxc_asn_object_id.h"
#include "kxc_asn_value.h"
#include "kxc_auto_ptr.h"

namespace asn_test {

using Value = CKxcAutoPtr<IKxcAsnValue>;
using Oid = CKxcAutoPtr<IKxcAsnObjectID>;
using Buffer = CKxcAutoPtr<IKxcStringBuffer<char>>;

inline std::string text_of(const IKxcStringBuffer<char>* buffer) {
  return buffer->get_length() == 0 ? std::string()
                                   : std::string(buffer->get_buffer(), buffer->get_length());
}

// The text form; "<rc>" when there is none.
inline std::string text_of(const IKxcAsnValue* value) {
  int err = 1;
  Buffer buffer(value->to_string(&err));
  if (!buffer) return "<no buffer>";
  if (err != KXC_OK) return "<" + std::to_string(err) + ">";
  return text_of(buffer.get());
}

inline std::string bytes_of(const IKxcAsnValue* value) {
  int length = -1;
  int err = 1;
  const unsigned char* octets = value->get_octets(&length, &err);
  if (err != KXC_OK) return "<" + std::to_string(err) + ">";
  return length == 0 ? std::string() : std::string(reinterpret_cast<const char*>(octets), length);
}

inline Value make_value(int tag) {
  int err = 1;
  Value value(kxc_create_asn_value(tag, &err));
  EXPECT_EQ(err, KXC_OK) << std::hex << tag;
  EXPECT_TRUE(value) << std::hex << tag;
  return value;
}

inline Value make_value(int tag, const char* text) {
  Value value = make_value(tag);
  EXPECT_EQ(value->parse(text), KXC_OK) << std::hex << tag << " " << text;
  return value;
}

// Any text, well formed or not, as parse stores it.
inline Oid make_oid(const char* text) {
  int err = 1;
  Oid oid(kxc_create_asn_object_id(&err));
  EXPECT_EQ(err, KXC_OK);
  EXPECT_EQ(oid->parse(text), KXC_OK);
  return oid;
}

inline std::string oid_text(const IKxcAsnObjectID* oid) { return text_of(oid); }

// The count a fresh identifier of the same text finds.
inline int recount(const IKxcAsnObjectID* oid) {
  return make_oid(oid_text(oid).c_str())->get_length();
}

}  // namespace asn_test
