// The printer search and the serial-number query over the scripted device
// library (fake_teka.c): the calls made, their order and values, how results
// end or continue a search, the model filter, the rows handed out and the
// version words of a description.
#include "updater/engine/printer_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fake_teka.h"
#include "platform/codepage.h"
#include "platform/library.h"
#include "search_rows.h"
#include "updater/engine/device_library.h"

namespace {

using Lines = std::vector<std::string>;

using enginetest::FoundRow;
using enginetest::Models;

// Runs the engine's network printer search and serial-number query against a scripted device
// library and checks both the results and the calls that reached the library. The fixture and the
// engine each load the library from the same path, and the tests depend on both loads sharing one
// state: answers go in through the fixture's handle, the engine meets them through its own, and
// the log comes back through the fixture's. A test scripts answers, runs a search or query, then
// compares rows and log lines. Cases within one test call reset_ before scripting again, because
// answers, printers and log otherwise carry over.
class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    CacheProcessHeap();
    UsmSettings usm;
    SetDefaultUsmSettings(&usm);
    // Taken from the tool's default settings so that calls() can recognise the user name in the
    // log, whatever it is.
    user_ = usm.userName;
    script_ = platform::Library::load_path(FAKE_TEKA);
    ASSERT_TRUE(script_);
    reset_ = script_->function<PFN_fake_teka_reset>("fake_teka_reset");
    answer_ = script_->function<PFN_fake_teka_answer>("fake_teka_answer");
    found_ = script_->function<PFN_fake_teka_found>("fake_teka_found");
    log_ = script_->function<PFN_fake_teka_log>("fake_teka_log");
    // The library's init result and a clean script have to be in place before the bind below,
    // which the test needs to give 1.
    script_->function<void (*)(int)>("fake_teka_set_init_result")(0);
    reset_();
    // The engine gets a loaded library of its own, so unloading it in TearDown leaves script_ and
    // the function pointers below usable.
    ASSERT_EQ(BindDeviceLibrary(platform::Library::load_path(FAKE_TEKA)), 1);
    // Bit 2 enables the IPv4 search (logged as "find 1") and bit 1 the IPv6 search ("find 5"), so
    // 3 runs both.
    g_IPStackMask = 3;
  }
  void TearDown() override {
    // Disarms a planned allocation failure that a test may have left behind, before the unload and
    // the next test run any engine code.
    HeapFailAllocation(0);
    UnloadDeviceLibrary();
    g_IPStackMask = 0;
  }

  // The calls the library saw; the tool's SNMPv3 user shows as "v3user".
  Lines calls() {
    // Reads the whole log anew at each call, so the result covers everything since the last
    // reset_.
    Lines out;
    std::istringstream in(log_());
    for (std::string line; std::getline(in, line);) {
      std::size_t at = line.rfind(" u" + user_);
      // The name counts only as the last thing on the line: at + 2 + its length must reach the
      // line's end. Without the empty check, a line ending in " u" (no user) would match as well
      // and turn into "uv3user".
      if (!user_.empty() && at != std::string::npos && at + 2 + user_.size() == line.size())
        line = line.substr(0, at) + " uv3user";
      out.push_back(line);
    }
    return out;
  }
  // Only the "find" and "init" lines, for order and values.
  Lines requests() {
    Lines out;
    // rfind with position 0 is a prefix test; it drops the other calls the library logs, such as
    // description and serial reads.
    for (const std::string& l : calls())
      if (l.rfind("find", 0) == 0 || l.rfind("init", 0) == 0) out.push_back(l);
    return out;
  }

  // FindNetworkPrinters with the pages' fixed arguments; the rows go to rows_.
  PortResult find(const Models& models, int flags, const std::vector<const char*>& listed = {},
                  int module = 0, std::uint32_t timeout = 1000, const char* community = "public") {
    // FindRows empties rows_ first, so after a failed search rows_ is empty and does not show the
    // previous case's rows.
    return enginetest::FindRows(models, flags, listed, module, timeout, community, &rows_);
  }

  std::string user_;
  std::unique_ptr<platform::Library> script_;
  // These four point into the library held by script_ and are valid only while it stays loaded.
  PFN_fake_teka_reset reset_ = nullptr;
  PFN_fake_teka_answer answer_ = nullptr;
  PFN_fake_teka_found found_ = nullptr;
  PFN_fake_teka_log log_ = nullptr;
  std::vector<FoundRow> rows_;
};

