// What the network pages decide without a window: model names, the merge of
// a search's sightings, printers added by address, statuses after sending,
// the follow-up's decisions and clock, and the carry-over. The serial
// numbers come from a table standing in for the printers here; the lab
// tests (network_page_netns_test.cpp) ask real ones.
#include "updater/ui/network_page_logic.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "printer_chains.h"
#include "updater/engine/heap.h"

namespace {

using namespace wizardtest;

// Serial numbers by address; an address missing here does not answer.
std::map<std::string, std::string> g_serials;
std::vector<std::string> g_asked;

// The output is emptied first, so a failed query leaves an empty serial number. An entry with an
// empty text counts as no answer, just like a missing one.
PortResult TableSerial(const char* address, const char*, std::uint32_t, char* out,
                       std::size_t size) {
  g_asked.emplace_back(address);
  out[0] = '\0';
  auto it = g_serials.find(address);
  if (it == g_serials.end() || it->second.empty()) return PORT_COMM_FAILURE;
  CopyText(out, size, it->second);
  return PORT_OK;
}

NetworkQueries TableQueries() {
  NetworkQueries q;
  q.serial = TableSerial;
  return q;
}

// Narrows character by character, which suits the plain ASCII of these tests.
std::string N(std::u16string_view s) { return std::string(s.begin(), s.end()); }

// Search rows the caller owns.
class Rows {
 public:
  struct Row {
    std::string address, name, version;
  };
  // A PrinterRow only points at its texts, which rows_ and wide_ own. The object must therefore
  // outlive each use of data(), and a copy would still point into the original.
  Rows(std::initializer_list<Row> rows) : rows_(rows), made_(rows_.size()) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      wide_.push_back({W(rows_[i].address), W(rows_[i].name), W(rows_[i].version)});
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      made_[i].pszAddress = rows_[i].address.data();
      made_[i].pwszAddress = wide_[i][0].data();
      made_[i].pwszName = wide_[i][1].data();
      made_[i].pwszExtra = wide_[i][2].data();
    }
  }
  const PrinterRow* data() const { return made_.data(); }
  int size() const { return static_cast<int>(made_.size()); }

 private:
  static std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }
  std::vector<Row> rows_;
  std::vector<std::vector<std::u16string>> wide_;
  std::vector<PrinterRow> made_;
};

// Printers added by address, as the sheet holds them.
class Manual {
 public:
  // Runs even when a fatal assertion leaves the test early, so the list is freed in any case.
  ~Manual() { FreeManualPrinters(&head, &count); }
  PortResult Add(const std::u16string& address, bool ipv4) {
    return AddManualPrinter(&head, &count, address, ipv4, "public", TableQueries());
  }
  // MergeContext takes this pointer by value. It has to be filled in after the first Add, since an
  // empty list has a null head.
  ManualPrinterNode* head = nullptr;
  int count = 0;
};

// One node as "send|ipv4|ipv6|model|version|serial|found".
std::vector<std::string> Describe(const NetworkPrinterNode* n) {
  std::vector<std::string> out;
  for (; n != nullptr; n = n->pNext) {
    out.push_back(N(TextOf(n->szSendAddress)) + "|" + N(TextOf(n->szIPv4)) + "|" +
                  N(TextOf(n->szIPv6)) + "|" + N(TextOf(n->szModel)) + "|" +
                  N(TextOf(n->szVersion)) + "|" + std::string(TextOf(n->szSerial)) + "|" +
                  std::to_string(n->bFoundBySearch));
  }
  return out;
}

class NetworkLogic : public ::testing::Test {
 protected:
  void SetUp() override {
    // Done before each test because the node functions below allocate through the engine's heap.
    CacheProcessHeap();
    g_serials.clear();
    g_asked.clear();
  }
  // Disarms a pending allocation failure, so a test that ends early cannot make the next one fail.
  void TearDown() override { HeapFailAllocation(0); }
};

