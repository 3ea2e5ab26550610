// The printer lab: simulated network printers on a private network, for the
// tests and the demo.
//
// A lab is one network namespace holding the bridge "lab0" (192.0.2.1/24,
// fd6c:6162::1/64, fe80::1/64) and, behind it, one network namespace per
// printer (printer i has host number 11 + i: 192.0.2.11, fd6c:6162::11,
// fe80::11 on its side of the bridge). Each printer is Debian's snmpd on
// UDP 161 of its namespace, serving the objects its PrinterSpec describes,
// and a raw TCP 9100 listener that keeps every byte it receives; an update
// file received whole makes the printer restart and then report the file's
// version (see AfterUpdate).
//
// Everything of a lab belongs to one supervisor process (ganlet-lab
// --supervise) that the Lab object starts: the namespaces, snmpd and its
// helpers, the listeners and the files (which live on a tmpfs of the
// supervisor's own mount namespace). When the Lab object is destroyed, or
// its process ends in any way, the supervisor stops everything by pid, and
// the namespaces and the files go with their last process: nothing stays.
//
// Requirements: the caller must hold CAP_SYS_ADMIN and CAP_NET_ADMIN in its
// user namespace, as the *_netns_test programs do (in_netns.sh runs them as
// root of a user namespace of their own when not run by root) and as
// ganlet-lab does for itself. Tests call it only after REQUIRE_PRIVATE_NETNS().
//
// Threads: a Lab may be used from one thread at a time. InLab moves only
// the calling thread.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport::lab {

// Objects the printers serve, for tests that read them.
inline constexpr const char kSysDescr[] = "1.3.6.1.2.1.1.1.0";
inline constexpr const char kSysObjectId[] = "1.3.6.1.2.1.1.2.0";
inline constexpr const char kSysUpTime[] = "1.3.6.1.2.1.1.3.0";
inline constexpr const char kSysName[] = "1.3.6.1.2.1.1.5.0";
inline constexpr const char kHrMemorySize[] = "1.3.6.1.2.1.25.2.2.0";
inline constexpr const char kHrStorageEntry[] = "1.3.6.1.2.1.25.2.3.1";
inline constexpr const char kHrDeviceEntry[] = "1.3.6.1.2.1.25.3.2.1";
inline constexpr const char kHrPrinterEntry[] = "1.3.6.1.2.1.25.3.5.1";
inline constexpr const char kPrtGeneralEntry[] = "1.3.6.1.2.1.43.5.1.1";
inline constexpr const char kPrtGeneralSerialNumber[] = "1.3.6.1.2.1.43.5.1.1.17";
inline constexpr const char kPrtLocalizationEntry[] = "1.3.6.1.2.1.43.7.1.1";
inline constexpr const char kPrtInputEntry[] = "1.3.6.1.2.1.43.8.2.1";
inline constexpr const char kPrtOutputEntry[] = "1.3.6.1.2.1.43.9.2.1";
inline constexpr const char kPrtMarkerSuppliesEntry[] = "1.3.6.1.2.1.43.11.1.1";
inline constexpr const char kPrtMediaPathEntry[] = "1.3.6.1.2.1.43.13.4.1";
inline constexpr const char kPrtAlertEntry[] = "1.3.6.1.2.1.43.18.1.1";
// The maker's private tree and the model's identifier in it.
inline constexpr const char kPrivate[] = "1.3.6.1.4.1.32473";
inline constexpr const char kModelObjectId[] = "1.3.6.1.4.1.32473.99.10898.2.100.10.52.1094473225";
inline constexpr const char kJobTables[] = "1.3.6.1.4.1.32473.8.59";
inline constexpr const char kJobTypeBase[] = "1.3.6.1.4.1.32473.8.58.2";
inline constexpr const char kJobCancel[] = "1.3.6.1.4.1.32473.8.76.3.2.1.1";
inline constexpr const char kJobCharsetColumn[] = "1.3.6.1.4.1.32473.8.51.3.1.1.1";
inline constexpr const char kJobCharsetBase[] = "1.3.6.1.4.1.32473.8.51.4.1.1.7";
inline constexpr const char kLocalizedText[] = "1.3.6.1.4.1.32473.8.51.5.1.1.4";
inline constexpr const char kNetWareName[] = "1.3.6.1.4.1.32473.8.64.4.2.1.7.10.19159104";
// Storage and device types.
inline constexpr const char kStorageRam[] = "1.3.6.1.2.1.25.2.1.2";
inline constexpr const char kStorageFixedDisk[] = "1.3.6.1.2.1.25.2.1.4";
inline constexpr const char kDevicePrinter[] = "1.3.6.1.2.1.25.3.1.5";

