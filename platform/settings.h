// Settings files: one "key = value" a line; blank lines and lines starting
// with "#" are skipped, blanks around keys and values dropped, and a later
// line wins over an earlier one.
#pragma once
#include <map>
#include <string>
#include <string_view>

namespace platform {

using Settings = std::map<std::string, std::string, std::less<>>;

// Adds the lines of `text` to `out`; lines without "=" are ignored.
void parse_settings(std::string_view text, Settings& out);

// Adds the settings of the file at `path`; false (nothing added) when it
// cannot be read or is not a regular file. With `private_only` it is also
// refused when it is a symbolic link, is not this user's own or its group
// or others may read it.
bool read_settings_file(const std::string& path, Settings& out, bool private_only = false);

// The settings file `name` of one of our modules: the shipped one in `dir`
// (the module's folder), overridden key by key by ~/.config/ganlet/<name>
// when that is the user's own file (no link) that only they can read.
Settings layered_settings(const std::string& dir, std::string_view name);

// The tool's settings: layered_settings of "ganlet.conf" beside the program.
// Read once.
Settings tool_settings();
std::string tool_setting(std::string_view key, std::string_view fallback = {});

// The user's settings file of that name (home folder from the password
// database); empty when there is no home folder.
std::string user_settings_path(std::string_view name = "ganlet.conf");

// Replaces the tool's settings with those of one file (tests).
void use_tool_settings_file(const std::string& path);

}  // namespace platform
