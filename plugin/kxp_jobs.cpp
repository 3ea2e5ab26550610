// Jobs and character sets of the query object. A job's texts are not in its
// row: they are looked up in the device's table of localized texts, by the
// text's group and number and the job texts' character set, which is read
// once and kept.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kxc_asn_octet_string.h"
#include "kxc_auto_ptr.h"
#include "plugin/kxp_bidi.h"
#include "plugin/kxp_text.h"

namespace {

// Fills m_jobRows from one walk over the job columns and finds the character sets that the texts
// depend on. GetNumberOfJobInfo drives it: while m_jobCharSet is 0 it has GetCharSet read it, then
// it clears the rows and has refresh_job_table append those of the wanted kind. GetJobInfo hands
// out the stored rows by index, so a count has to come first. Each looked-up text costs a request
// of its own, whose object identifier ends in m_jobCharSet.
constexpr char kJobs[] = "1.3.6.1.4.1.32473.8.59";
constexpr char kLocalizedText[] = "1.3.6.1.4.1.32473.8.51.5.1.1.4";
constexpr char kPrtGeneralCurrentLocalization[] = "1.3.6.1.2.1.43.5.1.1.2";
constexpr char kPrtLocalizationCharacterSet[] = "1.3.6.1.2.1.43.7.1.1.4";
constexpr char kJobCharsetColumn[] = "1.3.6.1.4.1.32473.8.51.3.1.1.1";
constexpr char kJobCharsetBase[] = "1.3.6.1.4.1.32473.8.51.4.1.1.7";
constexpr int kStateCode17 = 17;
constexpr unsigned kIndexOctets = 8;

// The job columns, in the order they are asked and read.
enum EJobColumn : unsigned {
  kType,    // .6.1.1.4
  kState,   // .6.1.1.9
  kValue3,  // .6.1.1.10
  kValue4,  // .16.1.1.5
  kValue5,  // .16.1.1.6
  kText1,   // .6.1.1.5
  kText2,   // .6.1.1.6
  kText3,   // .10.1.1.7, whose instance also carries text4
  kText5,   // .6.1.1.3
  kTime1,   // .10.1.1.10
  kTime2,   // .16.1.1.4
  kTime3,   // .16.1.1.7
  kJobColumns
};
// Indexed by EJobColumn, so both lists must change together: a suffix out of place would put one
// column's values into another column's field.
constexpr const char* kJobColumnSuffix[kJobColumns] = {
    ".6.1.1.4", ".6.1.1.9",  ".6.1.1.10", ".16.1.1.5",  ".16.1.1.6", ".6.1.1.5",
    ".6.1.1.6", ".10.1.1.7", ".6.1.1.3",  ".10.1.1.10", ".16.1.1.4", ".16.1.1.7"};

// A kind other than the two tested lets every state through.
bool admits(unsigned kind, int state) noexcept {
  if (kind == KXP_JOBS_NOT_17) return state != kStateCode17;
  if (kind == KXP_JOBS_17) return state == kStateCode17;
  return true;
}

// A null value or a failed read is not an error here: the length drops to 0 and every field of the
// time comes out as 0.
void unpack(const IKxcAsnValue* value, JobDateTime* out) noexcept {
  int length = 0;
  int rc = KXC_OK;
  const unsigned char* octets = value == nullptr ? nullptr : value->get_octets(&length, &rc);
  if (octets == nullptr || rc != KXC_OK) length = 0;
  COvxPluginBiDi::UnpackDateAndTime(octets, length, out);
}

// Calls f(name, value) for each answer of one column.
template <class F>
class CColumnRows : public IKxpNamedRowSink {
 public:
  // F is deduced from this argument, which lets the callers below pass a lambda without naming its
  // type.
  explicit CColumnRows(F f) noexcept : m_f(f) {}
  int Row(IKxcAsnObjectID* const* names, IKxcAsnValue* const* values,
          unsigned count) noexcept override {
    return m_f(names, values, count);
  }

 private:
  F m_f;
};

}  // namespace

void COvxPluginBiDi::UnpackDateAndTime(const unsigned char* octets, int length,
                                       JobDateTime* out) noexcept {
  // Octets past the length read as 0, so a short value gives a partly filled time, and a null
  // pointer with length 0 is not dereferenced.
  auto at = [&](int i) -> std::uint16_t { return i < length ? octets[i] : 0; };
  // The year is two octets, high one first: 7 and 232 give 7 * 256 + 232 = 2024. Octets after the
  // seventh are ignored.
  out->year = static_cast<std::uint16_t>(at(0) * 256 + at(1));
  out->month = at(2);
  out->day = at(3);
  out->hour = at(4);
  out->minutes = at(5);
  out->seconds = at(6);
}

