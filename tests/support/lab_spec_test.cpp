// The printer lab without a network: its description file, the objects a
// printer serves, and how it reads an update file's header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lab/lab.h"
#include "support/lab/objects.h"

namespace {

using namespace testsupport::lab;

// A printer that differs from the defaults everywhere the file can say so.
PrinterSpec unusual_printer() {
  PrinterSpec p;
  // Quotes, # and backslash all have a meaning in the description file, so this name survives only
  // if the writer escapes it and the reader undoes that exactly.
  p.model = "Model \"X\" #2\\";
  p.form = DescriptionForm::semicolon;
  // An empty version is not the same as one left out: unless the file states it, the default would
  // come back.
  p.nic = "";
  p.ess = "9.9";
  // An empty serial between two others must keep its place, and the tab needs an escape.
  p.serials = {"A1", "", "tab\there"};
  p.object_id = "1.3.6.1.4.1.32473.99.1";
  p.sys_name = "name with blanks";
  p.netware_name = "NW";
  p.read_community = "ro";
  p.write_community = "rw";
  p.users = {
      {"u1", UsmUser::Level::priv, UsmUser::Auth::md5, "pass1234", UsmUser::Priv::des, "pass5678",
       true},
      {"u2", UsmUser::Level::no_auth, UsmUser::Auth::sha, "", UsmUser::Priv::aes, "", false}};
  p.memory_kb = 65535;
  p.current_localization = 2;
  p.storage = {{2, kStorageFixedDisk, "Disk", 4096, 100, 7}};
  // An empty list must be written out, because a list the file does not name gets the default
  // rows.
  p.devices = {};
  // The length is given because the text would otherwise end at its first byte, which is zero.
  p.printer_status = {{1, 5, std::string("\x00\x80\xff", 3)}};
  p.localizations = {{1, 2, "ja", "JP", 17}};
  p.input_trays = {InputTrayRow{.index = 4, .dim_unit = 3, .name = "", .media_color = "blue"}};
  p.output_trays = {};
  p.supplies = {SupplyRow{.type = 4}};
  p.alerts = {AlertRow{.code = 13, .description = "line\nbreak"}};
  p.media_paths = {};
  // The 4000000000 in this row does not fit a signed 32-bit number, so it shows whether the value
  // stays unsigned all the way.
  p.jobs = {JobRow{.group = 2,
                   .index = 7,
                   .type = 12,
                   .state = 17,
                   .value4 = 4000000000UL,
                   .text1 = 3,
                   .text4 = "OWNER",
                   .text5 = "job",
                   .time1 = date_and_time(2011, 12, 17, 0, 5, 9),
                   .id = "ABC"}};
  p.job_charsets = {{1, 1, 106}, {2, 3, 4}};
  p.texts = {{2, 3, 106, "caf\xc3\xa9"}};
  p.objects = {{"1.3.6.1.2.1.1.6.0", Value::octets(std::string("\x01\x02", 2)), true},
               {"1.3.6.1.4.1.32473.1.0", Value::gauge(7), false}};
  p.absent = {"1.3.6.1.2.1.43.13"};
  // The three numbers differ so that two fields swapped by the writer or the reader would be
  // noticed. The times in after_update differ for the same reason.
  p.faults = {true, 10, 20, 30, true, true, true};
  p.after_update = {100, 200, AfterUpdate::Report::wrong_version, "0.0.1"};
  return p;
}

// Compares whole specs, so a field that the writer or the reader forgets is noticed only if it
// differs from its default. A field added to PrinterSpec therefore needs an unusual value in
// unusual_printer() as well.
TEST(LabDescription, ReadsBackWhatItWrites) {
  // The second spec puts a default printer after the unusual one, which shows that nothing from
  // one [printer] section leaks into the next.
  for (const LabSpec& spec :
       {LabSpec{{PrinterSpec{}}}, LabSpec{{unusual_printer(), PrinterSpec{}}}}) {
    std::string text = format_description(spec);
    LabSpec back;
    std::string error;
    ASSERT_TRUE(parse_description(text, &back, &error)) << error << "\n" << text;
    EXPECT_EQ(back, spec) << text;
  }
}

TEST(LabDescription, AHandWrittenFileTakesDefaultsForWhatItDoesNotSay) {
  // The serial line has blanks on both sides and an escape: the file says \x41, which is the
  // letter A, so the value is "S A" with only the blank inside the quotes kept. Two input-tray
  // lines make two rows, and "none" makes a list empty.
  const char* text =
      "# two printers\n"
      "[printer]\n"
      "model = Vask 4410qe MFP\n"
      "  serial = \"S \\x41\"  \n"
      "input-tray = index=3 name=\"Big tray\"\n"
      "input-tray = index=4\n"
      "alert = none\n"
      "user = ann auth sha longenough rw\n"
      "fault = stall-after 0\n"
      "object = 1.3.6.1.4.1.32473.5.0 octets hex:00ff rw\n"
      "\n"
      "[printer]\n"
      "after-update = old\n";
  LabSpec spec;
  std::string error;
  ASSERT_TRUE(parse_description(text, &spec, &error)) << error;
  ASSERT_EQ(spec.printers.size(), 2u);
  const PrinterSpec& p = spec.printers[0];
  EXPECT_EQ(p.model, "Vask 4410qe MFP");
  EXPECT_EQ(p.serials, std::vector<std::string>{"S A"});
  ASSERT_EQ(p.input_trays.size(), 2u);  // the default trays are replaced
  EXPECT_EQ(p.input_trays[0].index, 3);
  EXPECT_EQ(p.input_trays[0].name, "Big tray");
  // Compared with a default row and not with a number written here, so the test still holds when
  // the defaults change.
  EXPECT_EQ(p.input_trays[0].type, InputTrayRow{}.type);
  EXPECT_EQ(p.input_trays[1].name, InputTrayRow{}.name);
  EXPECT_EQ(p.output_trays, PrinterSpec{}.output_trays);  // not named: defaults
  EXPECT_TRUE(p.alerts.empty());
  ASSERT_EQ(p.users.size(), 1u);
  // The line stops at authentication, so the privacy fields keep their defaults, AES and an empty
  // phrase. The final rw sets the write flag.
  EXPECT_EQ(p.users[0], (UsmUser{"ann", UsmUser::Level::auth, UsmUser::Auth::sha, "longenough",
                                 UsmUser::Priv::aes, "", true}));
  // Zero is a valid byte count; the next test shows that -1 is refused for reset-after.
  EXPECT_EQ(p.faults.stall_after_bytes, 0);
  ASSERT_EQ(p.objects.size(), 1u);
  // hex:00ff stands for the two bytes 0 and 255. The length 2 is needed because the literal starts
  // with a zero byte.
  EXPECT_EQ(p.objects[0],
            (Object{"1.3.6.1.4.1.32473.5.0", Value::octets(std::string("\x00\xff", 2)), true}));
  EXPECT_EQ(spec.printers[1].after_update.report, AfterUpdate::Report::old_version);
}

TEST(LabDescription, BadLinesAreRefusedWithTheirNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"model = x\n", "line 1: a setting before the first [printer]"},
      {"[printer]\n\nbogus = 1\n", "line 3: unknown setting \"bogus\""},
      {"[printer]\nno equals sign\n", "line 2: expected [printer] or KEY = VALUE"},
      {"[printer]\nmemory-kb = 12k\n", "line 2: bad number \"12k\""},
      {"[printer]\nform = round\n", "line 2: form must be"},
      {"[printer]\nmodel = \"open\n", "line 2: a quoted text is not closed"},
      {"[printer]\nmodel = \"a\" b\n", "line 2: text after a closing quote"},
      {"[printer]\nmodel = \"\\q\"\n", "line 2: unknown escape \\q"},
      {"[printer]\ninput-tray = index=1 colour=red\n",
       "line 2: a input-tray has no field \"colour\""},
      {"[printer]\ninput-tray = index=x\n", "line 2: bad index \"x\""},
      {"[printer]\nsupply = index\n", "line 2: expected NAME=VALUE"},
      {"[printer]\nprinter-status = error-state=hex:abc\n", "line 2: bad error-state"},
      {"[printer]\nuser = a priv sha\n", "line 2: user needs"},
      {"[printer]\nuser = a secure\n", "line 2: unknown security level"},
      {"[printer]\nuser = a auth sha1 x\n", "line 2: unknown authentication protocol"},
      {"[printer]\nfault = reset-after -1\n", "line 2: fault must be"},
      {"[printer]\nfault = explode\n", "line 2: fault must be"},
      {"[printer]\nobject = 1.3.6 float 1.5\n", "line 2: unknown type \"float\""},
      {"[printer]\nobject = 1.3.6 integer\n", "line 2: object needs"},
      {"[printer]\nafter-update = maybe\n", "line 2: after-update must be"},
  };
  for (const auto& c : cases) {
    LabSpec spec;
    std::string error;
    EXPECT_FALSE(parse_description(c.text, &spec, &error)) << c.text;
    // rfind with position 0 tests for a prefix, so a row can stop at "form must be" and need not
    // repeat the rest of the message.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
  }
}

