// What a printer of the lab serves, as a sorted table of objects, and the
// file through which the supervisor hands that table to the printer's
// snmpd helper (ganlet-lab --mib-server).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/lab/lab.h"

namespace testsupport::lab {

using Oid = std::vector<std::uint32_t>;

// "1.3.6.1" or ".1.3.6.1"; nullopt when it is not a dotted identifier of at
// least two sub-identifiers below 2^32.
std::optional<Oid> parse_oid(const std::string& text);
std::string oid_text(const Oid& oid);  // "1.3.6.1", no leading dot
// True when `oid` is `root` or lies below it.
bool oid_under(const Oid& oid, const Oid& root);

// One served object in the helper's own terms: the type name and value
// text that snmpd's pass_persist protocol expects ("string" with a printable
// text, "octet" with hex bytes, "integer", "gauge", "counter", "timeticks",
// "objectid", "ipaddress"); "uptime" is sysUpTime counted by the helper.
struct Served {
  std::string type;
  std::string value;
  bool writable = false;
  bool operator==(const Served&) const = default;
};
using ObjectTable = std::map<Oid, Served>;

Served served(const Value& value, bool writable = false);

// The host number of printer i (11 + i) and its addresses.
int host_number(std::size_t i);
PrinterAddresses printer_addresses(std::size_t i);
inline constexpr std::size_t kMaxPrinters = 200;

// The printer with its automatic values filled in as printer i: serials,
// sys_name, netware_name (see PrinterSpec).
PrinterSpec with_automatic_values(PrinterSpec spec, std::size_t i);

// Checks what snmpd's configuration and the helper's protocol can carry:
// communities and user names (1 to 32 printable characters without blanks,
// '#', quotes or backslashes), pass phrases (8 to 64 such characters),
// object identifiers, object values (octets at most 1024 bytes, numbers in
// range), version texts. False with the reason in *error.
bool validate(const PrinterSpec& spec, std::string* error);

// The printer's sysDescr (see DescriptionForm).
std::string describe(const PrinterSpec& spec);

// Every object printer `spec` serves. REQUIRES: validate(spec).
ObjectTable printer_objects(const PrinterSpec& spec);

// The helper's objects file: "@delay MS" (wait before each answer),
// "@started MS" (snmpd's start, milliseconds of the real-time clock, for
// sysUpTime), then one line per object, "<oid> r|w <type> <value>".
struct ObjectsFile {
  ObjectTable objects;
  long delay_ms = 0;
  long long started_ms = 0;
};
std::string format_objects(const ObjectsFile& file);
bool parse_objects(const std::string& text, ObjectsFile* file);

// The header of an update file: its module kind and version.
struct UpdateHeader {
  int module = 11;  // row of the module kinds, 11 = none
  std::string kind;
  std::string version;
};
// Reads the header as the tool does: nullopt unless a module kind's version
// line and the download line stand before the first NUL byte.
std::optional<UpdateHeader> read_update_header(const std::string& bytes);

// The printer after it took an update of `header` (versions as
// spec.after_update says; `zero` gives "00.00.00" in place of the version).
PrinterSpec after_update(PrinterSpec spec, const UpdateHeader& header, bool zero);

}  // namespace testsupport::lab
