/*
 * Turns a printer's specification into the sorted table of SNMP objects its helper answers from,
 * and carries that table through a text file. validate() must have accepted a spec before
 * printer_objects() expands it, because the expansion dereferences parsed identifiers without
 * testing them again. Values pass through served(), which picks the protocol's type name and text
 * form. format_objects() writes the table and parse_objects() reads it back in the helper. For
 * update files, read_update_header() finds the module and version, and after_update() returns a
 * changed spec from which a new table can be built.
 */
#include "support/lab/objects.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/lab/tables.h"

namespace testsupport::lab {

namespace {

// Accepts space to '~' only. Line breaks are refused, which matters because both the objects file
// and the helper's protocol are line based; served() sends whatever fails here as hex.
bool printable(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// The unsigned loop variable keeps bytes from 0x80 up from becoming negative indexes into digits.
// The two bytes 0x00 0x80 give "00 80".
std::string hex_bytes(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The whole text must be one decimal number: from_chars takes a leading '-' but no '+' or blanks,
// and p == end refuses trailing characters such as in "12x". A number too large for long long
// fails through ec.
bool parse_number(const std::string& text, long long* out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && p == end && !text.empty();
}

// A word usable in snmpd's configuration as it stands.
bool config_word(const std::string& word, std::size_t min, std::size_t max) {
  if (word.size() < min || word.size() > max) return false;
  for (unsigned char c : word) {
    if (c <= 0x20 || c > 0x7e || c == '#' || c == '"' || c == '\'' || c == '\\') return false;
  }
  return true;
}

// Checks that the text of a value fits its type, so that served() can later use it unchecked.
// *error is written only when the result is false.
bool valid_value(const Value& v, std::string* error) {
  long long n = 0;
  switch (v.type) {
    case Value::Type::integer:
      if (parse_number(v.text, &n) && n >= INT32_MIN && n <= INT32_MAX) return true;
      break;
    // These three are unsigned 32-bit quantities in SNMP, so 4294967295 passes while -1 and
    // 4294967296 do not.
    case Value::Type::gauge:
    case Value::Type::counter:
    case Value::Type::timeticks:
      if (parse_number(v.text, &n) && n >= 0 && n <= UINT32_MAX) return true;
      break;
    case Value::Type::object_id:
      if (parse_oid(v.text)) return true;
      break;
    case Value::Type::octets:
      if (v.text.size() <= 1024) return true;
      *error = "an octet string longer than 1024 bytes";
      return false;
    case Value::Type::ip_address: {
      auto oid = parse_oid(v.text);
      if (oid && oid->size() == 4 && (*oid)[0] < 256 && (*oid)[1] < 256 && (*oid)[2] < 256 &&
          (*oid)[3] < 256) {
        return true;
      }
      break;
    }
  }
  *error = "a bad value \"" + v.text + "\"";
  return false;
}

// A later put for the same identifier replaces the earlier one; printer_objects() relies on this
// to let spec.objects override generated values.
void put(ObjectTable* table, const Oid& oid, const Value& v, bool writable = false) {
  (*table)[oid] = served(v, writable);
}

// Appends the parts to a copy of base, in order. In calls such as join(system, {{1, 0}}) the inner
// braces are one part with two sub-identifiers, giving system.1.0.
Oid join(Oid base, std::initializer_list<Oid> parts) {
  for (const Oid& p : parts) base.insert(base.end(), p.begin(), p.end());
  return base;
}

// One sub-identifier per byte, without a length in front; a caller that needs the length adds it
// itself. "42" gives 52.50.
Oid bytes_oid(const std::string& bytes) {
  Oid out;
  for (unsigned char c : bytes) out.push_back(c);
  return out;
}

// For the constant identifiers only: the result is dereferenced without a check, so the text has
// to parse.
Oid must(const char* text) { return *parse_oid(text); }

// Reads one field of a row through its member pointer. The kind must agree with the pointer type
// stored in f.member, or std::get throws. valid_rows() and put_rows() both convert through here,
// so the value that was checked is the value that is served.
template <class Row>
Value field_value(const Row& row, const Field<Row>& f) {
  switch (f.kind) {
    case FieldKind::number:
      return Value::integer(row.*std::get<long Row::*>(f.member));
    case FieldKind::gauge:
      return Value::gauge(row.*std::get<unsigned long Row::*>(f.member));
    case FieldKind::text:
    case FieldKind::octets:
      return Value::octets(row.*std::get<std::string Row::*>(f.member));
    case FieldKind::object_id:
      return Value::object_id(row.*std::get<std::string Row::*>(f.member));
  }
  return {};
}

// Stops at the first bad field and puts the row kind's key and the field's name in front of the
// reason that valid_value() left in *error.
template <class Row>
bool valid_rows(const PrinterSpec& spec, const RowKind<Row>& kind, std::string* error) {
  for (const Row& row : spec.*kind.rows) {
    for (const Field<Row>& f : kind.fields) {
      if (!valid_value(field_value(row, f), error)) {
        *error = std::string(kind.key) + " " + f.name + ": " + *error;
        return false;
      }
    }
  }
  return true;
}

// Places each row in an SNMP table as entry.column.index. Fields with column 0 are not served
// themselves but form the index, in the order they stand in kind.fields: with index fields 1 and
// 3, column 5 lands at entry.5.1.3.
template <class Row>
void put_rows(const PrinterSpec& spec, const RowKind<Row>& kind, ObjectTable* table) {
  // Row kinds with an empty entry have no table to be placed in here.
  if (*kind.entry == 0) return;
  Oid entry = must(kind.entry);
  for (const Row& row : spec.*kind.rows) {
    Oid index;
    for (const Field<Row>& f : kind.fields) {
      if (f.column == 0)
        index.push_back(static_cast<std::uint32_t>(row.*std::get<long Row::*>(f.member)));
    }
    for (const Field<Row>& f : kind.fields) {
      if (f.column == 0) continue;
      put(table, join(entry, {{static_cast<std::uint32_t>(f.column)}, index}), field_value(row, f));
    }
  }
}

// The position in this array is the UpdateHeader::module number, and after_update() tests for 0, 1
// and 4, so the order must not change. The length, 11, is also the loop bound in
// read_update_header() and the "none" value of module.
const char* const kModuleKinds[] = {"RELEASE",  "MCUFIRM",  "MCUNVM", "NICBOOT",
                                    "NICAPPL",  "FEEDER",   "BOOT",   "DUPLEXER",
                                    "AIOCMAIN", "FINISHER", "AIOCPNL"};

}  // namespace

std::optional<Oid> parse_oid(const std::string& text) {
  std::size_t at = !text.empty() && text[0] == '.' ? 1 : 0;
  Oid oid;
  // The <= lets the loop see an empty last part, so that "1.3." is refused rather than read as
  // "1.3"; an empty text fails the same way. For a text that ends in a digit, the last step sets
  // at to size + 1 and ends the loop.
  while (at <= text.size()) {
    std::size_t end = text.find('.', at);
    if (end == std::string::npos) end = text.size();
    unsigned long long n = 0;
    auto [p, ec] = std::from_chars(text.data() + at, text.data() + end, n);
    if (ec != std::errc() || p != text.data() + end || end == at || n > UINT32_MAX) {
      return std::nullopt;
    }
    oid.push_back(static_cast<std::uint32_t>(n));
    at = end + 1;
  }
  if (oid.size() < 2) return std::nullopt;
  return oid;
}

std::string oid_text(const Oid& oid) {
  std::string out;
  for (std::uint32_t n : oid) {
    if (!out.empty()) out += '.';
    out += std::to_string(n);
  }
  return out;
}

bool oid_under(const Oid& oid, const Oid& root) {
  return oid.size() >= root.size() && std::equal(root.begin(), root.end(), oid.begin());
}

// Expects a value that valid_value() accepts: the object_id case dereferences the parse result.
// That case also normalizes the text to exactly one leading dot, whether or not the spec wrote
// one.
Served served(const Value& v, bool writable) {
  switch (v.type) {
    case Value::Type::integer:
      return {"integer", v.text, writable};
    case Value::Type::gauge:
      return {"gauge", v.text, writable};
    case Value::Type::counter:
      return {"counter", v.text, writable};
    case Value::Type::timeticks:
      return {"timeticks", v.text, writable};
    case Value::Type::object_id:
      return {"objectid", "." + oid_text(*parse_oid(v.text)), writable};
    case Value::Type::octets:
      // snmpd takes a text line as it stands and other bytes as hex.
      if (printable(v.text)) return {"string", v.text, writable};
      return {"octet", hex_bytes(v.text), writable};
    case Value::Type::ip_address:
      return {"ipaddress", v.text, writable};
  }
  return {};
}

// Packs the time into eight bytes, the year first with its high byte leading and the last byte
// fixed at 0. The year 2024 gives 7 and 232; such bytes are not printable, so served() sends the
// result as hex.
std::string date_and_time(int year, int month, int day, int hour, int minutes, int seconds) {
  std::string out;
  for (int v : {year >> 8, year & 255, month, day, hour, minutes, seconds, 0}) {
    out += static_cast<char>(v);
  }
  return out;
}

int host_number(std::size_t i) { return 11 + static_cast<int>(i); }

PrinterAddresses printer_addresses(std::size_t i) {
  std::string h = std::to_string(host_number(i));
  return {"192.0.2." + h, "fd6c:6162::" + h, "fe80::" + h + "%lab0"};
}

// Fills only what the spec left empty. Printer 0 becomes serial "VK00000011", sys_name
// "lab-printer-1" and netware_name "LABPRN11"; note that sys_name counts from 1 while the others
// use the host number. With the no_serial fault the list stays empty.
PrinterSpec with_automatic_values(PrinterSpec spec, std::size_t i) {
  std::string h = std::to_string(host_number(i));
  if (spec.serials.empty() && !spec.faults.no_serial) {
    spec.serials = {"VK" + std::string(8 - h.size(), '0') + h};
  }
  if (spec.sys_name.empty()) spec.sys_name = "lab-printer-" + std::to_string(i + 1);
  if (spec.netware_name.empty()) spec.netware_name = "LABPRN" + h;
  return spec;
}

bool validate(const PrinterSpec& spec, std::string* error) {
  auto fail = [&](const std::string& what) {
    *error = what;
    return false;
  };
  if (!config_word(spec.read_community, 1, 32)) return fail("bad read community");
  if (!config_word(spec.write_community, 1, 32)) return fail("bad write community");
  if (spec.read_community == spec.write_community) {
    return fail("the read and write communities must differ");
  }
  for (const UsmUser& u : spec.users) {
    if (!config_word(u.name, 1, 32)) return fail("bad user name \"" + u.name + "\"");
    if (u.level != UsmUser::Level::no_auth && !config_word(u.auth_pass, 8, 64)) {
      return fail("user " + u.name + ": the authentication pass phrase needs 8 to 64 characters");
    }
    if (u.level == UsmUser::Level::priv && !config_word(u.priv_pass, 8, 64)) {
      return fail("user " + u.name + ": the privacy pass phrase needs 8 to 64 characters");
    }
  }
  for (const std::string* t : {&spec.model, &spec.nic, &spec.ess, &spec.iot, &spec.sys_name,
                               &spec.after_update.wrong_version}) {
    if (!printable(*t) || t->size() > 255) return fail("bad text \"" + *t + "\"");
  }
  // Serials are limited in length only. Unprintable bytes are allowed, since served() can send
  // them as hex.
  for (const std::string& s : spec.serials) {
    if (s.size() > 255) return fail("a serial number longer than 255 bytes");
  }
  if (!parse_oid(spec.object_id)) return fail("bad object-id \"" + spec.object_id + "\"");
  bool rows_ok = true;
  // The && skips the remaining kinds after a failure, so *error keeps the first reason.
  for_each_row_kind([&](const auto& kind) { rows_ok = rows_ok && valid_rows(spec, kind, error); });
  if (!rows_ok) return false;
  // Group, index and type become sub-identifiers in printer_objects(), which are unsigned.
  for (const JobRow& j : spec.jobs) {
    if (j.type < 0 || j.group < 0 || j.index < 0) return fail("job: negative numbers");
  }
  for (const Object& o : spec.objects) {
    if (!parse_oid(o.oid)) return fail("bad object identifier \"" + o.oid + "\"");
    // The message is built in full before fail() assigns it, so *error can be part of its own
    // replacement.
    if (!valid_value(o.value, error)) return fail("object " + o.oid + ": " + *error);
  }
  for (const std::string& a : spec.absent) {
    if (!parse_oid(a)) return fail("bad absent identifier \"" + a + "\"");
  }
  if (spec.after_update.restart_ms < 0 || spec.after_update.zero_version_ms < 0 ||
      spec.faults.answer_delay_ms < 0) {
    return fail("negative times");
  }
  return true;
}

// Versions left empty are omitted. Model "X" with NIC "1", no ESS and IOT "3" gives "X (NIC 1, IOT
// 3)", or "X; NIC 1, IOT 3" in the semicolon form; without any version only the model remains.
std::string describe(const PrinterSpec& spec) {
  std::string model = spec.faults.no_model ? "Printing System" : spec.model;
  std::string parts;
  for (auto [word, version] :
       {std::pair{"NIC", &spec.nic}, std::pair{"ESS", &spec.ess}, std::pair{"IOT", &spec.iot}}) {
    if (version->empty()) continue;
    if (!parts.empty()) parts += ", ";
    parts += std::string(word) + " " + *version;
  }
  if (parts.empty() || spec.form == DescriptionForm::model_only) return model;
  if (spec.form == DescriptionForm::semicolon) return model + "; " + parts;
  return model + " (" + parts + ")";
}

ObjectTable printer_objects(const PrinterSpec& spec) {
  ObjectTable t;
  Oid system = must("1.3.6.1.2.1.1");
  put(&t, join(system, {{1, 0}}), Value::octets(describe(spec)));
  put(&t, join(system, {{2, 0}}), Value::object_id(spec.object_id));
  // Stored directly because its value is not fixed: the helper computes it at each answer from the
  // @started time, in hundredths of a second.
  t[join(system, {{3, 0}})] = Served{"uptime", "", false};
  put(&t, join(system, {{4, 0}}), Value::octets(""));
  put(&t, join(system, {{5, 0}}), Value::octets(spec.sys_name));
  put(&t, join(system, {{6, 0}}), Value::octets(""));
  put(&t, join(system, {{7, 0}}), Value::integer(72));
  put(&t, must(kHrMemorySize), Value::integer(spec.memory_kb));
  for_each_row_kind([&](const auto& kind) { put_rows(spec, kind, &t); });

  // One row per serial number, but at least one, so that the localization in column 2 is served
  // even without a serial. Two serials give rows 1 and 2, each with columns 2 and 17.
  Oid general = must(kPrtGeneralEntry);
  std::size_t general_rows =
      spec.faults.no_serial ? 1 : std::max<std::size_t>(1, spec.serials.size());
  for (std::uint32_t r = 1; r <= general_rows; ++r) {
    put(&t, join(general, {{2, r}}), Value::integer(spec.current_localization));
    if (!spec.faults.no_serial && r <= spec.serials.size()) {
      put(&t, join(general, {{17, r}}), Value::octets(spec.serials[r - 1]));
    }
  }

  Oid jobs = must(kJobTables);
  for (const JobRow& j : spec.jobs) {
    // Job columns are found at jobs.table.1.1.column.instance: column(6, 3, inst) for group 2,
    // index 5 is jobs.6.1.1.3.2.5. Table 10 extends the instance with the bytes of text4.
    Oid inst = {static_cast<std::uint32_t>(j.group), static_cast<std::uint32_t>(j.index)};
    Oid inst4 = join(inst, {bytes_oid(j.text4)});
    auto column = [&](std::uint32_t table, std::uint32_t col, const Oid& i) {
      return join(jobs, {{table, 1, 1, col}, i});
    };
    put(&t, column(6, 3, inst), Value::octets(j.text5));
    put(&t, column(6, 4, inst),
        Value::object_id(std::string(kJobTypeBase) + "." + std::to_string(j.type)));
    put(&t, column(6, 5, inst), Value::integer(j.text1));
    put(&t, column(6, 6, inst), Value::integer(j.text2));
    put(&t, column(6, 9, inst), Value::integer(j.state));
    put(&t, column(6, 10, inst), Value::integer(j.value3));
    put(&t, column(10, 7, inst4), Value::integer(j.text3));
    put(&t, column(10, 10, inst4), Value::octets(j.time1));
    put(&t, column(16, 4, inst), Value::octets(j.time2));
    put(&t, column(16, 5, inst), Value::gauge(j.value4));
    put(&t, column(16, 6, inst), Value::gauge(j.value5));
    put(&t, column(16, 7, inst), Value::octets(j.time3));
    // The cancel object is addressed by the job's id with its length in front: "42" ends in
    // 101.2.52.50. It is writable so that the helper accepts a SET on it; a job without an id gets
    // none.
    if (!j.id.empty()) {
      put(&t,
          join(must(kJobCancel), {{101, static_cast<std::uint32_t>(j.id.size())}, bytes_oid(j.id)}),
          Value::integer(0), true);
    }
  }
  for (const JobCharsetRow& c : spec.job_charsets) {
    auto index = static_cast<std::uint32_t>(c.index);
    auto loc = static_cast<std::uint32_t>(c.localization);
    put(&t, join(must(kJobCharsetColumn), {{index}}), Value::integer(c.localization));
    put(&t, join(must(kJobCharsetBase), {{index, loc}}), Value::integer(c.charset));
  }
  for (const TextRow& x : spec.texts) {
    put(&t,
        join(must(kLocalizedText),
             {{static_cast<std::uint32_t>(x.group), static_cast<std::uint32_t>(x.number),
               static_cast<std::uint32_t>(x.charset)}}),
        Value::octets(x.text));
  }
  put(&t, must(kNetWareName), Value::octets(spec.netware_name));

  for (const Object& o : spec.objects) put(&t, *parse_oid(o.oid), o.value, o.writable);
  for (const std::string& a : spec.absent) {
    Oid root = *parse_oid(a);
    // Identifiers sort number by number, so root and everything below it stand next to each other,
    // starting at lower_bound(root). The loop can stop at the first one outside; erase() returns
    // the next valid iterator.
    for (auto it = t.lower_bound(root); it != t.end() && oid_under(it->first, root);) {
      it = t.erase(it);
    }
  }
  return t;
}

// Must stay in step with parse_objects(). A value runs to the end of its line, so it may contain
// blanks but no line break; served() keeps to that by writing such octets as hex.
std::string format_objects(const ObjectsFile& file) {
  std::string out = "@delay " + std::to_string(file.delay_ms) + "\n@started " +
                    std::to_string(file.started_ms) + "\n";
  for (const auto& [oid, s] : file.objects) {
    out += "." + oid_text(oid) + (s.writable ? " w " : " r ") + s.type + " " + s.value + "\n";
  }
  return out;
}

// On false, *file may already hold some of the objects, so a caller that wants to keep its old
// table parses into a separate one, as the helper's reload() does.
bool parse_objects(const std::string& text, ObjectsFile* file) {
  *file = ObjectsFile{};
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    if (line.rfind("@delay ", 0) == 0) {
      file->delay_ms = std::strtol(line.c_str() + 7, nullptr, 10);
      continue;
    }
    if (line.rfind("@started ", 0) == 0) {
      file->started_ms = std::strtoll(line.c_str() + 9, nullptr, 10);
      continue;
    }
    // <oid> <r|w> <type> <value, to the end of the line>
    std::size_t s1 = line.find(' ');
    // Makes sure that the flag and the blank after it exist before they are indexed. In ".1.3.6.1
    // w string a b", s1 is 8, the flag is at 9, the type starts at 11, s2 is 17 and the value is
    // "a b".
    if (s1 == std::string::npos || s1 + 3 > line.size()) return false;
    std::size_t s2 = line.find(' ', s1 + 3);
    auto oid = parse_oid(line.substr(0, s1));
    if (!oid) return false;
    Served s;
    s.writable = line[s1 + 1] == 'w';
    s.type = line.substr(s1 + 3, s2 == std::string::npos ? std::string::npos : s2 - s1 - 3);
    s.value = s2 == std::string::npos ? "" : line.substr(s2 + 1);
    file->objects[*oid] = s;
  }
  return true;
}

std::optional<UpdateHeader> read_update_header(const std::string& bytes) {
  std::string head = bytes.substr(0, bytes.find('\0'));
  UpdateHeader h;
  // Kinds are tried in array order, so with several version lines the lowest row wins, not the
  // line that comes first in the file.
  for (int row = 0; row < 11; ++row) {
    std::string line = std::string("@PJL COMMENT VERSION:") + kModuleKinds[row] + "=";
    std::size_t at = head.find(line);
    if (at == std::string::npos) continue;
    h.module = row;
    h.kind = kModuleKinds[row];
    std::size_t start = at + line.size();
    std::size_t cr = head.find('\r', start);
    // The version ends at a carriage return and may have at most 64 bytes. Otherwise it stays
    // empty, but the header still counts as found.
    if (cr != std::string::npos && cr - start < 65) h.version = head.substr(start, cr - start);
    break;
  }
  if (h.module == 11 || head.find("@PJL ENTER LANGUAGE=DOWNLOAD") == std::string::npos) {
    return std::nullopt;
  }
  return h;
}

// Only three modules show up in the description: RELEASE changes ESS, MCUFIRM changes IOT and
// NICAPPL changes NIC. The pointer refers to the local copy that is returned. An update of another
// module, or a report setting other than the two tested, leaves the versions as they were.
PrinterSpec after_update(PrinterSpec spec, const UpdateHeader& header, bool zero) {
  std::string* version = header.module == 0   ? &spec.ess
                         : header.module == 1 ? &spec.iot
                         : header.module == 4 ? &spec.nic
                                              : nullptr;
  if (version == nullptr) return spec;
  if (zero) {
    *version = "00.00.00";
  } else if (spec.after_update.report == AfterUpdate::Report::new_version) {
    *version = header.version;
  } else if (spec.after_update.report == AfterUpdate::Report::wrong_version) {
    *version = spec.after_update.wrong_version;
  }
  return spec;
}

}  // namespace testsupport::lab