const Models kVask{"Vask"};

TEST_F(Search, BroadcastsRunV1ThenV3OnEachUsableStackWithTheCallersValues) {
  struct Case {
    int mask;
    const char* community;
    Lines want;
  };
  const std::string c32(32, 'k');
  // 36 characters; the search is expected to pass on the first 32 and drop "tail".
  const std::string longer = c32 + "tail";
  // In the log v0 stands for SNMPv1 and v2 for SNMPv3. An empty or null community becomes
  // "public", and the user name goes out with the SNMPv3 request but not with the SNMPv1 one.
  const Case cases[] = {
      {3,
       "",
       {"find 1 v0 t1500 r0 cpublic u", "find 1 v2 t1500 r0 cpublic uv3user",
        "find 5 v0 t1500 r0 cpublic u", "find 5 v2 t1500 r0 cpublic uv3user"}},
      {2, nullptr, {"find 1 v0 t1500 r0 cpublic u", "find 1 v2 t1500 r0 cpublic uv3user"}},
      {1, "secret", {"find 5 v0 t1500 r0 csecret u", "find 5 v2 t1500 r0 csecret uv3user"}},
      {2,
       longer.c_str(),
       {"find 1 v0 t1500 r0 c" + c32 + " u", "find 1 v2 t1500 r0 c" + c32 + " uv3user"}},
  };
  for (const Case& c : cases) {
    reset_();
    g_IPStackMask = c.mask;
    EXPECT_EQ(find(kVask, SEARCH_BROADCAST, {}, 0, 1500, c.community), PORT_OK) << c.mask;
    EXPECT_EQ(requests(), c.want) << c.mask;
  }
}

TEST_F(Search, ABroadcastsResultIsMappedOneToOne) {
  struct Case {
    int library;
    PortResult want;
  };
  // Both -203 and -204 count as silence, 3 as lack of memory, and the other negative results here
  // as a failed exchange. The search relies on this split: silence is no error, while lack of
  // memory stops everything.
  const Case cases[] = {{0, PORT_OK},
                        {-203, PORT_NO_ANSWER},
                        {-204, PORT_NO_ANSWER},
                        {3, PORT_OUT_OF_MEMORY},
                        {-2, PORT_COMM_FAILURE},
                        {-3, PORT_COMM_FAILURE},
                        {-5, PORT_COMM_FAILURE},
                        {-8, PORT_COMM_FAILURE}};
  for (const Case& c : cases) {
    reset_();
    answer_('F', "1", 0, c.library, "");
    EXPECT_EQ(FindPrintersSnmp(1, 0, 1000, 0, "public"), c.want) << c.library;
  }
  // Versions other than 1 and 3 are not passed on.
  reset_();
  // The version argument uses the library's numbering, 0 for SNMPv1 and 2 for SNMPv3, so 1 is
  // refused before the library is called.
  EXPECT_EQ(FindPrintersSnmp(1, 1, 1000, 0, "public"), PORT_COMM_FAILURE);
  EXPECT_TRUE(calls().empty());
}

TEST_F(Search, PrintersFoundOverOneStackSurviveTheOtherStacksFailure) {
  // Results of IPv4 v1, IPv4 v3, IPv6 v1, IPv6 v3; whether IPv4 v1 finds a
  // printer; the search's result.
  struct Case {
    int v4v1, v4v3, v6v1, v6v3;
    bool found_v4;
    PortResult want;
    std::size_t rows;
  };
  // Each stack's SNMPv1 and SNMPv3 results are first joined into one for the pair. In the third
  // row IPv4 gives 0 and 0 but no printer, then IPv6 gives -2 twice, so the search fails; in the
  // first row the same results with one printer found give PORT_OK.
  const Case cases[] = {
      {0, 0, -2, -2, true, PORT_OK, 1},             // IPv6 failing keeps IPv4's printer
      {0, -2, -2, -2, true, PORT_OK, 1},            //
      {0, 0, -2, -2, false, PORT_COMM_FAILURE, 0},  // nothing found and the last pair failed
      {-2, -2, 0, -203, false, PORT_OK, 0},         // the last pair decides
      {-2, -2, -2, 0, false, PORT_OK, 0},           // one of the pair failing goes on
      {-203, -203, -203, -203, false, PORT_OK, 0},  // nobody answered: no rows, no error
  };
  for (const Case& c : cases) {
    reset_();
    answer_('F', "1", 0, c.v4v1, "");
    answer_('F', "1", 2, c.v4v3, "");
    answer_('F', "5", 0, c.v6v1, "");
    answer_('F', "5", 2, c.v6v3, "");
    if (c.found_v4) found_(1, 0, "10.0.0.5", "Vask 4410qe;NIC 1.0,ESS 2.0,IOT 3.0");
    EXPECT_EQ(find(kVask, SEARCH_BROADCAST), c.want) << c.v4v1 << c.v4v3 << c.v6v1 << c.v6v3;
    EXPECT_EQ(rows_.size(), c.rows);
    // All four broadcasts go out in every case: an ordinary failure does not cut the search short.
    EXPECT_EQ(requests().size(), 4u);
  }
}

