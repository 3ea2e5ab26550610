// Small files of the user's own that outlive a run (what a run must undo
// should it be killed). They live in a private folder of this user, are
// replaced whole, never through a link, and are read only when they are the
// user's own file that nobody else may write.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// $XDG_STATE_HOME/ganlet when that variable is an absolute path, else
// <home>/.local/state/ganlet (home from the password database); the folders
// that are missing are made 0700. Empty when it cannot be made or is not a
// private folder of this user (a link, another user's, writable by others).
std::string user_state_dir();

// Replaces the file at `path` with `data`: a new file (0600) beside it is
// written, flushed to disk and renamed over it, so that a reader sees the
// old or the new contents, never a mix. A link at `path` is replaced, not
// followed. False on any failure; the old file then stays.
bool replace_private_file(const std::string& path, std::string_view data);

// The contents of the file at `path` into *out. False (nothing read) when
// it is missing, a link, not a regular file, not this user's own, writable
// by others, or larger than 1 MiB.
bool read_private_file(const std::string& path, std::string* out);

// Removes the file; true when it is gone afterwards (missing included).
bool remove_private_file(const std::string& path);

}  // namespace platform
