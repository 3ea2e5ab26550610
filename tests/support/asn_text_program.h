// Bytes read as a program of operations on two object identifiers and the
// values of every type with a text form: parse, appends, removals, prefixes,
// comparisons and index forms. After each step both identifiers are checked
// against a model of their text: the cached count, every sub-identifier read,
// the reads past the end, validity. Values are checked to read back from
// their text and from their index form. Used by the libFuzzer target of the
// identifier and value texts and by the ordinary test that runs its corpus.
// Needs no test framework: a broken rule is reported to a handler.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "kxc_asn_object_id.h"
#include "kxc_asn_value.h"
#include "kxc_auto_ptr.h"

namespace asn_text {

// Called with a short description of the rule that did not hold.
using Fail = void (*)(const char* what);

// The rules, from the text alone.
namespace model {

inline std::string text_of(const IKxcAsnObjectID* oid) {
  int length = 0;
  const unsigned char* bytes = oid->get_octets(&length, nullptr);
  return bytes == nullptr ? std::string()
                          : std::string(reinterpret_cast<const char*>(bytes), length);
}

inline unsigned count(const std::string& text) {
  return text.empty() ? 0 : 1 + static_cast<unsigned>(std::count(text.begin(), text.end(), '.'));
}

// Where sub-identifier k begins (k below the count).
inline std::size_t offset(const std::string& text, unsigned k) {
  std::size_t at = 0;
  for (; k > 0; --k) at = text.find('.', at) + 1;
  return at;
}

// Its digits up to the first other character (or a NUL), a number beyond 32
// bits read as 4294967295.
inline std::uint32_t sub_id(const std::string& text, unsigned k) {
  std::uint64_t value = 0;
  for (std::size_t i = offset(text, k); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(text[i] - '0'), UINT32_MAX);
  }
  return static_cast<std::uint32_t>(value);
}

// The text of the first n sub-identifiers.
inline std::string prefix(const std::string& text, unsigned n) {
  if (n == 0) return "";
  if (n >= count(text)) return text;
  return text.substr(0, offset(text, n) - 1);
}

inline bool valid(const std::string& text) {
  if (text.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = std::min(text.find('.', start), text.size());
    std::string part = text.substr(start, end - start);
    if (part.empty() || part.size() > 10 || (part.size() > 1 && part[0] == '0')) return false;
    if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    if (std::stoull(part) > UINT32_MAX) return false;
    if (end == text.size()) return true;
    start = end + 1;
  }
}

// compare_text's order over the texts up to a first NUL.
inline int compare(const std::string& mine, const std::string& theirs) {
  const char* a = mine.c_str();
  const char* b = theirs.c_str();
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (*a != *b) {
      return static_cast<unsigned char>(*a) > static_cast<unsigned char>(*b) ? KXC_OID_AFTER
                                                                             : KXC_OID_BEFORE;
    }
  }
  if (*a != 0) return *a == '.' ? KXC_OID_HAS_PREFIX : KXC_OID_AFTER;
  if (*b == 0) return KXC_OID_EQUAL;
  return *b == '.' ? KXC_OID_PREFIX_OF_OTHER : KXC_OID_BEFORE;
}

}  // namespace model

// Reads the program's operands; past the end every read gives zeros.
class CReader {
 public:
  CReader(const std::uint8_t* data, std::size_t size) : m_at(data), m_end(data + size) {}
  bool done() const { return m_at == m_end; }
  unsigned byte() { return m_at == m_end ? 0 : *m_at++; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return v;
  }
  // A length byte, then that many bytes (fewer at the end).
  std::string text() {
    std::size_t n = byte();
    n = std::min(n, static_cast<std::size_t>(m_end - m_at));
    std::string s(reinterpret_cast<const char*>(m_at), n);
    m_at += n;
    return s;
  }

 private:
  const std::uint8_t* m_at;
  const std::uint8_t* m_end;
};

class CProgram {
 public:
  explicit CProgram(Fail fail) : m_fail(fail) {
    m_oids[0].reset(kxc_create_asn_object_id());
    m_oids[1].reset(kxc_create_asn_object_id());
  }

  void run(const std::uint8_t* data, std::size_t size) {
    if (!m_oids[0] || !m_oids[1]) return;
    CReader in(data, size);
    while (!in.done()) {
      step(in);
      check(m_oids[0].get());
      check(m_oids[1].get());
    }
  }

 private:
  // Texts longer than this are cleared: every check reads them whole.
  static constexpr std::size_t kMaxText = 2048;
  static constexpr int kTags[] = {KXC_ASN_INTEGER,      KXC_ASN_OCTET_STRING, KXC_ASN_OBJECT_ID,
                                  KXC_ASN_IP_ADDRESS,   KXC_ASN_COUNTER,      KXC_ASN_UNSIGNED,
                                  KXC_ASN_TIME_TICKS,   KXC_ASN_OPAQUE,       KXC_ASN_COUNTER64,
                                  KXC_ASN_IPV6_ADDRESS, KXC_ASN_UDP_ADDRESS,  KXC_ASN_IPX_ADDRESS};