TEST(LabSpecCheck, RefusesWhatSnmpdCannotBeGiven) {
  // A plain function pointer is enough for the changes, but a lambda converts to one only as long
  // as it captures nothing.
  const struct {
    const char* what;
    void (*change)(PrinterSpec&);
  } cases[] = {
      {"bad read community", [](PrinterSpec& p) { p.read_community = "two words"; }},
      {"bad write community", [](PrinterSpec& p) { p.write_community = ""; }},
      {"the read and write communities must differ",
       [](PrinterSpec& p) { p.write_community = p.read_community; }},
      {"bad user name", [](PrinterSpec& p) { p.users = {{"a#b"}}; }},
      {"user u: the authentication pass phrase needs 8 to 64 characters",
       [](PrinterSpec& p) {
         // "short" has 5 characters and the minimum is 8.
         p.users = {{"u", UsmUser::Level::auth, UsmUser::Auth::md5, "short"}};
       }},
      {"user u: the privacy pass phrase needs 8 to 64 characters",
       [](PrinterSpec& p) {
         // The authentication phrase is long enough here, so the check gets past it and reaches
         // the privacy phrase, which is missing.
         p.users = {{"u", UsmUser::Level::priv, UsmUser::Auth::md5, "longenough"}};
       }},
      {"bad object-id", [](PrinterSpec& p) { p.object_id = "1..3"; }},
      {"bad text", [](PrinterSpec& p) { p.model = "new\nline"; }},
      {"object 1.3.6.1: a bad value \"x\"",
       [](PrinterSpec& p) {
         // Built field by field, because the value is text that is no number at all.
         p.objects = {{"1.3.6.1", Value{Value::Type::integer, "x"}}};
       }},
      {"object 1.3.6.1: a bad value \"2147483648\"",
       [](PrinterSpec& p) {
         // One more than 2147483647, the largest value a signed 32-bit INTEGER of SNMP can hold.
         p.objects = {{"1.3.6.1", Value::integer(2147483648LL)}};
       }},
      {"object 1.3.6.1: an octet string longer than 1024 bytes",
       [](PrinterSpec& p) {
         p.objects = {{"1.3.6.1", Value::octets(std::string(1025, 'x'))}};
       }},
      {"bad object identifier",
       [](PrinterSpec& p) {
         // A single number is no usable identifier: the encoding packs the first two numbers
         // together, so there must be at least two.
         p.objects = {{"1", Value::integer(1)}};
       }},
      {"storage type: a bad value", [](PrinterSpec& p) { p.storage[0].type = "RAM"; }},
      {"bad absent identifier", [](PrinterSpec& p) { p.absent = {"x"}; }},
      {"negative times", [](PrinterSpec& p) { p.after_update.restart_ms = -1; }},
  };
  std::string error;
  // The cases below each change one thing in a default printer, so their errors mean something
  // only if the default itself is accepted.
  EXPECT_TRUE(validate(PrinterSpec{}, &error)) << error;
  for (const auto& c : cases) {
    PrinterSpec p;
    c.change(p);
    EXPECT_FALSE(validate(p, &error)) << c.what;
    EXPECT_EQ(error.rfind(c.what, 0), 0u) << "wanted " << c.what << ", got " << error;
  }
}