TEST_F(Search, OutOfMemoryInTheLibraryEndsTheSearchAtOnce) {
  found_(1, 0, "10.0.0.5", "Vask A");
  // SNMPv1 has already found a printer when SNMPv3 reports 3. That printer is given up, and
  // neither the IPv6 broadcast nor the listed address is tried.
  answer_('F', "1", 2, 3, "");
  EXPECT_EQ(find(kVask, SEARCH_BROADCAST | SEARCH_LISTED, {"10.0.0.9"}), PORT_OUT_OF_MEMORY);
  EXPECT_EQ(requests(),
            (Lines{"find 1 v0 t1000 r0 cpublic u", "find 1 v2 t1000 r0 cpublic uv3user"}));

  reset_();
  // Scripted for version 0 only, so SNMPv3 goes first and times out, then the SNMPv1 init runs out
  // of memory. The second address is not asked.
  answer_('I', "10.0.0.9", 0, 3, "");
  EXPECT_EQ(find(kVask, SEARCH_LISTED, {"10.0.0.9", "10.0.0.10"}), PORT_OUT_OF_MEMORY);
  EXPECT_EQ(requests(), (Lines{"init 10.0.0.9 v2 t1000 r0 cpublic uv3user",
                               "init 10.0.0.9 v0 t1000 r0 cpublic u"}));
}

TEST_F(Search, ListedAddressesAreAskedV3FirstAndTheFirstAnswerEndsEach) {
  // The third argument is the version the answer is for: 2 for SNMPv3, 0 for SNMPv1, -1 for
  // either.
  answer_('D', "10.0.0.1", 2, 0, "Vask 1;ESS 1.1");
  answer_('D', "10.0.0.2", 0, 0, "Vask 2;ESS 2.2");
  answer_('D', "10.0.0.3", -1, 0, "Vask 3;ESS 3.3");
  EXPECT_EQ(find(kVask, SEARCH_LISTED, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}), PORT_OK);
  EXPECT_EQ(requests(), (Lines{"init 10.0.0.1 v2 t1000 r0 cpublic uv3user",
                               "init 10.0.0.2 v2 t1000 r0 cpublic uv3user",
                               "init 10.0.0.2 v0 t1000 r0 cpublic u",
                               "init 10.0.0.3 v2 t1000 r0 cpublic uv3user"}));
  EXPECT_EQ(rows_, (std::vector<FoundRow>{{"Vask 1", "10.0.0.1", "1.1"},
                                          {"Vask 2", "10.0.0.2", "2.2"},
                                          {"Vask 3", "10.0.0.3", "3.3"}}));
}