// Blanks and tabs around a name go, those inside stay. An empty part keeps its place: "A,   ,B"
// gives three names with an empty middle one, and an empty text gives one empty name.
TEST_F(NetworkLogic, ModelNamesAreSplitAtCommasAndTrimmed) {
  struct Case {
    const char* mdl;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"Vask 4410qe MFP", {"Vask 4410qe MFP"}},
      {" Vask 4410 , Lino 220\t,Vask", {"Vask 4410", "Lino 220", "Vask"}},
      {"A,   ,B", {"A", "", "B"}},
      {"", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mdl);
    ModelNameNode* chain = nullptr;
    ASSERT_EQ(MakeModelNames(c.mdl, &chain), PORT_OK);
    std::vector<std::string> names;
    for (const ModelNameNode* n = chain; n != nullptr; n = n->next) names.emplace_back(n->name);
    EXPECT_EQ(names, c.names);
    FreeModelNames(&chain);
    EXPECT_EQ(chain, nullptr);
  }
  ModelNameNode* chain = nullptr;
  // The failure is meant to hit a chain already begun; the caller must then get null, not the
  // names made so far.
  HeapFailAllocation(2);
  EXPECT_EQ(MakeModelNames("A,B,C", &chain), PORT_OUT_OF_MEMORY);
  EXPECT_EQ(chain, nullptr);
}

TEST_F(NetworkLogic, SightingsOfOnePrinterMergeIntoOneRowAndEachColumnKeepsItsFamily) {
  g_serials = {{"192.0.2.11", "A1"},    {"fd6c:6162::11", "A1"}, {"192.0.2.12", "B2"},
               {"192.0.2.13", ""},      {"fd6c:6162::14", "D4"}, {"192.0.2.14", "D4"},
               {"fd6c:6162::99", "D4"}, {"not an address", "Z9"}};
  Manual manual;
  // The operator added printer D4 first by IPv4 address: its address to send
  // to is IPv4 and must never reach the IPv6 column.
  ASSERT_EQ(manual.Add(u"192.0.2.14", true), PORT_OK);
  Rows rows{{"192.0.2.11", "Vask 4410qe MFP", "01.30.00"},
            {"fd6c:6162::11", "Vask 4410qe MFP", "01.30.00"},
            {"192.0.2.12", "", ""},
            {"192.0.2.13", "Vask no serial", "01.30.00"},
            {"fd6c:6162::14", "Vask D", "02.00.00"},
            {"fd6c:6162::99", "Vask D", "02.00.00"},
            {"not an address", "Vask", "1"}};
  NetworkChain chain{};
  MergeContext context;
  context.manual = manual.head;
  context.community = "public";
  context.queries = TableQueries();
  ASSERT_EQ(MergeFoundPrinters(chain.place(), rows.data(), rows.size(), context), PORT_OK);
  EXPECT_EQ(Describe(chain.head()),
            (std::vector<std::string>{
                "fd6c:6162::11|192.0.2.11|fd6c:6162::11|Vask 4410qe MFP|01.30.00|A1|1",
                "192.0.2.12|192.0.2.12|-|-|-|B2|1",
                "fd6c:6162::14|192.0.2.14|fd6c:6162::14|Vask D|02.00.00|D4|1",
            }));
  // nItem is the position in the merged chain, not in the search's rows: D4 comes from the fifth
  // row and is item 2.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(chain.at(i)->nItem, i);
  EXPECT_EQ(std::string(chain.at(0)->szSendAddressA), "fd6c:6162::11");

  // The manual printer's later IPv6 address is taken for the send address.
  ASSERT_EQ(manual.Add(u"fd6c:6162::99", false), PORT_OK);
  ASSERT_EQ(MergeFoundPrinters(chain.place(), rows.data(), rows.size(), context), PORT_OK);
  // Describe starts at the third node here, so its first entry is printer D4. Its send address has
  // moved from ::14 to ::99, the one the operator gave.
  EXPECT_EQ(Describe(chain.at(2))[0],
            "fd6c:6162::99|192.0.2.14|fd6c:6162::99|Vask D|02.00.00|D4|1");
  // Without a place to store the chain there is nothing to merge into; the call is refused.
  EXPECT_EQ(MergeFoundPrinters(nullptr, rows.data(), rows.size(), context), PORT_BAD_ARGUMENT);
}

