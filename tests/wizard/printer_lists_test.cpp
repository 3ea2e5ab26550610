// The check-box printer lists: what their rows show, the click and check
// rules on the real list view, and the chains of printers to send to that
// they collect.
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "platform/gui/qt_bridge.h"
#include "printer_chains.h"
#include "support/box_recorder.h"
#include "updater/engine/ports.h"
#include "updater/ui/network_printer_list.h"
#include "updater/ui/printer_list_rows.h"
#include "updater/ui/resource.h"
#include "updater/ui/usb_printer_list.h"
#include "wizard_fixture.h"

namespace {

using namespace wizardtest;

// Checks the printer lists on two levels: the functions that turn a printer node into the texts
// and box image of a row, and the real list controls inside a small host dialog. The row tests
// need no window and run through tables of cases. The window tests open the host with Open, fill
// its list from a chain of nodes, click or set boxes, and read the result back as box images or as
// the chain of send targets. They share the global stack mask, which the fixture sets before a
// test and restores afterwards.
constexpr std::uint16_t kEnglish = 0x0409;

// Relies on the status texts having consecutive resource ids in the order of the status codes: 0
// gives "Not complete", 3 gives "Completed".
std::u16string Status(int status) { return UiText(kEnglish, IDS_STATUS_NOT_COMPLETE + status); }

// Mask bit 1 brings the IPv6 column and bit 2 the IPv4 column. With a single stack its address
// takes column 1 and ipv4 is -1, so name, version and status move one place left, from 3, 4, 5 to
// 2, 3, 4.
TEST(PrinterListRows, ColumnsFollowTheUsableStacks) {
  struct Case {
    int mask;
    std::vector<unsigned> headings;
    int ipv4, name, version, status;
  };
  const Case cases[] = {
      {3,
       {0, IDS_IPV6_ADDRESS, IDS_IPV4_ADDRESS, IDS_COLUMN_PRINTER_NAME, IDS_MODULE_RELEASE,
        IDS_COLUMN_STATUS},
       2,
       3,
       4,
       5},
      {1,
       {0, IDS_IPV6_ADDRESS, IDS_COLUMN_PRINTER_NAME, IDS_MODULE_RELEASE, IDS_COLUMN_STATUS},
       -1,
       2,
       3,
       4},
      {2,
       {0, IDS_IPV4_ADDRESS, IDS_COLUMN_PRINTER_NAME, IDS_MODULE_RELEASE, IDS_COLUMN_STATUS},
       -1,
       2,
       3,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    NetworkColumns columns = NetworkListColumns(c.mask);
    std::vector<unsigned> headings;
    for (const ListColumn& col : columns.columns) headings.push_back(col.heading);
    EXPECT_EQ(headings, c.headings);
    // The click tests count on this width: x = 5 is inside the check column, x = 136 well past it.
    EXPECT_EQ(columns.columns[0].width, 16);
    EXPECT_EQ(columns.address, 1);
    EXPECT_EQ(columns.ipv4, c.ipv4);
    EXPECT_EQ(columns.name, c.name);
    EXPECT_EQ(columns.version, c.version);
    EXPECT_EQ(columns.status, c.status);
  }
}

TEST(PrinterListRows, CheckBoxesAddressesVersionsAndStatusOfANetworkRow) {
  // The update file's version. Where rows can be checked, a node already at this version reads
  // Completed although its own status is still 0; on a result page the node's own status is shown
  // instead.
  const std::u16string file = u"01.40.00";
  struct Case {
    const char* what;
    NodeSpec node;
    int mask;
    // True where the user may choose printers. False on a result page, where both the checked and
    // the unchecked box are drawn locked.
    bool checks;
    int image;
    std::vector<std::u16string> texts;
  };
  const Case cases[] = {
      {"unchecked, IPv4 only: its IPv4 address in column 1",
       {.ipv6 = u"fd6c:6162::11"},
       2,
       true,
       CHECK_UNCHECKED,
       {u"", u"192.0.2.11", u"Vask 4410qe MFP", u"01.30.00", Status(0)}},
      {"both stacks, seen only over IPv4: '-' in the IPv6 column",
       {},
       3,
       true,
       CHECK_UNCHECKED,
       {u"", u"-", u"192.0.2.11", u"Vask 4410qe MFP", u"01.30.00", Status(0)}},
      {"IPv6 only: its IPv6 address in column 1",
       {.send = u"fd6c:6162::11", .ipv4 = u"-", .ipv6 = u"fd6c:6162::11"},
       1,
       true,
       CHECK_UNCHECKED,
       {u"", u"fd6c:6162::11", u"Vask 4410qe MFP", u"01.30.00", Status(0)}},
      {"checked on a send page",
       {.selected = 1},
       2,
       true,
       CHECK_CHECKED,
       {u"", u"192.0.2.11", u"Vask 4410qe MFP", u"01.30.00", Status(0)}},
      {"carried over: checked and locked",
       {.selected = 1, .carried = 1},
       2,
       true,
       CHECK_CHECKED_LOCKED,
       {u"", u"192.0.2.11", u"Vask 4410qe MFP", u"01.30.00", Status(0)}},
      {"already at the file's version: Completed before sending",
       {.version = u"01.40.00"},
       2,
       true,
       CHECK_UNCHECKED,
       {u"", u"192.0.2.11", u"Vask 4410qe MFP", u"01.40.00", Status(3)}},
      {"added by address and silent: grey",
       {.model = u"-", .version = u"-", .serial = "", .found = 0},
       2,
       true,
       CHECK_UNCHECKED_LOCKED,
       {u"", u"192.0.2.11", u"-", u"-", Status(0)}},
      {"found by the search without a version: can be checked",
       {.version = u"-"},
       2,
       true,
       CHECK_UNCHECKED,
       {u"", u"192.0.2.11", u"Vask 4410qe MFP", u"-", Status(0)}},
      {"result page: sent to, locked, its own status even at the file's version",
       {.version = u"01.40.00", .selected = 1, .status = STATUS_UPDATING},
       2,
       false,
       CHECK_CHECKED_LOCKED,
       {u"", u"192.0.2.11", u"Vask 4410qe MFP", u"01.40.00", Status(2)}},
      {"result page: not sent to",
       {},
       2,
       false,
       CHECK_UNCHECKED_LOCKED,
       {u"", u"192.0.2.11", u"Vask 4410qe MFP", u"01.30.00", Status(0)}},
      {"no-version flag: '-' whatever the text",
       {.selected = 1, .status = STATUS_SENT, .noVersion = 1},
       2,
       false,
       CHECK_CHECKED_LOCKED,
       {u"", u"192.0.2.11", u"Vask 4410qe MFP", u"-", Status(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetworkChain chain{c.node};
    ListRow row =
        NetworkListRow(*chain.head(), NetworkListColumns(c.mask), c.checks, file, kEnglish);
    EXPECT_EQ(row.image, c.image);
    EXPECT_EQ(row.texts, c.texts);
  }
}

TEST(PrinterListRows, UsbRowsAndStatusWords) {
  CacheProcessHeap();
  UsbPrinterNode node{};
  CopyText(node.szDevice, u"/dev/usb/lp0");
  CopyText(node.szModel, u"Vask 4410qe MFP");
  node.nStatus = STATUS_FAILED;
  struct Case {
    int selected, carried;
    bool checks;
    int image;
  };
  const Case cases[] = {{0, 0, true, CHECK_UNCHECKED},
                        {1, 0, true, CHECK_CHECKED},
                        {1, 1, true, CHECK_CHECKED_LOCKED},
                        {1, 0, false, CHECK_CHECKED_LOCKED},
                        {0, 0, false, CHECK_UNCHECKED_LOCKED}};
  // One node serves all cases, with only its two flags changed. Either a carried-over node or
  // disabled checks locks the box; bSelected alone decides whether it is ticked.
  for (const Case& c : cases) {
    node.bSelected = c.selected;
    node.bCarriedOver = c.carried;
    ListRow row = UsbListRow(node, c.checks, kEnglish);
    EXPECT_EQ(row.image, c.image) << c.selected << c.carried << c.checks;
    EXPECT_EQ(row.texts,
              (std::vector<std::u16string>{u"", u"/dev/usb/lp0", u"Vask 4410qe MFP", u"Failed"}));
  }
  // The position in this array is the status code, so the order must match the STATUS_ values.
  const char16_t* words[] = {u"Not complete", u"Sent", u"Updating", u"Completed", u"Failed"};
  for (int s = 0; s < 5; ++s) EXPECT_EQ(StatusText(s, kEnglish), words[s]);
}

// The number is read from its highest byte down: 0xC0000207 splits into C0, 00, 02, 07 and gives
// 192.0.2.7.
TEST(PrinterListRows, IPv4TextIsDottedDecimalWithoutLeadingZeros) {
  EXPECT_EQ(IPv4Text(0), u"0.0.0.0");
  EXPECT_EQ(IPv4Text(0xC0000207), u"192.0.2.7");
  EXPECT_EQ(IPv4Text(0x0A00FF01), u"10.0.255.1");
  EXPECT_EQ(IPv4Text(0xFFFFFFFF), u"255.255.255.255");
  // The longest address has 15 characters, so 16 units just hold it with its terminator.
  char16_t buffer[16];
  EXPECT_EQ(CNetworkPrinterList::IPv4ToText(0xFFFFFFFF, buffer, 16), 1);
  EXPECT_EQ(std::u16string(buffer), u"255.255.255.255");
  char16_t small[8];
  // The full text has 9 characters. A buffer of 8 keeps the first 7 and the terminator, so the
  // text is cut after "192.0.2" and the buffer is not overrun.
  CNetworkPrinterList::IPv4ToText(0xC0000207, small, 8);
  EXPECT_EQ(std::u16string(small), u"192.0.2");
}

// The network page's template with its list, clicks passed to the list as
// the page passes them.
template <class List>
class ListHost : public CDialog {
 public:
  ListHost() : CDialog(IDD_NETWORK) {}
  List m_list;

 protected:
  // Ties m_list to the template's list control, which must have happened before Open calls
  // InitColumns on it.
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_PRINTER_LIST, m_list); }
  // The list gets no click position from here; HandleListClick finds the place itself. Other
  // notifications are also answered with TRUE and a zero result.
  BOOL OnNotify(UINT id, UINT code, LRESULT* result) override {
    if (static_cast<int>(id) == IDC_PRINTER_LIST && code == NM_CLICK) m_list.HandleListClick();
    *result = 0;
    return TRUE;
  }
};

class PrinterLists : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    CacheProcessHeap();
    g_UILangID = kEnglish;
    savedMask_ = g_IPStackMask;
    // IPv4 only: the network list then has one address column, with the printer name in column 2.
    // The click positions below depend on that layout.
    g_IPStackMask = 2;
  }
  void TearDown() override {
    // Clears an allocation failure armed by a test, also when a failed ASSERT left that test
    // early, so that it cannot hit the next one.
    HeapFailAllocation(0);
    g_IPStackMask = savedMask_;
    WizardTest::TearDown();
  }
  template <class Host>
  static QTreeWidget* Open(Host& host) {
    // EXPECT and not ASSERT, because the ASSERT macros can only be used in functions that return
    // void.
    EXPECT_TRUE(host.Create(IDD_NETWORK));
    host.GetSafeHwnd()->resize(700, 400);
    host.m_list.InitColumns();
    // Lets Qt carry out the resize and layout first, as the tests go on to use row rectangles and
    // scroll ranges.
    QCoreApplication::processEvents();
    return Control<QTreeWidget>(host, IDC_PRINTER_LIST);
  }
  static int Image(const CListCtrl& list, int item) {
    // The state image number sits in bits 12 to 15 of the item state, so 0x2000 gives 2, the
    // ticked box.
    return static_cast<int>(list.GetItemState(item, LVIS_STATEIMAGEMASK) >> 12);
  }
  // A left click at the list's client point p.
  static void ClickAt(QTreeWidget* widget, POINT p) {
    // List client points count from the top of the header, while Qt's viewport begins below it, so
    // the header's height comes off y. Without this a click would land too low.
    auto* list = static_cast<platform::gui::ListViewWidget*>(widget);
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {},
                      QPoint(p.x, p.y - list->HeaderHeight()));
    QCoreApplication::processEvents();
  }
  static POINT InRow(const CListCtrl& list, int item, int x) {
    RECT r{};
    list.GetItemRect(item, &r, LVIR_BOUNDS);
    // Takes the row's vertical middle but leaves x as given, so x stays a place on the screen even
    // when the list is scrolled sideways.
    return {x, (r.top + r.bottom) / 2};
  }
  int savedMask_ = 0;
};

