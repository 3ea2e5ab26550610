// The row kinds of a PrinterSpec, described once: their names in the
// description file, their fields and, for the standard tables, the column
// each field is served in. Both the description file and the served
// objects are made from these descriptions.
#pragma once
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "support/lab/lab.h"

namespace testsupport::lab {

// Describes each kind of printer row as data, so that code reading or writing a description and
// code serving table objects can share one generic routine. A row kind ties a key to a vector
// inside PrinterSpec and to an ordered list of fields. Each field leads through a member pointer
// to one value of a row, with the way to write it and the column to serve it in. Generic code goes
// through for_each_row_kind, picks the vector out of a spec, then applies the fields to each row.
// The descriptions are constant and hold no printer data themselves; the values stay in the
// PrinterSpec they are applied to.
enum class FieldKind {
  number,     // INTEGER
  gauge,      // Gauge32 (unsigned)
  text,       // OCTET STRING, written as a quoted text
  octets,     // OCTET STRING, written as hex
  object_id,  // OBJECT IDENTIFIER, written dotted
};

// One value of a row, reached without knowing the row type's layout. It is an aggregate filled by
// position, so the order of its members must match the braces in the tables below.
template <class Row>
struct Field {
  const char* name;
  // The alternative is chosen by the exact type of the member named in a table. A member of
  // another type, such as int, does not compile until an alternative is added here and wherever
  // the variant is visited.
  std::variant<long Row::*, unsigned long Row::*, std::string Row::*> member;
  // Needed beside the variant because a std::string alone does not tell quoted text from hex or a
  // dotted identifier. Go by this and not by the field's name: in job rows text1 to text3 are
  // numbers, while text4 and text5 are text.
  FieldKind kind;
  int column;  // served in column `column` of the table; 0: part of the index
};
// A field may stand twice, as part of the index and as a column of its own
// (hrStorageIndex, hrDeviceIndex); the description file names it once.

template <class Row>
struct RowKind {
  // The key must differ from that of the other kinds, since it is what tells the rows apart in the
  // file.
  const char* key;    // in the description file
  // Test this before using the columns: where it is empty every field has column 0, which then
  // says nothing about an index.
  const char* entry;  // the table's entry; "" when not served column by column
  // A pointer to a member, not to a vector: it needs a spec, as in spec.*rows, so one description
  // works for any number of specs.
  std::vector<Row> PrinterSpec::*rows;
  std::vector<Field<Row>> fields;
};

// Both "index" fields point to the same member, so the instance and column 1 cannot disagree. With
// index 3, the type is served as column 2, instance 3, that is 2.3 below the entry.
inline const RowKind<StorageRow> kStorageKind{
    "storage",
    kHrStorageEntry,
    &PrinterSpec::storage,
    {{"index", &StorageRow::index, FieldKind::number, 0},
     {"index", &StorageRow::index, FieldKind::number, 1},
     {"type", &StorageRow::type, FieldKind::object_id, 2},
     {"description", &StorageRow::description, FieldKind::text, 3},
     {"allocation-units", &StorageRow::allocation_units, FieldKind::number, 4},
     {"size", &StorageRow::size, FieldKind::number, 5},
     {"used", &StorageRow::used, FieldKind::number, 6}}};

// Columns are the numbers of the MIB and not positions in this list: status is 5 although 4 is not
// described. Closing such a gap would serve the value under another object.
inline const RowKind<DeviceRow> kDeviceKind{
    "device",
    kHrDeviceEntry,
    &PrinterSpec::devices,
    {{"index", &DeviceRow::index, FieldKind::number, 0},
     {"index", &DeviceRow::index, FieldKind::number, 1},
     {"type", &DeviceRow::type, FieldKind::object_id, 2},
     {"description", &DeviceRow::description, FieldKind::text, 3},
     {"status", &DeviceRow::status, FieldKind::number, 5}}};

// The device number is the whole index, so a device can have only one row here. The error state is
// a string of bits, hence octets and not text.
inline const RowKind<PrinterStatusRow> kPrinterStatusKind{
    "printer-status",
    kHrPrinterEntry,
    &PrinterSpec::printer_status,
    {{"device", &PrinterStatusRow::device, FieldKind::number, 0},
     {"status", &PrinterStatusRow::status, FieldKind::number, 1},
     {"error-state", &PrinterStatusRow::error_state, FieldKind::octets, 2}}};

// Two fields of column 0 make a two-part index, and their order counts: device 1 with index 2
// gives instance 1.2. The index is not served as a column, so the columns start at 2.
inline const RowKind<LocalizationRow> kLocalizationKind{
    "localization",
    kPrtLocalizationEntry,
    &PrinterSpec::localizations,
    {{"device", &LocalizationRow::device, FieldKind::number, 0},
     {"index", &LocalizationRow::index, FieldKind::number, 0},
     {"language", &LocalizationRow::language, FieldKind::text, 2},
     {"country", &LocalizationRow::country, FieldKind::text, 3},
     {"charset", &LocalizationRow::charset, FieldKind::number, 4}}};

// Sizes, capacities and levels are signed numbers, which leaves room for the negative codes of the
// Printer MIB, such as -2 for unknown. Columns 14, 16, 17, 19 and 20 are not described.
inline const RowKind<InputTrayRow> kInputTrayKind{
    "input-tray",
    kPrtInputEntry,
    &PrinterSpec::input_trays,
    {{"device", &InputTrayRow::device, FieldKind::number, 0},
     {"index", &InputTrayRow::index, FieldKind::number, 0},
     {"type", &InputTrayRow::type, FieldKind::number, 2},
     {"dim-unit", &InputTrayRow::dim_unit, FieldKind::number, 3},
     {"feed-declared", &InputTrayRow::feed_declared, FieldKind::number, 4},
     {"xfeed-declared", &InputTrayRow::xfeed_declared, FieldKind::number, 5},
     {"feed-chosen", &InputTrayRow::feed_chosen, FieldKind::number, 6},
     {"xfeed-chosen", &InputTrayRow::xfeed_chosen, FieldKind::number, 7},
     {"capacity-unit", &InputTrayRow::capacity_unit, FieldKind::number, 8},
     {"max-capacity", &InputTrayRow::max_capacity, FieldKind::number, 9},
     {"current-level", &InputTrayRow::current_level, FieldKind::number, 10},
     {"status", &InputTrayRow::status, FieldKind::number, 11},
     {"media-name", &InputTrayRow::media_name, FieldKind::text, 12},
     {"name", &InputTrayRow::name, FieldKind::text, 13},
     {"model", &InputTrayRow::model, FieldKind::text, 15},
     {"description", &InputTrayRow::description, FieldKind::text, 18},
     {"media-type", &InputTrayRow::media_type, FieldKind::text, 21},
     {"media-color", &InputTrayRow::media_color, FieldKind::text, 22}}};

// In the Printer MIB the remaining capacity is the room left in the tray, not the amount of paper
// in it, so an empty tray has the high value. The last column jumps from 12 to 24.
inline const RowKind<OutputTrayRow> kOutputTrayKind{
    "output-tray",
    kPrtOutputEntry,
    &PrinterSpec::output_trays,
    {{"device", &OutputTrayRow::device, FieldKind::number, 0},
     {"index", &OutputTrayRow::index, FieldKind::number, 0},
     {"type", &OutputTrayRow::type, FieldKind::number, 2},
     {"capacity-unit", &OutputTrayRow::capacity_unit, FieldKind::number, 3},
     {"max-capacity", &OutputTrayRow::max_capacity, FieldKind::number, 4},
     {"remaining-capacity", &OutputTrayRow::remaining_capacity, FieldKind::number, 5},
     {"status", &OutputTrayRow::status, FieldKind::number, 6},
     {"name", &OutputTrayRow::name, FieldKind::text, 7},
     {"description", &OutputTrayRow::description, FieldKind::text, 12},
     {"offset-stacking", &OutputTrayRow::offset_stacking, FieldKind::number, 24}}};

// The row's own index comes from "index"; "marker-index" and "colorant-index" are ordinary values
// that refer to other tables. The class decides how to read the level: what is left of a consumed
// supply, but the free room of a receptacle.
inline const RowKind<SupplyRow> kSupplyKind{
    "supply",
    kPrtMarkerSuppliesEntry,
    &PrinterSpec::supplies,
    {{"device", &SupplyRow::device, FieldKind::number, 0},
     {"index", &SupplyRow::index, FieldKind::number, 0},
     {"marker-index", &SupplyRow::marker_index, FieldKind::number, 2},
     {"colorant-index", &SupplyRow::colorant_index, FieldKind::number, 3},
     {"supply-class", &SupplyRow::supply_class, FieldKind::number, 4},
     {"type", &SupplyRow::type, FieldKind::number, 5},
     {"description", &SupplyRow::description, FieldKind::text, 6},
     {"supply-unit", &SupplyRow::supply_unit, FieldKind::number, 7},
     {"max-capacity", &SupplyRow::max_capacity, FieldKind::number, 8},
     {"level", &SupplyRow::level, FieldKind::number, 9}}};

// "group" and "group-index" name the part the alert is about: group 8 with group-index 2 means
// input tray 2 of the same device. Nothing here checks that such a row exists.
inline const RowKind<AlertRow> kAlertKind{
    "alert",
    kPrtAlertEntry,
    &PrinterSpec::alerts,
    {{"device", &AlertRow::device, FieldKind::number, 0},
     {"index", &AlertRow::index, FieldKind::number, 0},
     {"severity", &AlertRow::severity, FieldKind::number, 2},
     {"training", &AlertRow::training, FieldKind::number, 3},
     {"group", &AlertRow::group, FieldKind::number, 4},
     {"group-index", &AlertRow::group_index, FieldKind::number, 5},
     {"location", &AlertRow::location, FieldKind::number, 6},
     {"code", &AlertRow::code, FieldKind::number, 7},
     {"description", &AlertRow::description, FieldKind::text, 8}}};

// The units in columns 2 and 3 are codes that give meaning to the plain numbers; the speed in
// column 4 is read in the unit of column 2.
inline const RowKind<MediaPathRow> kMediaPathKind{
    "media-path",
    kPrtMediaPathEntry,
    &PrinterSpec::media_paths,
    {{"device", &MediaPathRow::device, FieldKind::number, 0},
     {"index", &MediaPathRow::index, FieldKind::number, 0},
     {"max-speed-unit", &MediaPathRow::max_speed_unit, FieldKind::number, 2},
     {"media-size-unit", &MediaPathRow::media_size_unit, FieldKind::number, 3},
     {"max-speed", &MediaPathRow::max_speed, FieldKind::number, 4},
     {"type", &MediaPathRow::type, FieldKind::number, 9},
     {"description", &MediaPathRow::description, FieldKind::text, 10},
     {"status", &MediaPathRow::status, FieldKind::number, 11}}};

// The maker's tables are served by hand (their rows span several tables).
inline const RowKind<JobRow> kJobKind{"job",
                                      "",
                                      &PrinterSpec::jobs,
                                      {{"group", &JobRow::group, FieldKind::number, 0},
                                       {"index", &JobRow::index, FieldKind::number, 0},
                                       {"type", &JobRow::type, FieldKind::number, 0},
                                       {"state", &JobRow::state, FieldKind::number, 0},
                                       {"value3", &JobRow::value3, FieldKind::number, 0},
                                       {"value4", &JobRow::value4, FieldKind::gauge, 0},
                                       {"value5", &JobRow::value5, FieldKind::gauge, 0},
                                       {"text1", &JobRow::text1, FieldKind::number, 0},
                                       {"text2", &JobRow::text2, FieldKind::number, 0},
                                       {"text3", &JobRow::text3, FieldKind::number, 0},
                                       {"text4", &JobRow::text4, FieldKind::text, 0},
                                       {"text5", &JobRow::text5, FieldKind::text, 0},
                                       {"time1", &JobRow::time1, FieldKind::octets, 0},
                                       {"time2", &JobRow::time2, FieldKind::octets, 0},
                                       {"time3", &JobRow::time3, FieldKind::octets, 0},
                                       {"id", &JobRow::id, FieldKind::text, 0}}};

// All three fields are numbers, and their zeros do not make a three-part index, as the entry is
// empty.
inline const RowKind<JobCharsetRow> kJobCharsetKind{
    "job-charset",
    "",
    &PrinterSpec::job_charsets,
    {{"index", &JobCharsetRow::index, FieldKind::number, 0},
     {"localization", &JobCharsetRow::localization, FieldKind::number, 0},
     {"charset", &JobCharsetRow::charset, FieldKind::number, 0}}};

// Only the last field is quoted text; group, number and charset are plain numbers.
inline const RowKind<TextRow> kTextKind{"text",
                                        "",
                                        &PrinterSpec::texts,
                                        {{"group", &TextRow::group, FieldKind::number, 0},
                                         {"number", &TextRow::number, FieldKind::number, 0},
                                         {"charset", &TextRow::charset, FieldKind::number, 0},
                                         {"text", &TextRow::text, FieldKind::text, 0}}};

// Calls f(kind) for every row kind, in the order of the description file.
template <class F>
void for_each_row_kind(F&& f) {
  // Each call passes a different RowKind type, so f must be generic, such as a lambda taking const
  // auto&. It is called as an lvalue and not forwarded, because it is used again for the next
  // kind; state it keeps carries over. A new kind takes part only once it is added to this list.
  f(kStorageKind);
  f(kDeviceKind);
  f(kPrinterStatusKind);
  f(kLocalizationKind);
  f(kInputTrayKind);
  f(kOutputTrayKind);
  f(kSupplyKind);
  f(kAlertKind);
  f(kMediaPathKind);
  // From here on the kinds have an empty entry, so an f that serves columns must pass over them.
  f(kJobKind);
  f(kJobCharsetKind);
  f(kTextKind);
}

}  // namespace testsupport::lab