// A manual printer whose serial number the search also found gets no second row. The others follow
// the found rows with bFoundBySearch 0, their address in the column of the family given to Add.
TEST_F(NetworkLogic, PrintersAddedByAddressThatTheSearchDidNotShowAreGreyRows) {
  g_serials = {{"192.0.2.11", "A1"}};
  Manual manual;
  ASSERT_EQ(manual.Add(u"192.0.2.11", true), PORT_OK);      // found by the search too
  ASSERT_EQ(manual.Add(u"192.0.2.50", true), PORT_OK);      // does not answer
  ASSERT_EQ(manual.Add(u"fd6c:6162::50", false), PORT_OK);  // does not answer either
  // Two printers that do not answer both have an empty serial number, yet they stay separate:
  // empty numbers do not match each other.
  EXPECT_EQ(manual.count, 3);
  Rows rows{{"192.0.2.11", "Vask", "01.30.00"}};
  NetworkChain chain{};
  MergeContext context;
  context.manual = manual.head;
  context.carriedOver = true;
  context.queries = TableQueries();
  ASSERT_EQ(MergeFoundPrinters(chain.place(), rows.data(), rows.size(), context), PORT_OK);
  EXPECT_EQ(Describe(chain.head()), (std::vector<std::string>{
                                        "192.0.2.11|192.0.2.11|-|Vask|01.30.00|A1|1",
                                        "192.0.2.50|192.0.2.50|-|-|-||0",
                                        "fd6c:6162::50|-|fd6c:6162::50|-|-||0",
                                    }));
  EXPECT_EQ(chain.at(1)->bCarriedOver, 1);
  // A printer that does not answer is asked again at every search.
  g_serials["192.0.2.50"] = "E5";
  ASSERT_EQ(MergeFoundPrinters(chain.place(), rows.data(), rows.size(), context), PORT_OK);
  // The merge writes the answer into the manual list itself, not just into the chain it builds.
  EXPECT_EQ(std::string(manual.head->pNext->szSerial), "E5");
  // Memory running out while merging is reported, never a half-made node.
  HeapFailAllocation(1);
  EXPECT_EQ(MergeFoundPrinters(chain.place(), rows.data(), rows.size(), context),
            PORT_OUT_OF_MEMORY);
}

TEST_F(NetworkLogic, AddressesAddedByHandJoinTheirPrinterBySerialNumber) {
  g_serials = {{"192.0.2.11", "A1"}, {"fd6c:6162::11", "A1"}};
  // All six further addresses answer with the same number, so they belong to one printer and
  // compete for its address slots.
  for (int i = 1; i <= 6; ++i) g_serials["fd6c:6162::a" + std::to_string(i)] = "A1";
  Manual manual;
  ASSERT_EQ(manual.Add(u"192.0.2.11", true), PORT_OK);
  ASSERT_EQ(manual.Add(u"192.0.2.11", true), PORT_OK);  // the same address: nothing changes
  ASSERT_EQ(manual.Add(u"fd6c:6162::11", false), PORT_OK);
  ASSERT_EQ(manual.count, 1);
  // The reference stays good through the later calls because they change this one node in place;
  // the count remains 1.
  const ManualPrinterNode& m = *manual.head;
  EXPECT_EQ(N(TextOf(m.szAddress)), "fd6c:6162::11");
  EXPECT_EQ(std::string(m.szAddressA), "fd6c:6162::11");
  EXPECT_EQ(N(TextOf(m.szIPv4)), "192.0.2.11");
  // An address it already has is taken as the address to send to again.
  ASSERT_EQ(manual.Add(u"fd6c:6162::a1", false), PORT_OK);
  ASSERT_EQ(manual.Add(u"fd6c:6162::11", false), PORT_OK);
  EXPECT_EQ(N(TextOf(m.szAddress)), "fd6c:6162::11");
  // Five slots (::11, ::a1 to ::a4); a sixth address replaces the first.
  for (int i = 2; i <= 4; ++i)
    ASSERT_EQ(manual.Add(u"fd6c:6162::a" + std::u16string(1, char16_t(u'0' + i)), false), PORT_OK);
  // ::11 is in slot 0 and ::a1 to ::a4 are in slots 1 to 4, so the record is full now.
  EXPECT_EQ(N(TextOf(m.szIPv6[4])), "fd6c:6162::a4");
  ASSERT_EQ(manual.Add(u"fd6c:6162::a5", false), PORT_OK);
  // With no free slot ::a5 overwrites slot 0 and becomes the send address; slot 1 still holds
  // ::a1, so nothing has been shifted.
  EXPECT_EQ(N(TextOf(m.szIPv6[0])), "fd6c:6162::a5");
  EXPECT_EQ(N(TextOf(m.szAddress)), "fd6c:6162::a5");
  EXPECT_EQ(N(TextOf(m.szIPv6[1])), "fd6c:6162::a1");
  EXPECT_EQ(manual.count, 1);
  // An address too long for the record is refused, never cut.
  EXPECT_EQ(manual.Add(u"fe80::1%" + std::u16string(40, u'x'), false), PORT_BAD_ARGUMENT);
  HeapFailAllocation(1);
  EXPECT_EQ(manual.Add(u"192.0.2.77", true), PORT_OUT_OF_MEMORY);
  EXPECT_EQ(manual.count, 1);
}