TEST_F(PrinterLists, ClicksToggleOnlyUnlockedRowsInTheCheckColumn) {
  ListHost<CNetworkPrinterList> host;
  QTreeWidget* widget = Open(host);
  ASSERT_NE(widget, nullptr);
  CNetworkPrinterList& list = host.m_list;
  EXPECT_FALSE(list.HasCheckedItem());  // empty
  // The four rows start with the four box images in order: 1 unchecked, 2 checked, 3 checked and
  // locked, 4 unchecked and locked. The last is locked because it was not found and has no
  // version.
  NetworkChain chain{{.selected = 0},
                     {.send = u"192.0.2.12", .ipv4 = u"192.0.2.12", .selected = 1},
                     {.send = u"192.0.2.13", .selected = 1, .carried = 1},
                     {.send = u"192.0.2.14", .version = u"-", .found = 0}};
  list.m_bChecksEnabled = 1;
  list.FillPrinterList(chain.head(), u"01.40.00");
  QCoreApplication::processEvents();
  ASSERT_EQ(list.GetItemCount(), 4);
  EXPECT_EQ(list.GetItemText(1, 1), u"192.0.2.12");
  EXPECT_TRUE(list.HasCheckedItem());
  const int checkX = 5;
  // 20 pixels into the name column, after 16 for the check column and 100 for the address column.
  const int nameX = 16 + 100 + 20;
  struct Case {
    const char* what;
    int item;
    int x;
    std::vector<int> images;  // of the four rows afterwards
  };
  // The cases build on each other: each begins with the boxes the one before left. Row 0, for
  // instance, goes from 1 to 2 and back to 1, and must then stay at 1.
  const Case cases[] = {
      {"check column of an unchecked row checks it", 0, checkX, {2, 2, 3, 4}},
      {"and unchecks it again", 0, checkX, {1, 2, 3, 4}},
      {"check column of a checked row", 1, checkX, {1, 1, 3, 4}},
      {"name column only selects", 1, nameX, {1, 1, 3, 4}},
      {"checked and locked row", 2, checkX, {1, 1, 3, 4}},
      {"unchecked and locked row (silent manual address)", 3, checkX, {1, 1, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClickAt(widget, InRow(list, c.item, c.x));
    std::vector<int> images;
    for (int i = 0; i < 4; ++i) images.push_back(Image(list, i));
    EXPECT_EQ(images, c.images);
    // The clicked row gets selection and focus in every case, also where its box is locked or
    // another column was hit.
    EXPECT_EQ(list.GetItemState(c.item, LVIS_SELECTED | LVIS_FOCUSED),
              LVIS_SELECTED | LVIS_FOCUSED);
  }
  // Below the last row: nothing changes, nothing else is selected.
  list.SetItemState(3, 0, LVIS_SELECTED | LVIS_FOCUSED);
  RECT last{};
  list.GetItemRect(3, &last, LVIR_BOUNDS);
  // Row 3 was still selected from the last case and has just been cleared, so a selection found
  // after this click could only come from the click.
  ClickAt(widget, {checkX, last.bottom + 15});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.GetItemState(i, LVIS_SELECTED), 0u) << i;
  EXPECT_EQ(Image(list, 0), 1);
  // The check rules themselves.
  EXPECT_EQ(list.SetItemCheck(2, FALSE), 1);  // locked: unchanged
  EXPECT_EQ(Image(list, 2), CHECK_CHECKED_LOCKED);
  // For a locked row the call returns 1 whatever was asked, even though this box stays unchecked.
  // For an unlocked row it returns the new state, so callers must read the box itself to know a
  // locked row's state.
  EXPECT_EQ(list.SetItemCheck(3, TRUE), 1);
  EXPECT_EQ(Image(list, 3), CHECK_UNCHECKED_LOCKED);
  EXPECT_EQ(list.SetItemCheck(0, TRUE), TRUE);
  EXPECT_EQ(list.SetItemCheck(0, FALSE), FALSE);
  EXPECT_TRUE(list.GetItemCheck(2));
  EXPECT_FALSE(list.GetItemCheck(3));
  EXPECT_FALSE(list.GetItemCheck(9));  // no such row
  host.DestroyWindow();
}

TEST_F(PrinterLists, AScrolledRowFindsItsColumnFromItsLeftEdge) {
  ListHost<CNetworkPrinterList> host;
  QTreeWidget* widget = Open(host);
  NetworkChain chain{{}};
  host.m_list.FillPrinterList(chain.head(), u"");
  // Widens the other columns far beyond the 700-pixel window, so that there is something to
  // scroll.
  for (int col = 1; col < widget->columnCount(); ++col) widget->header()->resizeSection(col, 400);
  QCoreApplication::processEvents();
  QScrollBar* bar = widget->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 300);
  // Scrolled by 10: the check column's last pixels are still at the left.
  bar->setValue(10);
  QCoreApplication::processEvents();
  ClickAt(widget, InRow(host.m_list, 0, 2));  // 12 from the row's left edge
  EXPECT_EQ(Image(host.m_list, 0), CHECK_CHECKED);
  // Scrolled by 200: the same screen place is inside the address column.
  bar->setValue(200);
  QCoreApplication::processEvents();
  ClickAt(widget, InRow(host.m_list, 0, 2));
  // Still checked from the first click: 2 + 200 = 202 lies past the 16 pixels of the check column.
  // Had the scroll been ignored, this click would have unchecked the row.
  EXPECT_EQ(Image(host.m_list, 0), CHECK_CHECKED);
  // The second argument is the row's left edge, negative when scrolled. The distance 2 - (-200) =
  // 202 falls in column 1; a point left of the row or beyond its last column gives -1.
  EXPECT_EQ(host.m_list.HitTestColumn(2, -200), 1);
  EXPECT_EQ(host.m_list.HitTestColumn(5, 0), 0);
  EXPECT_EQ(host.m_list.HitTestColumn(-1, 0), -1);
  EXPECT_EQ(host.m_list.HitTestColumn(100000, 0), -1);
  host.DestroyWindow();
}

