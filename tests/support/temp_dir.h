// A temporary folder that is removed with everything in it.
#pragma once
#include <string>
#include <vector>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `data` to `path`, replacing it.
void write_file(const std::string& path, const std::string& data);
std::string read_file(const std::string& path);
// The paths of the files in a folder, sorted.
std::vector<std::string> files_in(const std::string& folder);

}  // namespace testsupport