  void expect(bool holds, const char* what) {
    if (!holds) m_fail(what);
  }

  static unsigned small(CReader& in) {
    unsigned b = in.byte();
    return b == 0xFF ? KXC_ASN_ALL : b;
  }

  void step(CReader& in) {
    unsigned op = in.byte();
    IKxcAsnObjectID* x = m_oids[op & 1].get();
    IKxcAsnObjectID* other = m_oids[(op >> 1) & 1].get();  // may be x itself
    switch ((op >> 2) % 18) {
      case 0: {
        std::string t = in.text();
        expect(x->parse(t.c_str()) == KXC_OK, "parse");
        break;
      }
      case 1: {
        std::string t = in.text();
        expect(x->set_octets(reinterpret_cast<const unsigned char*>(t.data()),
                             static_cast<int>(t.size())) == KXC_OK,
               "set_octets");
        break;
      }
      case 2: {
        std::string before = model::text_of(x);
        std::string t = in.text();
        expect(x->append_text(t.c_str()) == KXC_OK, "append_text");
        std::string added(t.c_str());
        std::string want = added.empty() ? before : before.empty() ? added : before + "." + added;
        expect(model::text_of(x) == want, "append_text text");
        break;
      }
      case 3: {
        std::string before = model::text_of(x);
        std::uint32_t v = in.u32();
        expect(x->append_sub_id(v) == KXC_OK, "append_sub_id");
        std::string want = (before.empty() ? "" : before + ".") + std::to_string(v);
        expect(model::text_of(x) == want, "append_sub_id text");
        break;
      }
      case 4: {
        std::string before = model::text_of(x);
        std::string added = model::text_of(other);
        expect(x->append_oid(other) == KXC_OK, "append_oid");
        std::string want = added.empty() ? before : before.empty() ? added : before + "." + added;
        expect(model::text_of(x) == want, "append_oid text");
        break;
      }
      case 5: {
        unsigned start = small(in);
        unsigned count = small(in);
        std::string before = model::text_of(x);
        int rc = x->remove_range(start, count);
        expect(rc == (start < model::count(before) ? KXC_OK : KXC_E_INVALID_ARG), "remove_range");
        if (rc != KXC_OK) expect(model::text_of(x) == before, "a refused remove_range changes");
        break;
      }
      case 6: {
        std::string before = model::text_of(x);
        std::string prefix = model::text_of(other);
        int order = model::compare(before, prefix);
        bool matches = order == KXC_OID_EQUAL || order == KXC_OID_HAS_PREFIX;
        int rc = (op & 0x80) != 0 ? x->remove_prefix_text(prefix.c_str()) : x->remove_prefix(other);
        if (prefix.find('\0') == std::string::npos) {
          expect((rc == KXC_OK) == (matches && !before.empty()), "remove_prefix result");
        }
        if (rc != KXC_OK) expect(model::text_of(x) == before, "a refused remove_prefix changes");
        break;
      }
      case 7: {
        unsigned n = small(in);
        std::string before = model::text_of(x);
        int err = 1;
        CKxcAutoPtr<IKxcAsnObjectID> taken(x->take_prefix(n, &err));
        expect(err == KXC_OK && taken, "take_prefix");
        // Handed over through parse, which reads up to a NUL.
        std::string want = model::prefix(before, n).c_str();
        if (taken) expect(model::text_of(taken.get()) == want, "prefix identifier");
        break;
      }
      case 8: {
        unsigned n = small(in);
        std::string before = model::text_of(x);
        int err = 1;
        CKxcAutoPtr<IKxcStringBuffer<char>> taken(x->take_prefix_text(n, &err));
        expect(err == KXC_OK && taken, "take_prefix_text");
        if (taken) {
          std::string got = taken->get_length() == 0
                                ? std::string()
                                : std::string(taken->get_buffer(), taken->get_length());
          expect(got == model::prefix(before, n), "prefix text");
        }
        break;
      }
      case 9: {
        std::string before = model::text_of(x);
        int err = 1;
        std::uint32_t v = x->take_first_sub_id(&err);
        if (before.empty()) {
          expect(err == KXC_E_EMPTY && v == 0xFFFFFFFF, "take_first_sub_id of nothing");
        } else {
          expect(err == KXC_OK && v == model::sub_id(before, 0), "take_first_sub_id");
        }
        break;
      }
      case 10: {
        std::string mine = model::text_of(x);
        std::string theirs = model::text_of(other);
        int err = 1;
        expect(x->compare(other, &err) == model::compare(mine, theirs) && err == KXC_OK, "compare");
        break;
      }
      case 11:
        if ((op & 0x80) != 0) {
          expect(x->copy_from(other) == KXC_OK, "copy_from");
        } else {
          CKxcAutoPtr<IKxcAsnObjectID> copy(other->clone());
          expect(copy && copy->equals(other), "clone");
          if (copy) expect(x->copy_from(copy.get()) == KXC_OK, "copy_from a clone");
        }
        break;
      case 12:
        if ((op & 0x80) != 0) {
          x->clear();
        } else {
          expect(x->set_uint32(in.u32()) == KXC_OK, "set_uint32");
        }
        break;
      case 13:
        std::swap(m_oids[0], m_oids[1]);
        break;
      case 14:
        value_texts(in);
        break;
      case 15:
        append_index(in, x);
        break;
      case 16: {
        CKxcAutoPtr<IKxcAsnValue> v(make_value(in));
        if (!v) break;
        bool implied = (op & 0x80) != 0;
        std::string before = model::text_of(x);
        int rc = x->take_index_into(v.get(), implied, small(in));
        if (rc != KXC_OK) expect(model::text_of(x) == before, "a refused take_index changes");
        break;
      }
      case 17: {
        CKxcAutoPtr<IKxcAsnValue> v(make_value(in));
        if (v) x->read_index_into(v.get(), (op & 0x80) != 0);
        break;
      }
    }
    for (auto& oid : m_oids) {
      if (model::text_of(oid.get()).size() > kMaxText) oid->clear();
    }
  }

