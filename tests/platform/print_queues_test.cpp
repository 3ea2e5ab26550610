// Which device URIs count as a USB printer's and which name a device file.
#include "platform/print_queues.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace {

TEST(DeviceUri, UsbIsTheSchemeOnly) {
  struct Case {
    const char* uri;
    bool usb;
  };
  // The scheme ends at the first colon and is compared without regard to case. Bare "usb" has no
  // colon and so no scheme, and "usb" in the host or path of another scheme does not count.
  const Case cases[] = {
      {"usb://Norv/One?serial=A1", true},
      {"USB://Norv/One", true},
      {"usb:/dev/usb/lp0", true},
      {"usbx://Norv/One", false},
      {"ipp://usb/printers/a", false},
      {"socket://usb:9100", false},
      {"usb", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::device_uri_is_usb(c.uri), c.usb) << c.uri;
}

TEST(DeviceUri, ALocalPathNamesTheDeviceItselfOrALinkToIt) {
  testsupport::TempDir dir;
  const std::string device = dir.file("lp0");
  testsupport::write_file(device, "");
  ASSERT_EQ(symlink(device.c_str(), dir.file("link").c_str()), 0);
  // lp1 exists as well, so its row fails because it is another file, not because it is missing.
  testsupport::write_file(dir.file("lp1"), "");
  struct Case {
    std::string uri;
    bool names;
  };
  // Paths are unescaped, cut at the query and then compared by the file they reach, so the link
  // and "/./lp0" both match. A file URI may name no host or localhost only. An escape cut short,
  // as in "lp0%", or one for a zero byte makes the URI name nothing.
  const Case cases[] = {
      {"parallel:" + device, true},
      {"parallel:" + device + "?opt=1", true},
      {"file:" + device, true},
      {"file://" + device, true},
      {"file://localhost" + device, true},
      {"parallel:" + dir.file("link"), true},
      {"parallel:" + dir.path() + "/./lp0", true},
      {"parallel:" + dir.path() + "/%6Cp0", true},  // "l" escaped
      {"parallel:" + dir.file("lp1"), false},
      {"parallel:" + dir.file("missing"), false},
      {"file://host" + device, false},
      {"socket://127.0.0.1:9100", false},
      {device, false},  // no scheme
      {"parallel:" + dir.path() + "/lp0%", false},
      {"parallel:" + dir.path() + "/lp0%00", false},
      {"parallel:", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::device_uri_names_path(c.uri, device), c.names) << c.uri;
  }
  // An empty device path matches nothing, even against a well-formed URI.
  EXPECT_FALSE(platform::device_uri_names_path("parallel:/dev/lp0", ""));
}

}  // namespace