// Puts type, value and the write mark " (w)" into one string, so that a table row can check all
// three together. The identifier must be well formed, since the parsed result is used without a
// test; "(none)" means that nothing is served there.
std::string served_at(const ObjectTable& t, const std::string& oid) {
  auto it = t.find(*parse_oid(oid));
  if (it == t.end()) return "(none)";
  return it->second.type + " " + it->second.value + (it->second.writable ? " (w)" : "");
}

// An empty version is left out together with its label and comma: only ESS set gives "(ESS 2)".
// With all three empty the parentheses or the semicolon go too. The no_model fault replaces the
// model's name and leaves the versions.
TEST(LabObjects, DescriptionFormsAndTheirFaults) {
  const struct {
    DescriptionForm form;
    std::string nic, ess, iot;
    bool no_model;
    const char* description;
  } cases[] = {
      {DescriptionForm::parens, "1", "2", "3", false, "Vask 4410qe MFP (NIC 1, ESS 2, IOT 3)"},
      {DescriptionForm::semicolon, "1", "2", "3", false, "Vask 4410qe MFP; NIC 1, ESS 2, IOT 3"},
      {DescriptionForm::model_only, "1", "2", "3", false, "Vask 4410qe MFP"},
      {DescriptionForm::parens, "", "2", "", false, "Vask 4410qe MFP (ESS 2)"},
      {DescriptionForm::semicolon, "", "", "", false, "Vask 4410qe MFP"},
      {DescriptionForm::parens, "1", "2", "3", true, "Printing System (NIC 1, ESS 2, IOT 3)"},
  };
  for (const auto& c : cases) {
    PrinterSpec p;
    p.form = c.form;
    p.nic = c.nic;
    p.ess = c.ess;
    p.iot = c.iot;
    p.faults.no_model = c.no_model;
    EXPECT_EQ(describe(p), c.description);
    // The table must serve the very text that describe() returns, as sysDescr.
    EXPECT_EQ(served_at(printer_objects(p), kSysDescr), std::string("string ") + c.description);
  }
}