  // A value of a tag from the table, parsed from a text of the program.
  CKxcAutoPtr<IKxcAsnValue> make_value(CReader& in) {
    int tag = kTags[in.byte() % (sizeof kTags / sizeof kTags[0])];
    CKxcAutoPtr<IKxcAsnValue> v(kxc_create_asn_value(tag));
    std::string t = in.text();
    if (v) v->parse(t.c_str());
    return v;
  }

  // A valid value's text reads back as the value; so does its index form,
  // written alone and behind what an identifier holds.
  void value_texts(CReader& in) {
    CKxcAutoPtr<IKxcAsnValue> v(make_value(in));
    if (!v || !v->is_valid()) return;
    int tag = v->get_type();
    if (tag != KXC_ASN_OCTET_STRING && tag != KXC_ASN_OPAQUE) {
      int err = 1;
      CKxcAutoPtr<IKxcStringBuffer<char>> text(v->to_string(&err));
      expect(err == KXC_OK && text, "to_string");
      if (!text) return;
      std::string s = text->get_length() == 0 ? std::string()
                                              : std::string(text->get_buffer(), text->get_length());
      CKxcAutoPtr<IKxcAsnValue> back(kxc_create_asn_value(tag));
      expect(back && back->parse(s.c_str()) == KXC_OK && back->equals(v.get()),
             "a value's text reads back");
    }
    for (bool implied : {false, true}) {
      CKxcAutoPtr<IKxcAsnObjectID> index(kxc_create_asn_object_id());
      if (!index || v->write_index_to(index.get(), implied) != KXC_OK) continue;
      expect(index->get_length() == v->get_index_length(implied), "index length");
      CKxcAutoPtr<IKxcAsnValue> back(kxc_create_asn_value(tag));
      expect(back && back->read_index_from(index.get(), implied, KXC_ASN_ALL) == KXC_OK &&
                 back->equals(v.get()),
             "an index reads back");
    }
  }

  void append_index(CReader& in, IKxcAsnObjectID* x) {
    bool implied = (in.byte() & 1) != 0;
    CKxcAutoPtr<IKxcAsnValue> v(make_value(in));
    if (!v) return;
    std::string before = model::text_of(x);
    unsigned kept = static_cast<unsigned>(x->get_length());
    int rc = x->append_index(v.get(), implied);
    if (rc != KXC_OK) {
      expect(model::text_of(x) == before, "a failed append_index changes");
      return;
    }
    if (!v->is_valid() || kept == 0) return;
    // The leading sub-identifiers removed, what is left is the value's index.
    CKxcAutoPtr<IKxcAsnObjectID> rest(x->clone());
    if (!rest) return;
    expect(rest->remove_range(0, kept) == KXC_OK || v->get_index_length(implied) == 0,
           "remove what was there");
    CKxcAutoPtr<IKxcAsnValue> back(kxc_create_asn_value(v->get_type()));
    expect(back && back->read_index_from(rest.get(), implied, KXC_ASN_ALL) == KXC_OK &&
               back->equals(v.get()),
           "an appended index reads back");
  }

  // The identifier agrees with the model of its text.
  void check(IKxcAsnObjectID* oid) {
    std::string text = model::text_of(oid);
    unsigned n = model::count(text);
    expect(oid->get_length() == static_cast<int>(n), "the cached count is the text's");
    expect(oid->is_valid() == model::valid(text), "is_valid");
    for (unsigned k = 0; k < n; ++k) {
      if (k == 32 && n > 64) k = n - 32;  // the first and the last ones
      int err = 1;
      expect(oid->get_at(k, &err) == model::sub_id(text, k) && err == KXC_OK, "get_at");
    }
    int err = 1;
    expect(oid->get_at(n, &err) == 0xFFFFFFFF && err == (n == 0 ? KXC_E_EMPTY : KXC_E_OUT_OF_RANGE),
           "get_at past the end");
  }

  Fail m_fail;
  CKxcAutoPtr<IKxcAsnObjectID> m_oids[2];
};

}  // namespace asn_text