TEST_F(Search, AListedAddressThatDoesNotAnswerDoublesTheLaterTimeOutsUpToEightTimes) {
  // Unscripted addresses time out; ".50" answers and leaves the time-out.
  answer_('D', "10.0.0.50", -1, 0, "Vask 50");
  // Each address that stays silent to both versions doubles the time-out for those after it: .1
  // gets 1000, .2 gets 2000, .50 and .3 get 4000, .4 gets 8000. From there it stays at 8000, eight
  // times the start. Both versions use the same value for one address.
  std::vector<const char*> listed{"10.0.0.1", "10.0.0.2", "10.0.0.50", "10.0.0.3",
                                  "10.0.0.4", "10.0.0.5", "10.0.0.6"};
  EXPECT_EQ(find(kVask, SEARCH_LISTED, listed), PORT_OK);
  std::vector<std::string> timeouts;
  for (const std::string& l : requests()) {
    // The address starts at position 5, after "init ", and runs to the next blank.
    std::string address = l.substr(5, l.find(' ', 5) - 5);
    std::size_t t = l.find(" t") + 2;
    timeouts.push_back(address + "@" + l.substr(t, l.find(' ', t) - t));
  }
  EXPECT_EQ(timeouts, (Lines{"10.0.0.1@1000", "10.0.0.1@1000", "10.0.0.2@2000", "10.0.0.2@2000",
                             "10.0.0.50@4000", "10.0.0.3@4000", "10.0.0.3@4000", "10.0.0.4@8000",
                             "10.0.0.4@8000", "10.0.0.5@8000", "10.0.0.5@8000", "10.0.0.6@8000",
                             "10.0.0.6@8000"}));
  EXPECT_EQ(rows_.size(), 1u);

  // A time-out near the top of the range stops at the largest one, never wraps.
  reset_();
  // Doubling 3000000000 gives 6000000000, more than 32 bits hold; wrapped it would be 1705032704,
  // shorter than before.
  EXPECT_EQ(find(kVask, SEARCH_LISTED, {"10.0.0.1", "10.0.0.2"}, 0, 3000000000u), PORT_OK);
  Lines r = requests();
  ASSERT_EQ(r.size(), 4u);
  // Entries 0 and 1 belong to the first address, so entry 2 is the first request that uses the
  // raised time-out.
  EXPECT_NE(r[2].find(" t4294967295 "), std::string::npos) << r[2];
}

TEST_F(Search, AListedAddressThatFailsOutrightIsSkippedAndTheOthersAreStillAsked) {
  found_(1, 0, "10.0.0.7", "Vask 7");
  answer_('I', "bad address", -1, -2, "");
  answer_('D', "10.0.0.8", 0, -5, "");  // v3 times out, v1 fails: 4, skipped as well
  answer_('D', "10.0.0.9", 2, 0, "Vask 9");
  // The null entry is passed over like the bad address, without ending the list or failing the
  // search.
  EXPECT_EQ(find(kVask, SEARCH_BROADCAST | SEARCH_LISTED,
                 {"bad address", nullptr, "10.0.0.8", "10.0.0.9"}),
            PORT_OK);
  EXPECT_EQ(rows_, (std::vector<FoundRow>{{"Vask 7", "10.0.0.7", ""}, {"Vask 9", "10.0.0.9", ""}}));
  // Outright failures leave the time-out as it was.
  for (const std::string& l : requests()) EXPECT_NE(l.find(" t1000 "), std::string::npos) << l;
}

TEST_F(Search, AProbesResultIsMappedOneToOne) {
  struct Case {
    char kind;
    int library;
    PortResult want;
  };
  // The same -203 means different things by step: from the init ('I') it is a failure, from the
  // description read ('D') it means the printer did not answer.
  const Case cases[] = {{'I', -2, PORT_COMM_FAILURE},  {'I', -203, PORT_COMM_FAILURE},
                        {'I', 3, PORT_OUT_OF_MEMORY},  {'D', -203, PORT_NO_ANSWER},
                        {'D', -204, PORT_NO_ANSWER},   {'D', 3, PORT_OUT_OF_MEMORY},
                        {'D', -11, PORT_COMM_FAILURE}, {'D', -8, PORT_COMM_FAILURE}};
  for (const Case& c : cases) {
    reset_();
    answer_(c.kind, "10.0.0.1", 0, c.library, "");
    EXPECT_EQ(ProbePrinter("10.0.0.1", 0, 1000, 0, "public"), c.want) << c.kind << c.library;
    EXPECT_TRUE(g_FoundPrinters.empty());
  }
  EXPECT_EQ(ProbePrinter(nullptr, 0, 1000, 0, "public"), PORT_COMM_FAILURE);
  // ProbePrinter works on the global list, so it is left empty for the next test.
  g_FoundPrinters.clear();
}

TEST_F(Search, APrinterFoundByBroadcastAndListedIsListedOnce) {
  found_(1, 0, "10.0.0.5", "Vask 4410qe;ESS 2.0");
  found_(1, 2, "10.0.0.5", "Vask 4410qe;ESS 2.0");
  // Same description but another address: it stays a row of its own, so an equal description alone
  // does not merge two printers.
  found_(5, 0, "fe80::5", "Vask 4410qe;ESS 2.0");
  answer_('D', "10.0.0.5", -1, 0, "Vask 4410qe;ESS 2.0");
  EXPECT_EQ(find(kVask, SEARCH_BROADCAST | SEARCH_LISTED, {"10.0.0.5"}), PORT_OK);
  EXPECT_EQ(rows_, (std::vector<FoundRow>{{"Vask 4410qe", "10.0.0.5", "2.0"},
                                          {"Vask 4410qe", "fe80::5", "2.0"}}));
}