TEST(LabObjects, ServedValuesAndWhereTheyStand) {
  // Printers count from 0, so index 2 gives the name lab-printer-3 and the NetWare name LABPRN13,
  // where 13 is 11 + 2. The fields set below replace the automatic ones, so they must come
  // afterwards.
  PrinterSpec p = with_automatic_values(PrinterSpec{}, 2);
  p.serials = {"A1", "B2"};
  p.printer_status = {{1, 4, std::string("\x00\x80", 2)}};
  p.jobs = {JobRow{.group = 1,
                   .index = 9,
                   .type = 3,
                   .state = 17,
                   .value4 = 4000000000UL,
                   .text1 = 5,
                   .text3 = 6,
                   .text4 = "AB",
                   .time1 = date_and_time(2011, 12, 17, 0, 5, 9),
                   .id = "ABC"}};
  // The row {2, 4, 17} shows up in two tables: the 4 is a value at index 2, and the 17 is a value
  // at index 2.4.
  p.job_charsets = {{1, 1, 106}, {2, 4, 17}};
  p.texts = {{1, 5, 106, "Printing"}};
  p.objects = {{"1.3.6.1.2.1.1.6.0", Value::octets("Shelf"), true},
               {kHrMemorySize, Value::integer(1), false}};
  // Names a whole subtree: the media path entry checked below lies under it and has to be gone.
  p.absent = {"1.3.6.1.2.1.43.13"};
  ObjectTable t = printer_objects(p);
  // The value of sysUpTime is empty in this table, which leaves only the type and the blank after
  // it.
  const struct {
    std::string oid;
    std::string served;
  } cases[] = {
      {kSysObjectId, std::string("objectid .") + kModelObjectId},
      {kSysUpTime, "uptime "},
      {kSysName, "string lab-printer-3"},
      {"1.3.6.1.2.1.1.6.0", "string Shelf (w)"},  // an extra object replaces a generated one
      {kHrMemorySize, "integer 1"},
      {"1.3.6.1.2.1.43.5.1.1.17.1", "string A1"},
      {"1.3.6.1.2.1.43.5.1.1.17.2", "string B2"},
      {"1.3.6.1.2.1.43.5.1.1.2.2", "integer 1"},
      {"1.3.6.1.2.1.25.2.3.1.1.1", "integer 1"},
      {"1.3.6.1.2.1.25.2.3.1.2.1", std::string("objectid .") + kStorageRam},
      {"1.3.6.1.2.1.25.3.2.1.3.1", "string Printer Controller v1.30.0 - Processor"},
      {"1.3.6.1.2.1.25.3.5.1.2.1", "octet 00 80"},
      {"1.3.6.1.2.1.43.7.1.1.4.1.1", "integer 3"},
      {"1.3.6.1.2.1.43.8.2.1.2.1.2", "integer 5"},
      {"1.3.6.1.2.1.43.8.2.1.13.1.2", "string Bypass"},
      {"1.3.6.1.2.1.43.9.2.1.24.1.1", "integer 4"},
      {"1.3.6.1.2.1.43.11.1.1.5.1.2", "integer 4"},
      {"1.3.6.1.2.1.43.13.4.1.9.1.2", "(none)"},  // absent
      {"1.3.6.1.4.1.32473.8.59.6.1.1.4.1.9", "objectid .1.3.6.1.4.1.32473.8.58.2.3"},
      {"1.3.6.1.4.1.32473.8.59.6.1.1.5.1.9", "integer 5"},
      {"1.3.6.1.4.1.32473.8.59.6.1.1.9.1.9", "integer 17"},
      {"1.3.6.1.4.1.32473.8.59.10.1.1.7.1.9.65.66", "integer 6"},
      {"1.3.6.1.4.1.32473.8.59.10.1.1.10.1.9.65.66", "octet 07 db 0c 11 00 05 09 00"},
      {"1.3.6.1.4.1.32473.8.59.16.1.1.5.1.9", "gauge 4000000000"},
      {"1.3.6.1.4.1.32473.8.76.3.2.1.1.101.3.65.66.67", "integer 0 (w)"},
      {"1.3.6.1.4.1.32473.8.51.3.1.1.1.2", "integer 4"},
      {"1.3.6.1.4.1.32473.8.51.4.1.1.7.2.4", "integer 17"},
      {"1.3.6.1.4.1.32473.8.51.5.1.1.4.1.5.106", "string Printing"},
      {kNetWareName, "string LABPRN13"},
  };
  for (const auto& c : cases) EXPECT_EQ(served_at(t, c.oid), c.served) << c.oid;

  // The fault takes away the serial number alone. The row still answers in its other column, so a
  // program sees a printer that merely does not tell its serial.
  PrinterSpec none = PrinterSpec{};
  none.faults.no_serial = true;
  none = with_automatic_values(none, 0);
  ObjectTable n = printer_objects(none);
  EXPECT_EQ(served_at(n, "1.3.6.1.2.1.43.5.1.1.17.1"), "(none)");
  EXPECT_EQ(served_at(n, "1.3.6.1.2.1.43.5.1.1.2.1"), "integer 1");
  // Without the fault, index 0 gets a serial ending in 11, so an empty list of serials is filled
  // in only when the fault is not set.
  EXPECT_EQ(with_automatic_values(PrinterSpec{}, 0).serials,
            std::vector<std::string>{"VK00000011"});
}