// A delivered file gives "updating" when the printer is followed up and "sent" when it is not; an
// undelivered one gives "failed". A printer without a target is "not complete". The return value
// tells whether at least one target was done, so {1, 0} gives true and {0, 0} false.
TEST_F(NetworkLogic, SendResultsGiveEachPrinterItsStatus) {
  struct Case {
    bool followed;
    std::vector<int> done;  // per target, printers 0 and 2 checked
    std::vector<int> status;
    bool updated;
  };
  const Case cases[] = {
      {true, {1, 0}, {STATUS_UPDATING, STATUS_NOT_COMPLETE, STATUS_FAILED}, true},
      {false, {1, 1}, {STATUS_SENT, STATUS_NOT_COMPLETE, STATUS_SENT}, true},
      {true, {0, 0}, {STATUS_FAILED, STATUS_NOT_COMPLETE, STATUS_FAILED}, false},
  };
  for (const Case& c : cases) {
    NetworkChain chain{{.send = u"192.0.2.11"}, {.send = u"192.0.2.12"}, {.send = u"192.0.2.13"}};
    SendTargetChain targets;
    targets.Append(u"192.0.2.11", u"Vask", "VK1");
    targets.Append(u"192.0.2.13", u"Vask", "VK3");
    // Detach hands the chain over to the test, which has to free it itself.
    SendTarget* t = targets.Detach();
    t->bDone = c.done[0];
    t->pNext->bDone = c.done[1];
    EXPECT_EQ(ApplySendResults(chain.head(), t, c.followed), c.updated);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(chain.at(i)->nStatus, c.status[i]) << i;
      EXPECT_EQ(chain.at(i)->bSelected, i != 1 ? 1 : 0);
      // The version from before the send is no longer valid, so the column is "-" until a poll
      // fills it.
      EXPECT_EQ(N(TextOf(chain.at(i)->szVersion)), "-");
    }
    FreeSendTargetChain(&t);
  }
}

// Zeros are ignored only at the very start of the text: 001.2 equals 1.2, but 01.30.000 differs
// from 01.30.00. A text of nothing but zeros equals another such text, so "0" and "00" match.
TEST_F(NetworkLogic, VersionTextsCompareLikeNumbersOnlyByTheirLeadingZeros) {
  struct Case {
    std::u16string a, b;
    bool equal;
  };
  const Case cases[] = {
      {u"01.30.00", u"01.30.00", true},
      {u"1.30.00", u"01.30.00", true},
      {u"001.2", u"1.2", true},
      {u"01.30.00", u"01.30.01", false},
      {u"01.30.000", u"01.30.00", false},
      {u"-", u"01.30.00", false},
      {u"", u"", true},
      {u"0", u"00", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersionText(c.a, c.b) == 0, c.equal) << N(c.a) << " " << N(c.b);
  }
}

