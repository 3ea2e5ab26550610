/*
 * Checks where shared libraries are loaded from: beside the program, never from the current
 * folder. The fixture moves the process into a folder holding decoy copies, so a load that
 * followed the current folder would succeed with the wrong file. Other tests cover error texts,
 * lifetime after release and the mapping of Windows names to Linux files.
 */
#include "platform/library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs with the current directory set to a folder that holds decoys.
class LibraryLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    // This decoy has the same file name as the library beside the program, while the next one
    // exists nowhere but here.
    fs::copy_file(DECOY_LIBRARY, dir_.file("libganletprobe.so"));
    fs::copy_file(DECOY_LIBRARY, dir_.file("libganletonlyhere.so"));
    fs::current_path(dir_.path());
  }
  // The old folder is restored before dir_ is destroyed, so the process is not left inside the
  // temporary folder.
  void TearDown() override { fs::current_path(old_cwd_); }

  testsupport::TempDir dir_;
  fs::path old_cwd_;
};

TEST_F(LibraryLoad, OpensTheLibraryBesideTheProgramNotTheCurrentFolder) {
  auto lib = platform::Library::load("GanletProbe.dll");
  ASSERT_TRUE(lib);
  EXPECT_EQ(lib->path(), platform::own_module_directory() + "/libganletprobe.so");
  auto probe = lib->function<int (*)()>("probe_id");
  ASSERT_NE(probe, nullptr);
  // probe_id returns the number its build was given, which tells the two files apart.
  EXPECT_EQ(probe(), 1);
  EXPECT_EQ(lib->symbol("no_such_symbol"), nullptr);
}

TEST_F(LibraryLoad, ALibraryOnlyInTheCurrentFolderIsNotLoaded) {
  EXPECT_FALSE(platform::Library::load("GanletOnlyHere.dll"));
  // A bare name and a relative path both fail although the file is there, since load_path takes
  // absolute paths only.
  EXPECT_FALSE(platform::Library::load_path("libganletonlyhere.so"));
  EXPECT_FALSE(platform::Library::load_path("./libganletonlyhere.so"));
}

TEST_F(LibraryLoad, AFailedLoadSaysWhy) {
  std::string error;
  EXPECT_FALSE(platform::Library::load("GanletOnlyHere.dll",
                                       platform::Library::Lifetime::UntilReleased, &error));
  EXPECT_NE(error.find(platform::own_module_directory() + "/libganletonlyhere.so"),
            std::string::npos)
      << error;
  error.clear();
  EXPECT_FALSE(platform::Library::load_path("libganletonlyhere.so",
                                            platform::Library::Lifetime::UntilReleased, &error));
  EXPECT_NE(error.find("not an absolute path"), std::string::npos) << error;
}

TEST_F(LibraryLoad, ALibraryLoadedForTheProcessStaysMappedAfterItsRelease) {
  auto lib = platform::Library::load("GanletProbe.dll", platform::Library::Lifetime::Process);
  ASSERT_TRUE(lib);
  auto probe = lib->function<int (*)()>("probe_id");
  ASSERT_NE(probe, nullptr);
  lib.reset();
  // The handle is gone, so this call works only because the Process lifetime keeps the code
  // mapped.
  EXPECT_EQ(probe(), 1);
}

TEST(LibraryNames, MapToLinuxFiles) {
  // Names are lowercased and get "lib" and ".so" around them, but two different names share the
  // one USB library.
  EXPECT_EQ(platform::library_file_name("NORVOTEKAS3.dll"), "libnorvotekas3.so");
  EXPECT_EQ(platform::library_file_name("Norvoteka2k.dll"), "libnorvotekausb.so");
  EXPECT_EQ(platform::library_file_name("Norvoteka98.dll"), "libnorvotekausb.so");
  EXPECT_EQ(platform::library_file_name("Other.DLL"), "libother.so");
  // A name with a folder in it is never loaded.
  EXPECT_FALSE(platform::Library::load("../evil.dll"));
}

TEST(LibraryNames, ModuleDirectoryOfTheProgram) {
  std::string dir = platform::own_module_directory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  // /proc/self/exe links to the running program, which gives the folder independently of the
  // function under test.
  EXPECT_EQ(fs::path(dir), fs::canonical("/proc/self/exe").parent_path());
}

}  // namespace