TEST_F(PrinterLists, CheckedRowsBecomeTargetsInChainOrderAndOutOfMemoryHandsOutNothing) {
  ListHost<CNetworkPrinterList> host;
  Open(host);
  // B and D start checked through bSelected, and C is checked only in the list below. A stays
  // unchecked and must be skipped; D counts although its box is locked.
  NetworkChain chain{
      {.serial = "A"},
      {.send = u"fd6c:6162::12", .model = u"Second", .serial = "B", .selected = 1},
      {.send = u"192.0.2.13", .serial = "C"},
      {.send = u"192.0.2.14", .model = u"Fourth", .serial = "D", .selected = 1, .carried = 1}};
  host.m_list.FillPrinterList(chain.head(), u"");
  host.m_list.SetItemCheck(2, TRUE);
  SendTarget* targets = nullptr;
  // A value no result can have, so the check on count proves that the call wrote it.
  int count = -1;
  ASSERT_EQ(host.m_list.CollectCheckedTargets(chain.head(), &targets, &count), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(TargetTexts(targets),
            (std::vector<std::string>{"fd6c:6162::12|Second|B|0", "192.0.2.13|Vask 4410qe MFP|C|0",
                                      "192.0.2.14|Fourth|D|0"}));
  // Takes the address of the pointer so that it can free the chain and set the caller's pointer to
  // null.
  CNetworkPrinterList::FreeSendTargets(&targets);
  EXPECT_EQ(targets, nullptr);
  // None checked: an empty chain.
  for (int i : {1, 3}) chain.at(i)->bSelected = 0;
  // Refilling draws the boxes from bSelected again. The tick on row 2 was set only in the list,
  // not in its node, so it is gone too.
  host.m_list.FillPrinterList(chain.head(), u"");
  ASSERT_EQ(host.m_list.CollectCheckedTargets(chain.head(), &targets, &count), 1);
  EXPECT_EQ(targets, nullptr);
  EXPECT_EQ(count, 0);
  // The second allocation fails: the box, and nothing handed out.
  host.m_list.SetItemCheck(0, TRUE);
  host.m_list.SetItemCheck(1, TRUE);
  testsupport::BoxRecorder boxes;
  // Armed after the boxes are set, so that the count starts with the collecting. Two rows are
  // checked, and the failure must also withdraw what was built for the first.
  HeapFailAllocation(2);
  EXPECT_EQ(host.m_list.CollectCheckedTargets(chain.head(), &targets, &count), 0);
  EXPECT_EQ(targets, nullptr);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, u"Out of Memory");
  host.DestroyWindow();
}