// One value an object holds. Numbers are kept as text in `text` (decimal;
// object identifiers and IP addresses dotted); octet strings hold their raw
// bytes.
struct Value {
  enum class Type { integer, gauge, counter, timeticks, object_id, octets, ip_address };
  Type type = Type::integer;
  std::string text{};

  static Value integer(long long v) { return {Type::integer, std::to_string(v)}; }
  static Value gauge(unsigned long v) { return {Type::gauge, std::to_string(v)}; }
  static Value counter(unsigned long v) { return {Type::counter, std::to_string(v)}; }
  static Value timeticks(unsigned long v) { return {Type::timeticks, std::to_string(v)}; }
  static Value object_id(std::string dotted) { return {Type::object_id, std::move(dotted)}; }
  static Value octets(std::string bytes) { return {Type::octets, std::move(bytes)}; }
  static Value ip_address(std::string dotted) { return {Type::ip_address, std::move(dotted)}; }
  bool operator==(const Value&) const = default;
};

// An object served in addition to (or in place of) the generated ones.
struct Object {
  std::string oid{};  // dotted (a leading dot is allowed)
  Value value;
  bool writable = false;  // a SET with the write community or a read-write user changes it
  bool operator==(const Object&) const = default;
};

// The rows of the tables. Numbers are the objects' values as the MIBs
// define them; `device` is the hrDeviceIndex the row belongs to.
struct StorageRow {  // hrStorageTable, index `index`
  long index = 1;
  std::string type = kStorageRam;
  std::string description = "RAM";
  long allocation_units = 1024;
  long size = 262144;
  long used = 40960;
  bool operator==(const StorageRow&) const = default;
};
struct DeviceRow {  // hrDeviceTable, index `index`
  long index = 1;
  std::string type = kDevicePrinter;
  std::string description = "Printer Controller v1.30.0 - Processor";
  long status = 2;  // running
  bool operator==(const DeviceRow&) const = default;
};
struct PrinterStatusRow {  // hrPrinterTable, index `device`
  long device = 1;
  long status = 3;                     // idle
  std::string error_state{"\0\0", 2};  // hrPrinterDetectedErrorState octets
  bool operator==(const PrinterStatusRow&) const = default;
};
struct LocalizationRow {  // prtLocalizationTable, index device.index
  long device = 1;
  long index = 1;
  std::string language = "en";
  std::string country = "US";
  long charset = 3;  // IANA character-set number
  bool operator==(const LocalizationRow&) const = default;
};
struct InputTrayRow {  // prtInputTable, index device.index
  long device = 1;
  long index = 1;
  long type = 3;
  long dim_unit = 4;  // micrometres
  long feed_declared = 297000;
  long xfeed_declared = 210000;
  long feed_chosen = 297000;
  long xfeed_chosen = 210000;
  long capacity_unit = 8;  // sheets
  long max_capacity = 250;
  long current_level = 125;
  long status = 0;
  std::string media_name = "A4";
  std::string name = "Tray 1";
  std::string model = "";
  std::string description = "Cassette 1";
  std::string media_type = "stationery";
  std::string media_color = "white";
  bool operator==(const InputTrayRow&) const = default;
};
struct OutputTrayRow {  // prtOutputTable, index device.index
  long device = 1;
  long index = 1;
  long type = 4;
  long capacity_unit = 8;
  long max_capacity = 250;
  long remaining_capacity = 250;
  long status = 0;
  std::string name = "Top tray";
  std::string description = "Face-down output";
  long offset_stacking = 4;
  bool operator==(const OutputTrayRow&) const = default;
};
struct SupplyRow {  // prtMarkerSuppliesTable, index device.index
  long device = 1;
  long index = 1;
  long marker_index = 1;
  long colorant_index = 1;
  long supply_class = 3;  // consumed
  long type = 3;          // toner
  std::string description = "Black toner";
  long supply_unit = 19;  // percent
  long max_capacity = 100;
  long level = 80;
  bool operator==(const SupplyRow&) const = default;
};
struct AlertRow {  // prtAlertTable, index device.index
  long device = 1;
  long index = 1;
  long severity = 3;
  long training = 4;
  long group = 8;
  long group_index = 1;
  long location = 0;
  long code = 807;
  std::string description = "Paper empty";
  bool operator==(const AlertRow&) const = default;
};
struct MediaPathRow {  // prtMediaPathTable, index device.index
  long device = 1;
  long index = 1;
  long max_speed_unit = 4;
  long media_size_unit = 4;
  long max_speed = 3000;
  long type = 5;  // simplex; 3 and 4 are the duplex paths
  std::string description = "Simplex path";
  long status = 0;
  bool operator==(const MediaPathRow&) const = default;
};
// One job of the maker's job tables (under kJobTables). The instance of
// its columns is group.index; that of .10.1.1.7 and .10.1.1.10 carries the
// bytes of `text4` after it.
struct JobRow {
  long group = 1;
  long index = 1;
  long type = 1;             // .6.1.1.4 = kJobTypeBase.type
  long state = 0;            // .6.1.1.9
  long value3 = 0;           // .6.1.1.10
  unsigned long value4 = 0;  // .16.1.1.5 (Gauge32)
  unsigned long value5 = 0;  // .16.1.1.6 (Gauge32)
  long text1 = 0;            // .6.1.1.5: number of a localized text of `group`
  long text2 = 0;            // .6.1.1.6: likewise
  long text3 = 0;            // .10.1.1.7: likewise
  std::string text4{};       // up to 8 bytes, carried in the instance of .10.1.1.7
  std::string text5{};       // .6.1.1.3
  std::string time1{};       // .10.1.1.10, DateAndTime octets (see date_and_time)
  std::string time2{};       // .16.1.1.4
  std::string time3{};       // .16.1.1.7
  // The job's identifier: the job cancel object kJobCancel.101.<length>.<bytes>
  // (writable INTEGER, 0) exists when it is not empty.
  std::string id{};
  bool operator==(const JobRow&) const = default;
};
// A row of the job texts' character-set tables: kJobCharsetColumn.index =
// localization and kJobCharsetBase.index.localization = charset.
struct JobCharsetRow {
  long index = 1;
  long localization = 1;
  long charset = 106;  // UTF-8
  bool operator==(const JobCharsetRow&) const = default;
};
// kLocalizedText.group.number.charset
struct TextRow {
  long group = 1;
  long number = 1;
  long charset = 106;
  std::string text{};
  bool operator==(const TextRow&) const = default;
};