TEST_F(Search, OnlyDescriptionsHoldingAModelNameAreKept) {
  found_(1, 0, "10.0.0.1", "Vask 4410qe MFP");
  found_(1, 0, "10.0.0.2", "Other printer");
  found_(1, 0, "10.0.0.3", "vask lower case");
  found_(1, 0, "10.0.0.4", "Brill 20");
  // The empty name is passed over without ending the chain. Matching respects case, and rows come
  // in the order found, not in the order of the names.
  EXPECT_EQ(find(Models{"", "Brill", "Vask"}, SEARCH_BROADCAST), PORT_OK);
  EXPECT_EQ(rows_, (std::vector<FoundRow>{{"Vask 4410qe MFP", "10.0.0.1", ""},
                                          {"Brill 20", "10.0.0.4", ""}}));
  reset_();
  found_(1, 0, "10.0.0.1", "Vask 4410qe MFP");
  // Any text contains the empty string, so a plain substring test would keep every printer here;
  // an empty name has to match none.
  EXPECT_EQ(find(Models{""}, SEARCH_BROADCAST), PORT_OK);
  EXPECT_TRUE(rows_.empty());
  EXPECT_EQ(find(Models{}, SEARCH_BROADCAST), PORT_OK);
  EXPECT_TRUE(rows_.empty());
}

TEST_F(Search, RowsCarryTheNameAndTheVersionOfTheModuleKindBeingUpdated) {
  // The blank before ";" must not end up in the name. It stays scripted for all cases, as the loop
  // does not reset.
  found_(1, 0, "10.0.0.1", "Vask 4410qe ;NIC 1.2.3,ESS 2.00,IOT 3.1");
  struct Case {
    int module;
    FoundRow want;
  };
  // Module kind 0 takes the ESS version, 1 the IOT one and 4 the NIC one; kind 2 has no component,
  // so its version is empty while the row itself stays.
  const Case cases[] = {{0, {"Vask 4410qe", "10.0.0.1", "2.00"}},
                        {1, {"Vask 4410qe", "10.0.0.1", "3.1"}},
                        {2, {"Vask 4410qe", "10.0.0.1", ""}},
                        {4, {"Vask 4410qe", "10.0.0.1", "1.2.3"}}};
  for (const Case& c : cases) {
    EXPECT_EQ(find(kVask, SEARCH_BROADCAST, {}, c.module), PORT_OK);
    EXPECT_EQ(rows_, std::vector<FoundRow>{c.want}) << c.module;
  }
}