TEST_F(PrinterLists, UsbListShowsDevicesAndCollectsThemWithoutSerials) {
  ListHost<CUSBPrinterList> host;
  QTreeWidget* widget = Open(host);
  ASSERT_EQ(widget->columnCount(), 4);
  // The heading says serial number, but the column holds the device path. The targets' serial
  // field, the third one below, stays empty.
  EXPECT_EQ(widget->headerItem()->text(1), QStringLiteral("Serial No."));
  UsbPrinterNode nodes[2] = {};
  CopyText(nodes[0].szDevice, u"/dev/usb/lp0");
  CopyText(nodes[0].szModel, u"Vask 4410qe MFP");
  CopyText(nodes[1].szDevice, u"/dev/usb/lp1");
  CopyText(nodes[1].szModel, u"Vask 5200");
  // Matches the node's place in the chain; the first node has 0 from the zeroed array.
  nodes[1].nItem = 1;
  nodes[1].bSelected = 1;
  nodes[0].pNext = &nodes[1];
  host.m_list.FillPrinterList(nodes);
  QCoreApplication::processEvents();
  EXPECT_EQ(host.m_list.GetItemText(1, 1), u"/dev/usb/lp1");
  EXPECT_EQ(host.m_list.GetItemText(0, 3), u"Not complete");
  // Ticks row 0 by mouse while row 1 is ticked through bSelected, so both ways lead to a target.
  ClickAt(widget, InRow(host.m_list, 0, 5));
  SendTarget* targets = nullptr;
  ASSERT_EQ(host.m_list.CollectCheckedTargets(nodes, &targets), 1);
  EXPECT_EQ(TargetTexts(targets), (std::vector<std::string>{"/dev/usb/lp0|Vask 4410qe MFP||0",
                                                            "/dev/usb/lp1|Vask 5200||0"}));
  CUSBPrinterList::FreeSendTargets(&targets);
  host.DestroyWindow();
}

}  // namespace
