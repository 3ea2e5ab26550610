// The discovery object's tests and its state without a search; searches
// over a network are in the namespace tests.
#include <gtest/gtest.h>

#include <string>

#include "plugin/kxp_find_snmp.h"
#include "plugin/kxp_plugin_usm.h"

namespace {

constexpr char kModel[] = "1.3.6.1.4.1.32473.99.10898.2.100.10.52.1094473225";

// Exposes the search's table, as Find remembers it.
struct Discovery : COvxPluginFindSNMP {
  void UseTable(const ModelTable* t) {
    int count = 0;
    Find(t, &count);  // fails (nothing prepared) but remembers the table
  }
};

TEST(Discovery, AModelMatchesItsIdentifierAndWhatLiesBelowIt) {
  Discovery d;
  d.UseTable(kOvxModelTable);
  struct Case {
    std::string text;
    bool kept;
  } cases[] = {
      {kModel, true},
      {std::string(kModel) + ".1", true},
      {std::string(kModel) + ".1.2.3", true},
      {std::string(kModel) + "1", false},  // a further digit: another identifier
      {"1.3.6.1.4.1.32473.99.10898.2.100.10.52", false},
      {"", false},
  };
  for (const Case& c : cases) {
    char model[64] = "untouched";
    EXPECT_EQ(d.MatchModel(c.text.c_str(), model), c.kept) << c.text;
    EXPECT_STREQ(model, c.kept ? "Vask 4410qe MFP" : "untouched") << c.text;
  }
  Discovery empty;
  empty.UseTable(kTekaModelTable);
  char model[64] = {};
  EXPECT_FALSE(empty.MatchModel(kModel, model));
}

TEST(Discovery, FiltersArePrefixesOverTheirLengthAndFillFiftySlots) {
  Discovery d;
  const std::string below = std::string(kModel) + ".1";
  EXPECT_TRUE(d.MatchFilter(below.c_str()));  // no filter: all pass
  ASSERT_EQ(d.AddFilter("1.3.6.1.4.1.32473.99"), KXC_OK);
  EXPECT_TRUE(d.MatchFilter(below.c_str()));
  EXPECT_TRUE(d.MatchFilter("1.3.6.1.4.1.32473.991"));  // over the filter's length only
  EXPECT_FALSE(d.MatchFilter("1.3.6.1.4.1.32474"));

  d.ClearFilter();
  ASSERT_EQ(d.AddFilter("1.3.6.1.4.1.9"), KXC_OK);
  EXPECT_FALSE(d.MatchFilter(below.c_str()));
  for (int i = 1; i < KXP_FILTER_SLOTS; ++i) ASSERT_EQ(d.AddFilter("1.3.6.1.4.1.1"), KXC_OK);
  // The 51st is dropped without a word.
  EXPECT_EQ(d.AddFilter("1.3.6.1.4.1.32473"), KXC_OK);
  EXPECT_FALSE(d.MatchFilter(below.c_str()));
  d.ClearFilter();
  EXPECT_TRUE(d.MatchFilter(below.c_str()));

  // A cut filter would let more through than asked: refused.
  EXPECT_EQ(d.AddFilter(std::string(64, '1').c_str()), KXC_E_INVALID_ARG);
  EXPECT_EQ(d.AddFilter(nullptr), KXC_E_INVALID_ARG);
  EXPECT_TRUE(d.MatchFilter("anything"));
  EXPECT_EQ(d.AddFilter(std::string(63, '1').c_str()), KXC_OK);
}

TEST(Discovery, WithoutASuccessfulInitThereIsNothingToStepThrough) {
  CTEKAPluginFindSNMP d;
  char a[64] = "a", m[64] = "m", e[4] = "e", t[512] = "t";
  EXPECT_FALSE(d.GetNext(a, m, e, t));
  d.ResetPosition();
  int count = 7;
  EXPECT_EQ(d.Find(kTekaModelTable, &count), KXC_E_INVALID_ARG);
  EXPECT_EQ(count, 0);

  COvxPluginUSM* holder = new COvxPluginUSM;
  // A target of another protocol than the one asked for leaves nothing
  // prepared. No request is sent.
  EXPECT_EQ(d.Init(IKxcNetworkAddress::PROTOCOL_IPX, "255.255.255.255", holder, 100, 0, 0),
            KXC_E_INVALID_ARG);
  EXPECT_EQ(d.Init(IKxcNetworkAddress::PROTOCOL_UDP6, "10.0.0.1", holder, 100, 0, 0),
            KXC_E_INVALID_ARG);
  EXPECT_EQ(d.Find(kTekaModelTable, &count), KXC_E_INVALID_ARG);
  EXPECT_FALSE(d.GetNext(a, m, e, t));
  EXPECT_STREQ(a, "a");
  EXPECT_STREQ(t, "t");
  EXPECT_EQ(d.SetCommunity(std::string(256, 'c').c_str()), KXC_E_INVALID_ARG);
  EXPECT_EQ(d.SetCommunity(nullptr), KXC_OK);
  holder->Release();
}

}  // namespace