// DateAndTime octets (deci-seconds 0, no time zone).
std::string date_and_time(int year, int month, int day, int hour, int minutes, int seconds);

// An SNMPv3 user of a printer.
struct UsmUser {
  enum class Level { no_auth, auth, priv };
  enum class Auth { md5, sha };
  enum class Priv { des, aes };
  std::string name{};
  Level level = Level::no_auth;
  Auth auth = Auth::sha;
  std::string auth_pass{};  // at least 8 characters when level is not no_auth
  Priv priv = Priv::aes;
  std::string priv_pass{};  // at least 8 characters when level is priv
  bool writable = false;    // may SET writable objects
  bool operator==(const UsmUser&) const = default;
};

// Misbehaviour on request. All of it can be changed while the printer runs.
struct Faults {
  bool refuse_connections = false;  // nothing listens on 9100: connections are refused
  long reset_after_bytes = -1;      // >= 0: a connection is reset once it has brought this many
  long stall_after_bytes = -1;      // >= 0: the printer stops reading after this many (window full)
  long answer_delay_ms = 0;         // every SNMP answer waits this long
  bool silent = false;              // SNMP answers nothing at all
  bool no_model = false;            // the description lacks the model name
  bool no_serial = false;           // no prtGeneralSerialNumber at all
  bool operator==(const Faults&) const = default;
};