TEST_F(NetworkLogic, PolledVersionsDecideThePrintersSentTo) {
  const std::u16string file = u"01.40.00";
  struct Case {
    const char* what;
    int module;
    int pollCount;
    const char* version;
    int status;
    int noVersion;
    int decided;
  };
  const Case cases[] = {
      {"RELEASE, new version", 0, 0, "01.40.00", STATUS_COMPLETED, 0, 1},
      {"RELEASE, other version", 0, 0, "01.30.00", STATUS_FAILED, 0, 1},
      {"still restarting: 00.00.00", 0, 3, "00.00.00", STATUS_UPDATING, 0, 0},
      {"NICAPPL before the fifth poll", 4, 3, "01.30.00", STATUS_UPDATING, 0, 0},
      {"NICAPPL at the fifth poll, other version", 4, 4, "01.30.00", STATUS_SENT, 1, 1},
      {"NICAPPL at the fifth poll, new version", 4, 4, "1.40.00", STATUS_COMPLETED, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetworkChain chain{{.send = u"192.0.2.11", .version = u"-", .status = STATUS_UPDATING},
                       {.send = u"192.0.2.12", .version = u"-", .status = STATUS_UPDATING}};
    SendTargetChain targets;
    targets.Append(u"192.0.2.11", u"Vask", "VK1");  // the second was not sent to in this run
    SendTarget* t = targets.Detach();
    Rows rows{{"192.0.2.11", "Vask 4410qe MFP", c.version}, {"192.0.2.12", "Vask", c.version}};
    PollContext context{t, c.module, c.pollCount, file};
    // Returns how many printers this poll decided, not how many are decided altogether.
    EXPECT_EQ(ApplyPolledVersions(chain.head(), rows.data(), rows.size(), context), c.decided);
    EXPECT_EQ(chain.at(0)->nStatus, c.status);
    EXPECT_EQ(chain.at(0)->bNoVersion, c.noVersion);
    // The second printer has a row with the same version but no target, so the poll must leave its
    // status alone.
    EXPECT_EQ(chain.at(1)->nStatus, STATUS_UPDATING);
    // 00.00.00 is what a restarting printer reports; it is not stored, so the column keeps its
    // "-".
    if (std::string(c.version) != "00.00.00") {
      EXPECT_EQ(N(TextOf(chain.at(0)->szVersion)), c.version);
      EXPECT_EQ(N(TextOf(chain.at(0)->szModel)), "Vask 4410qe MFP");
    } else {
      EXPECT_EQ(N(TextOf(chain.at(0)->szVersion)), "-");
    }
    FreeSendTargetChain(&t);
  }
  // At the end of the follow-up's time the undecided are decided.
  for (int module : {0, 4}) {
    NetworkChain chain{{.status = STATUS_UPDATING}, {.status = STATUS_COMPLETED}};
    // Only the printer still updating is decided and counted; the completed one keeps its status.
    EXPECT_EQ(DecideAtTimeout(chain.head(), module), 1);
    EXPECT_EQ(chain.at(0)->nStatus, module == 4 ? STATUS_SENT : STATUS_FAILED);
    EXPECT_EQ(chain.at(0)->bNoVersion, module == 4 ? 1 : 0);
    EXPECT_EQ(chain.at(1)->nStatus, STATUS_COMPLETED);
  }
}

// Nothing is asked during the first 5000 ms: started at 1000, the clock is quiet up to 5999. The
// time-out must be exceeded, not just reached: 300 s after 1000 is 301000, so 301001 is the first
// tick over it.
TEST_F(NetworkLogic, TheFollowUpClockIsQuietAtFirstAndAWrapDoesNotEndIt) {
  FollowUpClock clock;
  clock.Start(1000);
  EXPECT_TRUE(clock.TooEarly(1000));
  EXPECT_TRUE(clock.TooEarly(5999));
  EXPECT_FALSE(clock.TooEarly(6000));
  EXPECT_FALSE(clock.TimedOut(301000, 300));
  EXPECT_TRUE(clock.TimedOut(301001, 300));
  // Started just before the counter wraps.
  clock.Start(0xFFFFF000u);
  EXPECT_TRUE(clock.TooEarly(0x00000100u));   // 4352 ms later
  EXPECT_FALSE(clock.TooEarly(0x00002000u));  // 12288 ms later
  // 12288 ms have passed, more than the 5 s allowed, but the tick is below the start. After a wrap
  // the follow-up goes on rather than ending.
  EXPECT_FALSE(clock.TimedOut(0x00002000u, 5));
  EXPECT_EQ(clock.StartTick(), 0u);  // measured again from the wrap
  // Counted from 0 now: 5 s is 5000 ms, not yet over at 5000 but over at 5001.
  EXPECT_FALSE(clock.TimedOut(5000, 5));
  EXPECT_TRUE(clock.TimedOut(5001, 5));
  // A very long time-out does not overflow.
  clock.Start(0);
  // 5000000 s is 5,000,000,000 ms, more than 32 bits hold. Cut to 32 bits it would be 705,032,704,
  // and the highest tick would wrongly count as over.
  EXPECT_FALSE(clock.TimedOut(0xFFFFFFFFu, 5000000));
}

// Completed and sent printers go over in their order, here a and c, still selected and marked as
// carried over; b failed and d was never sent to.
TEST_F(NetworkLogic, OnlyPrintersThatSucceededAreCarriedOver) {
  NetworkChain chain{{.send = u"a", .selected = 1, .status = STATUS_COMPLETED},
                     {.send = u"b", .selected = 1, .status = STATUS_FAILED},
                     {.send = u"c", .selected = 1, .status = STATUS_SENT, .noVersion = 1},
                     {.send = u"d", .status = STATUS_NOT_COMPLETE}};
  NetworkPrinterNode* carried = nullptr;
  // Starts at a value the call cannot return, so the count checked below must have been written by
  // it.
  int count = -1;
  ASSERT_EQ(CarryOverSucceededPrinters(chain.head(), &carried, &count), PORT_OK);
  EXPECT_EQ(count, 2);
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(N(TextOf(carried->szSendAddress)), "a");
  EXPECT_EQ(carried->bCarriedOver, 1);
  EXPECT_EQ(carried->bSelected, 1);
  EXPECT_EQ(N(TextOf(carried->pNext->szSendAddress)), "c");
  EXPECT_EQ(carried->pNext->bNoVersion, 1);
  EXPECT_EQ(carried->pNext->pNext, nullptr);
  // The carried nodes are copies with an owner of their own; the source chain is untouched and is
  // used again below.
  FreeNetworkPrinters(&carried);

  NetworkChain failed{{.status = STATUS_FAILED}};
  ASSERT_EQ(CarryOverSucceededPrinters(failed.head(), &carried, &count), PORT_OK);
  EXPECT_EQ(carried, nullptr);
  EXPECT_EQ(count, 0);
  // The copy of printer a may already exist when memory runs out. It must be released and the
  // result be null.
  HeapFailAllocation(2);
  EXPECT_EQ(CarryOverSucceededPrinters(chain.head(), &carried, &count), PORT_OUT_OF_MEMORY);
  EXPECT_EQ(carried, nullptr);
}

// After a refresh the nodes are new and addresses may differ, so the serial number is what links a
// row to its earlier check mark. Only B2 matches.
TEST_F(NetworkLogic, RefreshChecksAgainThePrintersCheckedBeforeBySerialNumber) {
  NetworkChain chain{{.serial = "A1"}, {.serial = "B2"}, {.serial = ""}};
  SendTargetChain targets;
  targets.Append(u"x", u"", "B2");
  targets.Append(u"y", u"", "");  // an empty serial number matches nothing
  SendTarget* t = targets.Detach();
  ReselectBySerial(chain.head(), t);
  EXPECT_EQ(chain.at(0)->bSelected, 0);
  EXPECT_EQ(chain.at(1)->bSelected, 1);
  EXPECT_EQ(chain.at(2)->bSelected, 0);
  FreeSendTargetChain(&t);
}

TEST_F(NetworkLogic, AddressFamiliesAreReadFromNumericTextOnly) {
  struct Case {
    const char* text;
    int result, family;
  };
  const Case cases[] = {{"192.0.2.11", 1, FAMILY_IPV4}, {"fd6c:6162::11", 1, FAMILY_IPV6},
                        {"fe80::11%1", 1, FAMILY_IPV6}, {"localhost", 0, 0},
                        {"192.0.2.300", 0, 0},          {"", 0, 0}};
  for (const Case& c : cases) {
    // Set to 0 for each case so that a refused text can be seen to leave no family behind.
    int family = 0;
    EXPECT_EQ(GetAddressFamily(c.text, &family), c.result) << c.text;
    EXPECT_EQ(family, c.family) << c.text;
  }
}

}  // namespace