TEST(ComponentVersion, NameAndVersionOfEachModuleKind) {
  struct Case {
    const char16_t* description;
    int module;
    const char16_t* rewritten;  // RewriteVersionText's text; null: unchanged (result 0)
    const char16_t* name;
    const char16_t* version;
  };
  const Case cases[] = {
      // The ";" form is rewritten into parentheses with the component words.
      {u"Vask 4410qe;NIC 1.2,ESS 2.00,IOT 3.1", 0,
       u"Vask 4410qe(Net 1.2,Controller 2.00,Engine 3.1)", u"Vask 4410qe", u"2.00"},
      // The last component stops at ")" too.
      {u"Vask 4410qe;NIC 1.2,ESS 2.00,IOT 3.1", 1, nullptr, u"Vask 4410qe", u"3.1"},
      {u"Vask 4410qe;NIC 1.2,ESS 2.00,IOT 3.1", 4, nullptr, u"Vask 4410qe", u"1.2"},
      // Module kinds without a component word have no version.
      {u"Vask 4410qe;NIC 1.2,ESS 2.00,IOT 3.1", 2, nullptr, u"Vask 4410qe", u""},
      {u"Vask 4410qe;NIC 1.2,ESS 2.00,IOT 3.1", 10, nullptr, u"Vask 4410qe", u""},
      // Before the first "(" nothing is replaced; blanks around the name and
      // the version go; commas right after the word are skipped.
      {u"  NIC box  ( NIC  4.5 , ESS,, 6.7 )", 0, u"  NIC box  ( Net  4.5 , Controller,, 6.7 )",
       u"NIC box", u"6.7"},
      {u"  NIC box  ( NIC  4.5 , ESS,, 6.7 )", 4, nullptr, u"NIC box", u"4.5"},
      // A word with nothing after it, or not there, gives no version.
      {u"Box (Controller)", 0, u"Box (Controller)", u"Box", u""},
      {u"Box (Engine 1)", 0, u"Box (Engine 1)", u"Box", u""},
      // Without "(" or ";" the whole text is the name.
      {u"Plain printer 1.0", 0, nullptr, u"Plain printer 1.0", u""},
      // "(" without ")" after it: the whole original text is the name.
      {u"Box;ESS 1.0(", 0, u"Box;ESS 1.0(", u"Box;ESS 1.0(", u""},
      {u"Box (ESS 1.0", 0, u"Box (Controller 1.0", u"Box (ESS 1.0", u""},
      {u"", 0, nullptr, u"", u""},
  };
  for (const Case& c : cases) {
    std::u16string text = c.description;
    int changed = RewriteVersionText(text);
    // The rewrite is compared only for rows that give a text; name and version are checked for
    // every row.
    if (c.rewritten != nullptr) {
      // The result is 1 even when the text comes out the same, as with "Box (Controller)", so it
      // does not tell whether anything was replaced.
      EXPECT_EQ(changed, 1);
      EXPECT_EQ(text, c.rewritten);
    }
    // Filled beforehand so that an output left unwritten shows up, above all where the expected
    // text is empty.
    std::u16string name = u"stale", version = u"stale";
    // Gets the original description, not the rewritten text, so it must cope with the ";" form by
    // itself.
    GetComponentVersion(c.description, c.module, &name, &version);
    EXPECT_EQ(name, c.name) << platform::utf16_to_system_cp(c.description) << " " << c.module;
    EXPECT_EQ(version, c.version) << platform::utf16_to_system_cp(c.description) << " " << c.module;
  }
  std::u16string plain = u"Plain";
  EXPECT_EQ(RewriteVersionText(plain), 0);
  EXPECT_EQ(plain, u"Plain");
}

TEST_F(Search, SerialNumbersAreAskedWithV3FirstAndV1OnlyWhenV3GaveNone) {
  struct Case {
    int v3, v1;  // results of the serial read (0 gives the text)
    const char* v3text;
    int init;  // TEKAInitDeviceEx's result for both versions
    PortResult want;
    const char* serial;
    Lines versions;
  };
  // SNMPv1 is tried after a failed SNMPv3 read, even an outright -2. It is not tried after an
  // empty serial number, lack of memory or a failed init: those end the query with one request.
  const Case cases[] = {
      {0, 0, "SN3", 0, PORT_OK, "SN3", {"v2"}},  // never asked with v1
      {-203, 0, "", 0, PORT_OK, "SN1", {"v2", "v0"}},
      {-204, 0, "", 0, PORT_OK, "SN1", {"v2", "v0"}},
      {-2, 0, "", 0, PORT_OK, "SN1", {"v2", "v0"}},  // no v3 in the library yet
      {0, 0, "", 0, PORT_COMM_FAILURE, "", {"v2"}},  // empty serial number
      {-203, -203, "", 0, PORT_COMM_FAILURE, "", {"v2", "v0"}},
      {3, 0, "", 0, PORT_OUT_OF_MEMORY, "", {"v2"}},
      {-203, 3, "", 0, PORT_OUT_OF_MEMORY, "", {"v2", "v0"}},
      {0, 0, "", -2, PORT_COMM_FAILURE, "", {"v2"}},
      {0, 0, "", 3, PORT_OUT_OF_MEMORY, "", {"v2"}},
  };
  for (const Case& c : cases) {
    reset_();
    answer_('S', "10.0.0.1", 2, c.v3, c.v3text);
    answer_('S', "10.0.0.1", 0, c.v1, "SN1");
    answer_('I', "10.0.0.1", -1, c.init, "");
    char out[256];
    // Without the fill, a failure that leaves the buffer untouched could pass for an empty string.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(QueryPrinterSerial("10.0.0.1", nullptr, 2500, out, sizeof out), c.want) << c.v3;
    EXPECT_STREQ(out, c.serial);
    Lines versions;
    for (const std::string& l : requests()) {
      // Unlike the search, the serial query sends the SNMPv3 user with its SNMPv1 request too. The
      // null community arrives as "public".
      EXPECT_NE(l.find(" t2500 r0 cpublic uv3user"), std::string::npos) << l;
      versions.push_back(l.substr(l.find(" v") + 1, 2));
    }
    EXPECT_EQ(versions, c.versions) << c.v3 << " " << c.v1;
  }
}