// What a printer does after receiving a whole update file, that is a
// connection closed by the sender after bytes whose header names a module
// kind ("@PJL COMMENT VERSION:<kind>=<version>" ended by CR, before the first
// NUL byte, the first kind of RELEASE, MCUFIRM, MCUNVM, NICBOOT, NICAPPL,
// FEEDER, BOOT, DUPLEXER, AIOCMAIN, FINISHER, AIOCPNL that occurs) and that
// holds "@PJL ENTER LANGUAGE=DOWNLOAD". It restarts: for `restart_ms` SNMP
// answers nothing and 9100 refuses connections; then it answers again, its
// description reporting for RELEASE the ESS version, for MCUFIRM the IOT
// version, for NICAPPL the NIC version, as `report` says (other kinds change
// no version). With `zero_version_ms` > 0 that version reads "00.00.00" for
// so long first.
struct AfterUpdate {
  enum class Report { new_version, wrong_version, old_version };
  long restart_ms = 1000;
  long zero_version_ms = 0;
  Report report = Report::new_version;
  std::string wrong_version = "99.99.99";
  bool operator==(const AfterUpdate&) const = default;
};

// How sysDescr is built from the model and the versions:
//   parens:     "<model> (NIC <nic>, ESS <ess>, IOT <iot>)"
//   semicolon:  "<model>; NIC <nic>, ESS <ess>, IOT <iot>"
//   model_only: "<model>"
// A component with an empty version is left out; without any component
// the description is the model alone. With Faults::no_model the model is
// replaced by "Printing System".
enum class DescriptionForm { parens, semicolon, model_only };

// One printer. The defaults describe a complete printer of the supported
// model; a test changes what it is about.
struct PrinterSpec {
  std::string model = "Vask 4410qe MFP";
  DescriptionForm form = DescriptionForm::parens;
  std::string nic = "02.10.04";
  std::string ess = "01.30.00";
  std::string iot = "01.00.07";
  // prtGeneralSerialNumber.1, .2, ...; empty: one row "VK000000<host>"
  // (unless Faults::no_serial).
  std::vector<std::string> serials{};
  std::string object_id = kModelObjectId;
  std::string sys_name{};      // empty: "lab-printer-<i + 1>"
  std::string netware_name{};  // empty: "LABPRN<host>"
  std::string read_community = "public";
  std::string write_community = "private";
  std::vector<UsmUser> users{};
  long memory_kb = 262144;
  long current_localization = 1;  // prtGeneralCurrentLocalization of every general row
  std::vector<StorageRow> storage = {StorageRow{}};
  std::vector<DeviceRow> devices = {DeviceRow{}};
  std::vector<PrinterStatusRow> printer_status = {PrinterStatusRow{}};
  std::vector<LocalizationRow> localizations = {LocalizationRow{}};
  std::vector<InputTrayRow> input_trays = {InputTrayRow{},
                                           InputTrayRow{.index = 2,
                                                        .type = 5,
                                                        .max_capacity = 100,
                                                        .current_level = 0,
                                                        .name = "Bypass",
                                                        .description = "Multi-purpose tray"}};
  std::vector<OutputTrayRow> output_trays = {OutputTrayRow{}};
  std::vector<SupplyRow> supplies = {
      SupplyRow{}, SupplyRow{.index = 2, .type = 4, .description = "Waste toner box", .level = 10}};
  std::vector<AlertRow> alerts{};
  std::vector<MediaPathRow> media_paths = {
      MediaPathRow{}, MediaPathRow{.index = 2, .type = 3, .description = "Duplex path"}};
  std::vector<JobRow> jobs{};
  std::vector<JobCharsetRow> job_charsets = {JobCharsetRow{}};
  std::vector<TextRow> texts{};
  // Served after the generated objects, replacing any with the same oid.
  std::vector<Object> objects{};
  // Objects not served: each entry removes that oid and everything under it.
  std::vector<std::string> absent{};
  Faults faults{};
  AfterUpdate after_update{};
  bool operator==(const PrinterSpec&) const = default;
};