int COvxPluginBiDi::BuildJobIndex(const char* jobId, CKxcString* out) noexcept {
  if (jobId == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  // "101." and the length, then at most four characters per byte.
  std::size_t n = std::strlen(jobId);
  char number[32];
  std::snprintf(number, sizeof number, "101.%zu", n);
  out->clear();
  *out += number;
  // Counts the characters that should have arrived, 5 + 3 + 3 = 11 for "AB", because the appends
  // themselves report no failure.
  std::size_t expected = std::strlen(number);
  for (std::size_t i = 0; i < n; ++i) {
    // Without the cast a byte above 127 could be sign-extended where char is signed and print as a
    // huge number instead of, say, 233.
    std::snprintf(number, sizeof number, ".%u", static_cast<unsigned char>(jobId[i]));
    *out += number;
    expected += std::strlen(number);
  }
  // The string degrades to empty when it cannot grow.
  return out->get_length() == expected ? KXC_OK : KXC_E_OUT_OF_MEMORY;
}

// Recovers a text that is encoded in an instance's sub-identifiers. It is cut at the first zero
// octet and to what the field holds.
int COvxPluginBiDi::ReadIndexOctets(const char* suffix, char (&out)[256]) noexcept {
  if (suffix == nullptr) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcAsnObjectID> index(kxc_create_asn_object_id_from_text(suffix, &rc));
  if (!index) return rc;
  // The leading sub-identifiers are not part of the text and have to go before the octets are
  // read.
  rc = index->remove_range(0, 2);
  if (rc != KXC_OK) return rc;
  CKxcAutoPtr<IKxcAsnValue> octets(kxc_create_asn_value(KXC_ASN_OCTET_STRING, &rc));
  if (!octets) return rc;
  // Nothing left after the cut is accepted: the index read is skipped rather than reported as an
  // error.
  if (index->get_length() > 0) {
    rc = octets->read_index_from(index.get(), true, kIndexOctets);
    if (rc != KXC_OK) return rc;
  }
  int length = 0;
  const unsigned char* bytes = octets->get_octets(&length, &rc);
  std::size_t n = 0;
  while (bytes != nullptr && n < static_cast<std::size_t>(length) && bytes[n] != 0) ++n;
  kxp_keep_text(out, sizeof out, reinterpret_cast<const char*>(bytes), n);
  return KXC_OK;
}

int COvxPluginBiDi::GetIndexedInteger(const char* base, long first, long second,
                                      int* out) noexcept {
  if (base == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  char oid[320];
  // snprintf returns the length the whole text needs, so a result of the buffer size or more means
  // it was cut. A cut identifier would name a different object.
  if (std::snprintf(oid, sizeof oid, "%s.%ld.%ld", base, first, second) >=
      static_cast<int>(sizeof oid)) {
    return KXC_E_INVALID_ARG;
  }
  // Read as text: an agent without the entry answers an empty value, which
  // has no text, where its integer reading would be a plausible -1.
  CKxcString text;
  int rc = kxp_scalar_read(m_device, oid, false, &text);
  if (rc != KXC_OK) return rc;
  // strtol sets errno on overflow but does not reset it on success, so an old value would look
  // like a failure.
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.get_text(), &end, 10);
  // The whole text must be one number. The int limits matter where long is wider than int, and
  // *out is not written on any failure.
  if (text.is_empty() || *end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX) {
    return KXC_E_OUT_OF_RANGE;
  }
  *out = static_cast<int>(value);
  return KXC_OK;
}

// Needs m_jobCharSet to be set already, as it is the last sub-identifier: group 3, number 12 and
// set 106 ask for the column's instance .3.12.106. The column and three numbers of up to 20
// characters each fit the 128 bytes, so no length check is made.
int COvxPluginBiDi::GetLocalizedText(long first, long second, char (&out)[256]) noexcept {
  char oid[128];
  std::snprintf(oid, sizeof oid, "%s.%ld.%ld.%ld", kLocalizedText, first, second,
                static_cast<long>(m_jobCharSet));
  CKxcString text;
  int rc = kxp_scalar_read(m_device, oid, false, &text);
  if (rc != KXC_OK) return rc;
  kxp_keep_chars(out, sizeof out, text.get_text(), text.get_length(), m_jobCharSet);
  return KXC_OK;
}

// Joins two tables: a row's first instance number and its value together index base. Instance 1
// with value 2 reads base.1.2. Each row writes the same target, so with several rows the last one
// read successfully stands.
int COvxPluginBiDi::WalkAndGetIndexed(const char* column, const char* base, int* target) noexcept {
  if (column == nullptr || base == nullptr || target == nullptr) return KXC_E_INVALID_ARG;
  unsigned rows = 0;
  CColumnRows walk(
      [&](IKxcAsnObjectID* const* names, IKxcAsnValue* const* values, unsigned) -> int {
        std::uint32_t first = 0;
        int rc = kxp_instance_first(names[0], column, &first);
        if (rc != KXC_OK) return rc;
        ++rows;
        return GetIndexedInteger(base, static_cast<long>(first), kxp_value_int(values[0]), target);
      });
  const char* const columns[] = {column};
  int rc = kxp_table_read(m_device, columns, 1, column, &walk);
  if (rc != KXC_OK) return rc;
  // Without rows the target would keep a value the device never gave.
  return rows == 0 ? KXC_E_OUT_OF_RANGE : KXC_OK;
}

int COvxPluginBiDi::GetCharSet(unsigned kind, int* out) noexcept {
  if (out == nullptr || kind > KXP_CHARSET_JOBS) return KXC_E_INVALID_ARG;
  // The result goes straight into the member, which is how the set is kept for later calls. The
  // caller's copy is written only on success.
  int* target = kind == KXP_CHARSET_PRINTER ? &m_printerCharSet : &m_jobCharSet;
  int rc =
      kind == KXP_CHARSET_PRINTER
          ? WalkAndGetIndexed(kPrtGeneralCurrentLocalization, kPrtLocalizationCharacterSet, target)
          : WalkAndGetIndexed(kJobCharsetColumn, kJobCharsetBase, target);
  if (rc != KXC_OK) return rc;
  *out = *target;
  return KXC_OK;
}

// Appends to m_jobRows without clearing it; the caller does that. The state is tested after the
// row is complete, so the texts of rows that are then dropped are requested too.
int COvxPluginBiDi::refresh_job_table(unsigned kind) noexcept {
  // The longest suffix has 10 characters, which fits in the 12 added. The array must live as long
  // as columns, whose pointers lead into it.
  char texts[kJobColumns][sizeof kJobs + 12];
  const char* columns[kJobColumns];
  for (unsigned i = 0; i < kJobColumns; ++i) {
    std::snprintf(texts[i], sizeof texts[i], "%s%s", kJobs, kJobColumnSuffix[i]);
    columns[i] = texts[i];
  }
  // A text column's value numbers a localized text of the group that is
  // the first sub-identifier of its instance. A binding that is not of its
  // column (the column ended before the others) leaves the text empty.
  auto lookup = [&](IKxcAsnObjectID* name, IKxcAsnValue* value, unsigned column,
                    char(&field)[256]) -> int {
    std::uint32_t group = 0;
    if (value == nullptr || kxp_instance_first(name, columns[column], &group) != KXC_OK) {
      return KXC_OK;
    }
    return GetLocalizedText(static_cast<long>(group), kxp_value_int(value), field);
  };
  CColumnRows rows([&](IKxcAsnObjectID* const* names, IKxcAsnValue* const* v, unsigned) -> int {
    // Zeroed first, because a lookup that finds no matching binding returns KXC_OK without
    // touching its field.
    JobInfoRecord row{};
    row.jobType = [&] {
      char type[256];
      kxp_value_text(v[kType], type, sizeof type);
      return LookupTypeCode(type, JobTypeTable, 12);
    }();
    row.stateCode = kxp_value_int(v[kState]);
    row.value3 = kxp_value_int(v[kValue3]);
    row.value4 = kxp_value_uint(v[kValue4]);
    row.value5 = kxp_value_uint(v[kValue5]);
    // Each lookup may be a separate request, so the first error skips the remaining ones and drops
    // the row.
    int rc = lookup(names[kText1], v[kText1], kText1, row.text1);
    if (rc == KXC_OK) rc = lookup(names[kText2], v[kText2], kText2, row.text2);
    if (rc == KXC_OK) rc = lookup(names[kText3], v[kText3], kText3, row.text3);
    if (rc != KXC_OK) return rc;
    CKxcString suffix;
    // When the column has ended for this row, its name has no instance here and text4 stays empty.
    if (kxp_instance_text(names[kText3], columns[kText3], &suffix) == KXC_OK) {
      rc = ReadIndexOctets(suffix.get_text(), row.text4);
      if (rc != KXC_OK) return rc;
    }
    // Unlike texts 1 to 3, this column holds the text itself, so it is only converted from the job
    // character set.
    kxp_value_text(v[kText5], row.text5, sizeof row.text5, m_jobCharSet);
    unpack(v[kTime1], &row.time1);
    unpack(v[kTime2], &row.time2);
    unpack(v[kTime3], &row.time3);
    return admits(kind, row.stateCode) ? m_jobRows.Append(row) : KXC_OK;
  });
  return kxp_table_read(m_device, columns, kJobColumns, columns[kType], &rows);
}

int COvxPluginBiDi::GetNumberOfJobInfo(unsigned kind, int* count) noexcept {
  if (count == nullptr || kind > KXP_JOBS_17) return KXC_E_INVALID_ARG;
  // Zero stands for not read yet. This must come before the walk, whose text lookups use the set.
  if (m_jobCharSet == 0) {
    int charset = 0;
    int rc = GetCharSet(KXP_CHARSET_JOBS, &charset);
    if (rc != KXC_OK) return rc;
  }
  // Cleared only after the character set is known, so a failure there leaves the previous rows in
  // place.
  m_jobRows.Clear();
  int rc = refresh_job_table(kind);
  if (rc != KXC_OK) return rc;
  *count = static_cast<int>(m_jobRows.Count());
  return KXC_OK;
}

// The index counts the rows kept by the last GetNumberOfJobInfo, not the device's own job numbers.
int COvxPluginBiDi::GetJobInfo(JobInfoRecord* info, unsigned index) noexcept {
  return info == nullptr ? KXC_E_INVALID_ARG : m_jobRows.Fetch(index, info);
}
