// The description file: LabSpec as text and back.
#include <charconv>
#include <map>
#include <set>

#include "support/lab/lab.h"
#include "support/lab/tables.h"

namespace testsupport::lab {

namespace {

// The carriage return counts as blank, so lines ending in CR LF parse like lines ending in LF once
// trimmed.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// True when a word can be written without quotes: not empty, printable ASCII, and free of the
// characters that have a meaning in the description file.
bool plain_word(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (c <= 0x20 || c > 0x7e || c == '"' || c == '\\' || c == '=' || c == '#') return false;
  }
  return true;
}

// The counterpart of the quoted branch of split_words: what it writes there is read back to the
// same bytes. A newline becomes \n and byte 0xe9 becomes \xe9, so a value stays on one line. An
// empty string gives two quotes, which still count as a word.
std::string quote(const std::string& s) {
  if (plain_word(s)) return s;
  static const char digits[] = "0123456789abcdef";
  std::string out = "\"";
  // The loop variable is unsigned so that bytes from 0x80 up give an index of 8 to 15 with c >> 4;
  // a signed char could give a negative one.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c > 0x7e) {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The prefix is written for an empty string too; octets_word reads a bare "hex:" back as no bytes.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "hex:";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits a value into words: bare words end at a blank, quoted ones at
// their closing quote. With `pairs`, words are NAME=VALUE and each value
// may be quoted on its own.
bool split_words(const std::string& text, bool pairs, std::vector<std::string>* words,
                 std::vector<std::string>* names, std::string* error) {
  std::size_t at = 0;
  for (;;) {
    while (at < text.size() && is_blank(text[at])) ++at;
    // Checked before each word, so trailing blanks or a wholly empty text end in success without
    // adding a word.
    if (at == text.size()) return true;
    if (pairs) {
      // The equals sign has to come before the next blank: in "a b=c" the word "a" has none of its
      // own and is refused. Names and words grow together, so names[i] belongs to words[i].
      std::size_t eq = text.find('=', at);
      std::size_t blank = text.find_first_of(" \t", at);
      if (eq == std::string::npos || (blank != std::string::npos && blank < eq)) {
        *error = "expected NAME=VALUE at \"" + text.substr(at) + "\"";
        return false;
      }
      names->push_back(text.substr(at, eq - at));
      // Nothing need follow the equals sign: "x= y=1" gives x an empty value, because the bare
      // word then ends at once.
      at = eq + 1;
    }
    std::string word;
    if (at < text.size() && text[at] == '"') {
      ++at;
      for (;;) {
        if (at >= text.size()) {
          *error = "a quoted text is not closed";
          return false;
        }
        char c = text[at++];
        if (c == '"') break;
        if (c != '\\') {
          word += c;
          continue;
        }
        if (at >= text.size()) {
          *error = "a quoted text ends in a backslash";
          return false;
        }
        char e = text[at++];
        if (e == 'n') {
          word += '\n';
        } else if (e == 'r') {
          word += '\r';
        } else if (e == 't') {
          word += '\t';
        } else if (e == 'x' && at + 1 < text.size() && hex_digit(text[at]) >= 0 &&
                   hex_digit(text[at + 1]) >= 0) {
          // For \x41 this is 4 * 16 + 1 = 65, the letter A. The condition above has checked that
          // two hex digits are there; an \x without them is an unknown escape.
          word += static_cast<char>(hex_digit(text[at]) * 16 + hex_digit(text[at + 1]));
          at += 2;
        } else if (e == '"' || e == '\\') {
          word += e;
        } else {
          *error = std::string("unknown escape \\") + e;
          return false;
        }
      }
      // A blank or the end must follow the closing quote, so "a"b is refused instead of being read
      // as one word or two.
      if (at < text.size() && !is_blank(text[at])) {
        *error = "text after a closing quote";
        return false;
      }
    } else {
      std::size_t end = at;
      while (end < text.size() && !is_blank(text[end])) ++end;
      word = text.substr(at, end - at);
      at = end;
    }
    words->push_back(word);
  }
}

// A whole-line value: one quoted text, or the bare rest of the line.
bool line_value(const std::string& text, std::string* out, std::string* error) {
  // Bare text is kept as it is, inner blanks included, so a value of several words needs no quotes
  // here. Only a leading quote turns on the escapes.
  if (text.empty() || text[0] != '"') {
    *out = text;
    return true;
  }
  std::vector<std::string> words;
  if (!split_words(text, false, &words, nullptr, error)) return false;
  if (words.size() != 1) {
    *error = "text after a closing quote";
    return false;
  }
  *out = words[0];
  return true;
}

// The whole text has to be the number: for "12x" from_chars stops before the end and the result is
// false. A leading plus sign or blank and a value out of range fail as well. *out may have been
// changed even when the result is false.
bool to_long(const std::string& text, long* out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && p == end && !text.empty();
}

// Like to_long, but from_chars takes no minus sign for an unsigned type, so "-1" is refused and
// does not wrap round to a huge number.
bool to_ulong(const std::string& text, unsigned long* out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && p == end && !text.empty();
}

// "hex:0a1b" as bytes; other words stand for themselves.
bool octets_word(const std::string& word, std::string* out) {
  // The quotes are already gone at this point, so a text that itself begins with "hex:" cannot be
  // given literally, quoted or not; it has to be written in hex. hex() output always takes this
  // path.
  if (word.rfind("hex:", 0) != 0) {
    *out = word;
    return true;
  }
  std::string digits = word.substr(4);
  if (digits.size() % 2 != 0) return false;
  out->clear();
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    int hi = hex_digit(digits[i]), lo = hex_digit(digits[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

// Sets the fields named in the text and leaves the others as the caller's row has them. When a
// name is given twice, the later value stays. On failure the row may be partly filled.
template <class Row>
bool parse_row(const RowKind<Row>& kind, const std::string& text, Row* row, std::string* error) {
  std::vector<std::string> values, names;
  if (!split_words(text, true, &values, &names, error)) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Field<Row>* field = nullptr;
    for (const Field<Row>& f : kind.fields) {
      if (names[i] == f.name) {
        field = &f;
        break;
      }
    }
    if (field == nullptr) {
      *error = std::string("a ") + kind.key + " has no field \"" + names[i] + "\"";
      return false;
    }
    bool ok = true;
    // The variant holds a pointer to a member of Row. get_if returns a pointer to that
    // alternative, so *m is the member pointer and row->**m the field itself.
    if (auto m = std::get_if<long Row::*>(&field->member)) {
      ok = to_long(values[i], &(row->**m));
    } else if (auto u = std::get_if<unsigned long Row::*>(&field->member)) {
      ok = to_ulong(values[i], &(row->**u));
    } else {
      auto s = std::get<std::string Row::*>(field->member);
      // The comma expression assigns a plain string and then yields true, as such a field accepts
      // whatever split_words produced.
      ok = field->kind == FieldKind::octets ? octets_word(values[i], &(row->*s))
                                            : (row->*s = values[i], true);
    }
    if (!ok) {
      *error = std::string("bad ") + names[i] + " \"" + values[i] + "\"";
      return false;
    }
  }
  return true;
}

// The counterpart of parse_row: the fields in table order as NAME=VALUE, separated by one blank,
// with octets in hex and other strings quoted where needed.
template <class Row>
std::string format_row(const RowKind<Row>& kind, const Row& row) {
  std::string out;
  std::set<std::string> written;
  for (const Field<Row>& f : kind.fields) {
    // A table may list a name more than once. Only the first entry is written, and parse_row also
    // stops at the first match, so both use the same member.
    if (!written.insert(f.name).second) continue;
    out += out.empty() ? "" : " ";
    out += std::string(f.name) + "=";
    if (auto m = std::get_if<long Row::*>(&f.member)) {
      out += std::to_string(row.**m);
    } else if (auto u = std::get_if<unsigned long Row::*>(&f.member)) {
      out += std::to_string(row.**u);
    } else {
      const std::string& s = row.*std::get<std::string Row::*>(f.member);
      out += f.kind == FieldKind::octets ? hex(s) : quote(s);
    }
  }
  return out;
}

// These tables serve both directions: lookup reads a word through them and name_of writes it.
// Changing a word here changes what is accepted and what is written at once.
const std::pair<const char*, Value::Type> kValueTypes[] = {
    {"integer", Value::Type::integer},     {"gauge", Value::Type::gauge},
    {"counter", Value::Type::counter},     {"timeticks", Value::Type::timeticks},
    {"objectid", Value::Type::object_id},  {"octets", Value::Type::octets},
    {"ipaddress", Value::Type::ip_address}};

const std::pair<const char*, DescriptionForm> kForms[] = {
    {"parens", DescriptionForm::parens},
    {"semicolon", DescriptionForm::semicolon},
    {"model-only", DescriptionForm::model_only}};
const std::pair<const char*, UsmUser::Level> kLevels[] = {{"noauth", UsmUser::Level::no_auth},
                                                          {"auth", UsmUser::Level::auth},
                                                          {"priv", UsmUser::Level::priv}};
const std::pair<const char*, UsmUser::Auth> kAuths[] = {{"md5", UsmUser::Auth::md5},
                                                        {"sha", UsmUser::Auth::sha}};
const std::pair<const char*, UsmUser::Priv> kPrivs[] = {{"des", UsmUser::Priv::des},
                                                        {"aes", UsmUser::Priv::aes}};

// Compares whole words with case; *out keeps its value when the word is not in the table.
template <class T, std::size_t N>
bool lookup(const std::pair<const char*, T> (&table)[N], const std::string& word, T* out) {
  for (const auto& [name, value] : table) {
    if (word == name) {
      *out = value;
      return true;
    }
  }
  return false;
}

// Gives an empty string for a value without an entry, which lookup would not accept again, so a
// new enum value needs a line in its table.
template <class T, std::size_t N>
const char* name_of(const std::pair<const char*, T> (&table)[N], T value) {
  for (const auto& [name, v] : table) {
    if (v == value) return name;
  }
  return "";
}

// The optional "rw" is taken off the end first, and the number of remaining words then tells which
// parts are given: 1, 2, 4 or 6. "u1 auth md5 abc rw" leaves four: name, level, protocol and
// password. Parts left out keep the values already in *u.
bool parse_user(const std::vector<std::string>& w, UsmUser* u, std::string* error) {
  std::vector<std::string> words = w;
  if (!words.empty() && words.back() == "rw") {
    u->writable = true;
    words.pop_back();
  }
  // Three or five words would name a protocol without its password. Refusing them here is what
  // lets words[3] and words[5] be read below without another check.
  if (words.empty() || words.size() == 3 || words.size() == 5 || words.size() > 6) {
    *error = "user needs NAME [LEVEL [AUTH AUTH-PASS [PRIV PRIV-PASS]]] [rw]";
    return false;
  }
  u->name = words[0];
  if (words.size() > 1 && !lookup(kLevels, words[1], &u->level)) {
    *error = "unknown security level \"" + words[1] + "\"";
    return false;
  }
  if (words.size() > 2) {
    if (!lookup(kAuths, words[2], &u->auth)) {
      *error = "unknown authentication protocol \"" + words[2] + "\"";
      return false;
    }
    u->auth_pass = words[3];
  }
  if (words.size() > 4) {
    if (!lookup(kPrivs, words[4], &u->priv)) {
      *error = "unknown privacy protocol \"" + words[4] + "\"";
      return false;
    }
    u->priv_pass = words[5];
  }
  return true;
}

// Each line switches on one fault and leaves the others alone, so several fault lines add up. The
// returns in the first lines assign true and pass that same true on as success.
bool parse_fault(const std::vector<std::string>& w, Faults* f, std::string* error) {
  if (w.size() == 1 && w[0] == "refuse") return f->refuse_connections = true;
  if (w.size() == 1 && w[0] == "silent") return f->silent = true;
  if (w.size() == 1 && w[0] == "no-model") return f->no_model = true;
  if (w.size() == 1 && w[0] == "no-serial") return f->no_serial = true;
  long* target = nullptr;
  if (w.size() == 2 && w[0] == "reset-after") target = &f->reset_after_bytes;
  if (w.size() == 2 && w[0] == "stall-after") target = &f->stall_after_bytes;
  if (w.size() == 2 && w[0] == "slow") target = &f->answer_delay_ms;
  // Zero is allowed and a negative number is not, because a negative byte count means that the
  // fault is off; see the tests against 0 in format_description.
  if (target != nullptr && to_long(w[1], target) && *target >= 0) return true;
  *error =
      "fault must be refuse, reset-after N, stall-after N, slow MS, silent, no-model or no-serial";
  return false;
}

// "rw" is a flag only as the fourth word. With three words it is the value itself, so an object
// can hold the text "rw".
bool parse_object(const std::vector<std::string>& w, Object* o, std::string* error) {
  std::vector<std::string> words = w;
  if (words.size() == 4 && words[3] == "rw") {
    o->writable = true;
    words.pop_back();
  }
  if (words.size() != 3) {
    *error = "object needs OID TYPE VALUE [rw]";
    return false;
  }
  o->oid = words[0];
  if (!lookup(kValueTypes, words[1], &o->value.type)) {
    *error = "unknown type \"" + words[1] + "\"";
    return false;
  }
  // Just the octets type knows the "hex:" form; for the other types the word is stored as text
  // without being checked against the type here.
  if (o->value.type != Value::Type::octets) {
    o->value.text = words[2];
  } else if (!octets_word(words[2], &o->value.text)) {
    *error = "bad hex \"" + words[2] + "\"";
    return false;
  }
  return true;
}

// Applies one KEY = VALUE line to a printer; `seen` holds the row kinds
// already given, whose first line replaces the defaults.
bool apply_setting(const std::string& key, const std::string& raw, PrinterSpec* p,
                   std::set<std::string>* seen, std::string* error) {
  std::string value;
  // Both maps point into *p and are built anew for each line, so a new plain text or number
  // setting needs just an entry here, and a line in format_description.
  std::map<std::string, std::string*> texts = {{"model", &p->model},
                                               {"nic", &p->nic},
                                               {"ess", &p->ess},
                                               {"iot", &p->iot},
                                               {"object-id", &p->object_id},
                                               {"sys-name", &p->sys_name},
                                               {"netware-name", &p->netware_name},
                                               {"read-community", &p->read_community},
                                               {"write-community", &p->write_community}};
  std::map<std::string, long*> numbers = {{"memory-kb", &p->memory_kb},
                                          {"current-localization", &p->current_localization},
                                          {"restart-ms", &p->after_update.restart_ms},
                                          {"zero-version-ms", &p->after_update.zero_version_ms}};
  if (auto t = texts.find(key); t != texts.end()) return line_value(raw, t->second, error);
  if (auto n = numbers.find(key); n != numbers.end()) {
    if (to_long(raw, n->second)) return true;
    *error = "bad number \"" + raw + "\"";
    return false;
  }
  if (key == "serial") {
    if (!line_value(raw, &value, error)) return false;
    p->serials.push_back(value);
    return true;
  }
  if (key == "form") {
    if (lookup(kForms, raw, &p->form)) return true;
    *error = "form must be parens, semicolon or model-only";
    return false;
  }
  if (key == "absent") {
    p->absent.push_back(raw);
    return true;
  }
  std::vector<std::string> words;
  bool rows_found = false, rows_ok = true;
  // A return inside the lambda ends the turn of one kind, not the visit, hence rows_found, which
  // makes the kinds after the match do nothing.
  for_each_row_kind([&](const auto& kind) {
    if (rows_found || key != kind.key) return;
    rows_found = true;
    auto& rows = p->*kind.rows;
    // The first line of a kind drops the default rows and later ones append: two lines leave
    // exactly two rows, however many defaults there were.
    if (seen->insert(key).second) rows.clear();
    // The defaults are cleared by now, so "none" as the first line of its kind leaves the list
    // empty.
    if (raw == "none") return;
    rows.emplace_back();
    rows_ok = parse_row(kind, raw, &rows.back(), error);
  });
  if (rows_found) return rows_ok;
  // The keys from here on take a list of words. Row kinds had to return earlier, since their text
  // is split as pairs.
  if (!split_words(raw, false, &words, nullptr, error)) return false;
  if (key == "user") {
    p->users.emplace_back();
    return parse_user(words, &p->users.back(), error);
  }
  if (key == "fault") return parse_fault(words, &p->faults, error);
  if (key == "object") {
    p->objects.emplace_back();
    return parse_object(words, &p->objects.back(), error);
  }
  if (key == "after-update") {
    AfterUpdate& a = p->after_update;
    if (words.size() == 1 && words[0] == "new") {
      a.report = AfterUpdate::Report::new_version;
    } else if (words.size() == 1 && words[0] == "old") {
      a.report = AfterUpdate::Report::old_version;
    } else if (words.size() == 2 && words[0] == "wrong") {
      a.report = AfterUpdate::Report::wrong_version;
      a.wrong_version = words[1];
    } else {
      *error = "after-update must be new, wrong VERSION or old";
      return false;
    }
    return true;
  }
  *error = "unknown setting \"" + key + "\"";
  return false;
}

}  // namespace

// Builds the result in a local LabSpec and moves it to *spec at the very end, so a failure leaves
// *spec as it was. Errors carry the line number, counted from 1 with blank and comment lines
// included.
bool parse_description(const std::string& text, LabSpec* spec, std::string* error) {
  LabSpec out;
  std::set<std::string> seen;
  std::size_t at = 0;
  int number = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = trim(text.substr(at, end - at));
    // Steps over the newline. For a last line without one this lands past the end of the text,
    // which ends the loop.
    at = end + 1;
    ++number;
    auto fail = [&](const std::string& what) {
      *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    // A # starts a comment just at the beginning of a line; further on it belongs to the value.
    if (line.empty() || line[0] == '#') continue;
    if (line == "[printer]") {
      out.printers.emplace_back();
      // Each printer starts from its own defaults, so its first row of a kind has to clear them
      // again.
      seen.clear();
      continue;
    }
    // The first equals sign splits the line; later ones stay in the value, as rows of NAME=VALUE
    // pairs need.
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("expected [printer] or KEY = VALUE");
    if (out.printers.empty()) return fail("a setting before the first [printer]");
    std::string what;
    if (!apply_setting(trim(line.substr(0, eq)), trim(line.substr(eq + 1)), &out.printers.back(),
                       &seen, &what)) {
      return fail(what);
    }
  }
  *spec = std::move(out);
  return true;
}

// Writes the settings out even where they equal the defaults, so the text does not change its
// meaning when a default does.
std::string format_description(const LabSpec& spec) {
  std::string out;
  for (const PrinterSpec& p : spec.printers) {
    auto line = [&](const std::string& key, const std::string& value) {
      out += key + " = " + value + "\n";
    };
    out += "[printer]\n";
    line("model", quote(p.model));
    line("form", name_of(kForms, p.form));
    line("nic", quote(p.nic));
    line("ess", quote(p.ess));
    line("iot", quote(p.iot));
    for (const std::string& s : p.serials) line("serial", quote(s));
    line("object-id", quote(p.object_id));
    line("sys-name", quote(p.sys_name));
    line("netware-name", quote(p.netware_name));
    line("read-community", quote(p.read_community));
    line("write-community", quote(p.write_community));
    for (const UsmUser& u : p.users) {
      // All six words are written whatever the level is, since parse_user goes by their number. An
      // empty password becomes two quotes and so keeps its place.
      line("user", quote(u.name) + " " + name_of(kLevels, u.level) + " " + name_of(kAuths, u.auth) +
                       " " + quote(u.auth_pass) + " " + name_of(kPrivs, u.priv) + " " +
                       quote(u.priv_pass) + (u.writable ? " rw" : ""));
    }
    line("memory-kb", std::to_string(p.memory_kb));
    line("current-localization", std::to_string(p.current_localization));
    for_each_row_kind([&](const auto& kind) {
      const auto& rows = p.*kind.rows;
      // Without this line the kind would not appear at all, and parsing the text would bring its
      // default rows back.
      if (rows.empty()) line(kind.key, "none");
      for (const auto& row : rows) line(kind.key, format_row(kind, row));
    });
    for (const Object& o : p.objects) {
      std::string v = o.value.type == Value::Type::octets ? hex(o.value.text) : quote(o.value.text);
      line("object",
           o.oid + " " + name_of(kValueTypes, o.value.type) + " " + v + (o.writable ? " rw" : ""));
    }
    for (const std::string& a : p.absent) line("absent", a);
    const Faults& f = p.faults;
    if (f.refuse_connections) line("fault", "refuse");
    // Zero is a real limit here (reset before the first byte) and negative means off, whereas a
    // delay of 0 ms below is the same as none and is not written.
    if (f.reset_after_bytes >= 0)
      line("fault", "reset-after " + std::to_string(f.reset_after_bytes));
    if (f.stall_after_bytes >= 0)
      line("fault", "stall-after " + std::to_string(f.stall_after_bytes));
    if (f.answer_delay_ms > 0) line("fault", "slow " + std::to_string(f.answer_delay_ms));
    if (f.silent) line("fault", "silent");
    if (f.no_model) line("fault", "no-model");
    if (f.no_serial) line("fault", "no-serial");
    const AfterUpdate& a = p.after_update;
    line("restart-ms", std::to_string(a.restart_ms));
    line("zero-version-ms", std::to_string(a.zero_version_ms));
    line("after-update", a.report == AfterUpdate::Report::new_version ? "new"
                         : a.report == AfterUpdate::Report::old_version
                             ? "old"
                             : "wrong " + quote(a.wrong_version));
  }
  return out;
}

}  // namespace testsupport::lab