struct LabSpec {
  std::vector<PrinterSpec> printers{};
  bool operator==(const LabSpec&) const = default;
};

// The description file of ganlet-lab, also the form in which a Lab hands
// its printers to the supervisor. Its grammar:
//   # comment, blank lines ignored
//   [printer]                    starts a printer with the defaults above
//   KEY = VALUE                  a setting of the current printer
// Settings: model, form (parens | semicolon | model-only), nic, ess, iot,
// serial (one line per row), object-id, sys-name, netware-name,
// read-community, write-community, memory-kb, current-localization,
// restart-ms, zero-version-ms, after-update (new | wrong VERSION | old),
// user = NAME [LEVEL [AUTH AUTH-PASS [PRIV PRIV-PASS]]] [rw] with LEVEL
// noauth | auth | priv, AUTH md5 | sha, PRIV des | aes;
// fault = refuse | reset-after N | stall-after N | slow MS | silent |
// no-model | no-serial (one line each);
// object = OID TYPE VALUE [rw] with TYPE integer | gauge | counter |
// timeticks | objectid | octets | ipaddress; absent = OID;
// rows: storage, device, printer-status, localization, input-tray,
// output-tray, supply, alert, media-path, job, job-charset, text, each as
// NAME=VALUE pairs named after the row's fields (dashes for underscores;
// missing ones take the row's defaults). The first row line of a kind
// replaces the default rows of that kind; "KIND = none" leaves none.
// Values are bare words or double-quoted texts with the escapes \" \\ \n
// \r \t \xNN; octet fields (error_state, time1..3) and octets objects may
// also be written as hex:0a1b.
// Parsing fails with "line N: what is wrong" in *error.
bool parse_description(const std::string& text, LabSpec* spec, std::string* error);
// The text that parse_description reads back as `spec`.
std::string format_description(const LabSpec& spec);

struct PrinterAddresses {
  std::string ipv4{};        // "192.0.2.11"
  std::string ipv6{};        // "fd6c:6162::11"
  std::string link_local{};  // "fe80::11%lab0", with the lab side's scope
};

// What a printer has been through so far.
struct PrinterState {
  long connections = 0;       // accepted on 9100
  long complete = 0;          // connections the sender closed normally
  long updates = 0;           // update files taken (restarts begun)
  long restarts_done = 0;     // restarts over, final version reported
  bool restarting = false;    // SNMP silent, 9100 refusing
  std::string description{};  // sysDescr as served now (or after the restart)
};

// One SET a printer accepted.
struct SetRecord {
  std::string oid{};
  std::string value{};  // net-snmp's form, e.g. "integer 1414"
};

class Lab {
 public:
  Lab() = default;
  ~Lab();  // stop()
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;

  // Starts the lab and returns once every printer answers SNMP (a silent
  // printer: once its port is held). False with the reason in *error (and
  // nothing left running) when a printer is invalid or a step fails.
  // REQUIRES: not started.
  bool start(const LabSpec& spec, std::string* error);
  // Stops everything and waits for it; also when start failed. Idempotent.
  void stop();
  bool running() const { return supervisor_ > 0; }
  // Before start(): the supervisor tells on standard error what the
  // printers do (connections, updates, restarts).
  void set_verbose(bool on) { verbose_ = on; }

