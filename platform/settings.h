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

// The tool's settings: "ganlet.conf" beside the program, overridden key by
// key by ~/.config/ganlet/ganlet.conf when that is the user's own file
// (no link) that only they can read. Read once.
Settings tool_settings();
std::string tool_setting(std::string_view key, std::string_view fallback = {});

// The user's settings file (home folder from the password database).
std::string user_settings_path();

// Replaces the tool's settings with those of one file (tests).
void use_tool_settings_file(const std::string& path);

}  // namespace platform