TEST_F(Search, ASerialNumberIsCutToTheCallersBufferAndBadArgumentsAreRefused) {
  answer_('S', "10.0.0.1", 2, 0, "ABCDEFGH");
  char small[4];
  // Eight characters into four bytes: three are kept plus the terminator, and the cut is not
  // reported, as the result is still PORT_OK.
  EXPECT_EQ(QueryPrinterSerial("10.0.0.1", "public", 1000, small, sizeof small), PORT_OK);
  EXPECT_STREQ(small, "ABC");
  char out[16];
  EXPECT_EQ(QueryPrinterSerial(nullptr, "public", 1000, out, sizeof out), PORT_COMM_FAILURE);
  EXPECT_EQ(QueryPrinterSerial("10.0.0.1", "public", 1000, nullptr, 16), PORT_COMM_FAILURE);
  EXPECT_EQ(QueryPrinterSerial("10.0.0.1", "public", 1000, out, 0), PORT_COMM_FAILURE);
}

TEST_F(Search, WithoutTheLibraryOrRowPlacesNothingIsAsked) {
  PrinterRow* rows = nullptr;
  int count = 0;
  EXPECT_EQ(
      FindNetworkPrinters(2, 1, kVask.head(), "public", 3, nullptr, 0, 0, 1000, nullptr, &count),
      PORT_BAD_ARGUMENT);
  EXPECT_EQ(
      FindNetworkPrinters(2, 1, kVask.head(), "public", 3, nullptr, 0, 0, 1000, &rows, nullptr),
      PORT_BAD_ARGUMENT);
  // Claims two listed addresses but passes no array.
  EXPECT_EQ(FindNetworkPrinters(2, 1, kVask.head(), "public", SEARCH_LISTED, nullptr, 2, 0, 1000,
                                &rows, &count),
            PORT_BAD_ARGUMENT);
  // The arguments are checked before the first library call, so the log is still empty.
  EXPECT_TRUE(calls().empty());
  UnloadDeviceLibrary();
  // With the library gone the search answers PORT_BAD_ARGUMENT, while the serial query below
  // answers PORT_COMM_FAILURE.
  EXPECT_EQ(
      FindNetworkPrinters(2, 1, kVask.head(), "public", 3, nullptr, 0, 0, 1000, &rows, &count),
      PORT_BAD_ARGUMENT);
  char out[8];
  EXPECT_EQ(QueryPrinterSerial("10.0.0.1", "public", 1000, out, sizeof out), PORT_COMM_FAILURE);
}

TEST_F(Search, ARowThatCannotBeMadeFreesEveryRowAndGivesOutOfMemory) {
  found_(1, 0, "10.0.0.1", "Vask 1;ESS 1.0");
  found_(1, 0, "10.0.0.2", "Vask 2;ESS 2.0");
  found_(1, 0, "10.0.0.3", "Vask 3;ESS 3.0");
  g_IPStackMask = 2;
  unsigned failed = 0;
  // Fails the first allocation, then the second, and so on until a search needs fewer than n. With
  // three printers that is 19 failing rounds, and round 20 succeeds. The printers stay scripted
  // throughout, so each round repeats the same search.
  for (unsigned n = 1;; ++n) {
    HeapFailAllocation(n);
    PortResult r = find(kVask, SEARCH_BROADCAST);
    // Must be read before the next line disarms the failure. Still pending means the search
    // finished without reaching allocation n.
    bool hit = !HeapAllocationFailurePending();
    HeapFailAllocation(0);
    if (!hit) {
      EXPECT_EQ(r, PORT_OK);
      EXPECT_EQ(rows_.size(), 3u);
      break;
    }
    EXPECT_EQ(r, PORT_OUT_OF_MEMORY) << n;
    ++failed;
  }
  // The array, then three wide and three narrow texts per row.
  EXPECT_EQ(failed, 1u + 3 * 3 + 3 * 3);
}

}  // namespace