  std::size_t size() const { return addresses_.size(); }
  const PrinterAddresses& address(std::size_t i) const { return addresses_.at(i); }
  // The lab's network namespace (an fd owned by the Lab, valid until stop()).
  int netns_fd() const { return netns_fd_; }
  pid_t supervisor_pid() const { return supervisor_; }

  // Replaces printer i's settings at run time (objects, faults, communities,
  // users, update behaviour) and returns once the printer serves it (snmpd
  // restarts only when its configuration changes: communities, users).
  // Automatic values are filled in as at start. False with *error when the
  // new one is invalid (the printer keeps the old one), there is no printer i,
  // or the lab is gone.
  bool update(std::size_t i, const PrinterSpec& spec, std::string* error);
  // Sets one object of printer i (kept across update() and restarts until
  // removed); remove() takes it away again (also a generated one).
  bool set(std::size_t i, const Object& object, std::string* error);
  bool remove(std::size_t i, const std::string& oid, std::string* error);
  // What printer i runs with now: automatic values filled in, versions
  // of the updates it took. nullopt when there is no printer i or the lab
  // is gone; so for state().
  std::optional<PrinterSpec> spec(std::size_t i);
  std::optional<PrinterState> state(std::size_t i);
  // Waits until printer i has taken `count` updates and finished their
  // restarts, or closed `count` connections; false on time-out.
  bool wait_for_restarts(std::size_t i, long count, int timeout_ms);
  bool wait_for_connections(std::size_t i, long count, int timeout_ms);

  // The bytes of every connection printer i accepted on 9100, in order (a
  // connection still open: what arrived so far). Read from the lab's own
  // files, so only while it runs: empty once it is gone.
  std::vector<std::string> received(std::size_t i) const;
  // The SETs printer i accepted, in order (until the lab is gone).
  std::vector<SetRecord> sets(std::size_t i) const;
  // snmpd's log of printer i and what the printers did, for failure
  // messages.
  std::string log(std::size_t i) const;

  // Runs a command inside the lab's network namespace (PATH, /usr/sbin and
  // /sbin searched; `env` adds or replaces variables); output (standard
  // output and error) into *out. Returns the exit status, -1 when it could
  // not run or was killed.
  int run(const std::vector<std::string>& argv, std::string* out = nullptr,
          const std::vector<std::string>& env = {}) const;
  // run() with the environment of net-snmp's tools: no MIB files, nothing
  // read from or written to the machine's net-snmp folders.
  int run_tool(const std::vector<std::string>& argv, std::string* out = nullptr) const;
  // Starts a command inside the lab's namespace without waiting (stdin
  // /dev/null, output to out_fd or /dev/null); the caller reaps the pid.
  pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              int out_fd = -1) const;

 private:
  bool request(const std::string& message, std::string* reply, std::string* error,
               int timeout_ms = 30000);
  std::string file(std::size_t i, const std::string& name) const;

  pid_t supervisor_ = -1;
  int control_ = -1;
  int netns_fd_ = -1;
  bool verbose_ = false;
  std::string tools_dir_;  // the tools' empty MIB and persistent folders
  std::vector<PrinterAddresses> addresses_;
};

// Moves the calling thread into the lab's network namespace for its
// lifetime: sockets made meanwhile belong to the lab's network. ok() is
// false (and nothing moved) when the move failed.
class InLab {
 public:
  explicit InLab(const Lab& lab);
  ~InLab();
  InLab(const InLab&) = delete;
  InLab& operator=(const InLab&) = delete;
  bool ok() const { return back_ >= 0; }

 private:
  int back_ = -1;
};

// The ganlet-lab program that serves as supervisor (a build setting).
std::string lab_program();

}  // namespace testsupport::lab
