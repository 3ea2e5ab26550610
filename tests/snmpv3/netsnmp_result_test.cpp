// The SNMP engine's results in the library's codes.
#include <gtest/gtest.h>

#include <vector>

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on
#include "Snmp/kxs_netsnmp_result.h"
#include "kxc_result.h"

namespace {

// Rows are grouped by library code, and each engine number is mapped and compared with its row.
// Numbers the engine does not define, above 0 or below -64, must fall to KXC_E_ENGINE and not pass
// as success.
TEST(NetSnmpResult, EveryEngineErrorHasItsLibraryCode) {
  const struct {
    int code;
    std::vector<int> engine_errors;
  } table[] = {
      {KXC_OK, {0}},
      {KXC_E_DECODE, {-64, -50, -49, -48, -47, -41, -38, -31, -29, -13, -11}},
      {KXC_E_OUT_OF_MEMORY, {-62}},
      {KXC_E_INVALID_ARG,
       {-61, -60, -59, -58, -57, -56, -45, -28, -27, -23, -19, -17, -14, -5, -4, -3}},
      {KXC_E_SECURITY, {-46, -44, -43, -42, -37, -36, -35, -34, -33, -30}},
      {KXC_E_RECEIVE, {-32, -25}},
      {KXC_E_TIMEOUT, {-24}},
      {KXC_E_SEND, {-12}},
      {KXC_E_ENGINE,
       {-63, -55, -54, -53, -52, -51, -40, -39, -26, -22, -21, -20, -18, -16, -15, -10, -9, -8, -7,
        -6, -2, -1,
        // outside the engine's numbers
        -65, -70, -1000, 1, 62}},
  };
  int counted = 0;
  for (const auto& row : table) {
    for (int error : row.engine_errors) {
      EXPECT_EQ(kxs_map_snmp_error(error), row.code) << "engine error " << error;
      // Only 0 to -64 count, which makes 65 numbers. The five outside them are mapped but left out
      // of the sum, so a number dropped from the table shows as 64.
      counted += error <= 0 && error >= -64 ? 1 : 0;
    }
  }
  EXPECT_EQ(counted, 65) << "every engine error from 0 to -64 is in the table once";
}

TEST(NetSnmpResult, SynchronousStatusesAndErrorStatuses) {
  EXPECT_EQ(kxs_map_synch_status(STAT_SUCCESS), KXC_OK);
  EXPECT_EQ(kxs_map_synch_status(STAT_TIMEOUT), KXC_E_TIMEOUT);
  // The session's engine error tells the rest.
  EXPECT_EQ(kxs_map_synch_status(STAT_ERROR), KXC_E_FAIL);
  // A status the engine does not have fails as an error does.
  EXPECT_EQ(kxs_map_synch_status(7), KXC_E_FAIL);
  // Statuses 0 to 18 are kept as they are; both 19 and -1, just outside the range, become 100.
  const struct {
    int status;
    int kept;
  } statuses[] = {{0, 0}, {2, 2}, {18, 18}, {19, 100}, {-1, 100}, {1000, 100}};
  for (const auto& s : statuses) EXPECT_EQ(kxs_map_error_status(s.status), s.kept) << s.status;
}

}  // namespace