TEST(LabObjects, TheObjectsFileReadsBack) {
  ObjectsFile f;
  f.objects = printer_objects(with_automatic_values(PrinterSpec{}, 0));
  // Blanks at both ends and in the middle, and the empty string below, would be lost by a reader
  // that trims or splits at blanks.
  f.objects[*parse_oid("1.3.6.1.9")] = Served{"string", " blanks  kept ", true};
  f.objects[*parse_oid("1.3.6.1.10")] = Served{"string", "", false};
  f.delay_ms = 250;
  // Milliseconds of this size need more than 32 bits.
  f.started_ms = 1234567890123LL;
  ObjectsFile back;
  ASSERT_TRUE(parse_objects(format_objects(f), &back));
  EXPECT_EQ(back.objects, f.objects);
  EXPECT_EQ(back.delay_ms, 250);
  EXPECT_EQ(back.started_ms, 1234567890123LL);
}

// The rows fix the rules: a file needs both a version line and the download line, in either order.
// A zero byte in front hides all that follows, while one after the header does no harm, and the
// kind must be in capitals. A version may have 64 characters; with 65 the file still counts as an
// update, but its version is empty.
TEST(LabUpdateFiles, TheHeaderIsReadAsTheToolReadsIt) {
  const std::string download = "@PJL ENTER LANGUAGE=DOWNLOAD\r\nVK4410 ";
  const struct {
    std::string bytes;
    const char* kind;  // nullptr: not an update file
    const char* version;
  } cases[] = {
      {"@PJL COMMENT VERSION:RELEASE=01.40.00\r\n" + download, "RELEASE", "01.40.00"},
      {"@PJL COMMENT VERSION:NICAPPL=2.2\r\n" + download + std::string("\0\x01", 2), "NICAPPL",
       "2.2"},
      // the kind that comes first in the table wins, wherever it stands
      {"@PJL COMMENT VERSION:BOOT=1\r\n@PJL COMMENT VERSION:RELEASE=2\r\n" + download, "RELEASE",
       "2"},
      {"@PJL COMMENT VERSION:NICBOOT=3\r\n" + download, "NICBOOT", "3"},
      {"@PJL COMMENT VERSION:FEEDER=" + std::string(64, '7') + "\r" + download, "FEEDER",
       "7777777777777777777777777777777777777777777777777777777777777777"},
      {"@PJL COMMENT VERSION:FEEDER=" + std::string(65, '7') + "\r" + download, "FEEDER", ""},
      {"@PJL COMMENT VERSION:MCUFIRM=1.0\r\n", nullptr, nullptr},  // no download line
      {download + "@PJL COMMENT VERSION:RELEASE=1\r\n", "RELEASE", "1"},
      {std::string("\0", 1) + "@PJL COMMENT VERSION:RELEASE=1\r\n" + download, nullptr, nullptr},
      {"@PJL COMMENT VERSION:release=1\r\n" + download, nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto h = read_update_header(c.bytes);
    // Asserted first, and rows without a header are skipped below, because their kind and version
    // are null pointers that must not be compared.
    ASSERT_EQ(h.has_value(), c.kind != nullptr) << c.bytes;
    if (!h) continue;
    EXPECT_EQ(h->kind, c.kind);
    EXPECT_EQ(h->version, c.version);
  }
}

// RELEASE sets ess, MCUFIRM sets iot and NICAPPL sets nic. The starting versions are single
// letters, so it is plain which field has changed.
TEST(LabUpdateFiles, AnUpdateChangesTheVersionOfItsModuleKind) {
  UpdateHeader release{0, "RELEASE", "2.0"}, mcu{1, "MCUFIRM", "3.0"}, nic{4, "NICAPPL", "4.0"},
      feeder{5, "FEEDER", "5.0"};
  PrinterSpec p;
  p.nic = "n";
  p.ess = "e";
  p.iot = "i";
  EXPECT_EQ(after_update(p, release, false).ess, "2.0");
  EXPECT_EQ(after_update(p, mcu, false).iot, "3.0");
  EXPECT_EQ(after_update(p, nic, false).nic, "4.0");
  // FEEDER has no version field in the spec, so the whole printer must come back equal.
  EXPECT_EQ(after_update(p, feeder, false), p);
  // With true the result is the printer just after its restart, before it knows the new version:
  // zeros stand in place of 2.0.
  EXPECT_EQ(after_update(p, release, true).ess, "00.00.00");
  p.after_update.report = AfterUpdate::Report::wrong_version;
  EXPECT_EQ(after_update(p, release, false).ess, "99.99.99");
  p.after_update.report = AfterUpdate::Report::old_version;
  // Still "e" after all the calls above: after_update() returns a changed copy and leaves p as it
  // was.
  EXPECT_EQ(after_update(p, release, false).ess, "e");
}

}  // namespace
