// The network pages against the printer lab: the wizard runs headless
// inside the lab's network with the real device library, searches, sends
// over 9100 and follows the printers' versions. Each test says which
// printers it wants. The follow-up's tick counter is the test's, so no test
// waits the 30 s between polls.
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "list_clicks.h"
#include "platform/gui/controls.h"
#include "platform/library.h"
#include "support/box_recorder.h"
#include "support/lab/lab.h"
#include "support/netns.h"
#include "support/temp_dir.h"
#include "updater/engine/device_library.h"
#include "updater/engine/heap.h"
#include "updater/engine/ports.h"
#include "updater/ui/page_network.h"
#include "updater/ui/printer_list_rows.h"
#include "updater/ui/resource.h"
#include "wizard_fixture.h"

namespace {

using namespace wizardtest;
using testsupport::WhenLoopRuns;
namespace lab = testsupport::lab;

// The language in which the tests look up the texts they expect, through UiText: the status column
// in Status and the message box after a failed send.
constexpr std::uint16_t kEnglish = 0x0409;
// Start puts this into the application's model setting and the tests expect it in the name column.
// No printer spec here sets a model, so it has to equal what the lab's printers report by default.
constexpr const char kModel[] = "Vask 4410qe MFP";

// The follow-up's tick counter: every reading moves it on by g_step.
std::uint32_t g_now = 1000;
// Ten seconds a reading, so three readings cover the 30 s between polls. The time-out test sets it
// to 0 and moves g_now by hand.
std::uint32_t g_step = 10000;
// The step is added before the value is returned, so from 1000 the first reading is 11000. The sum
// is unsigned 32-bit and wraps to 0 like a real tick counter.
std::uint32_t FakeTicks() { return g_now += g_step; }

// An update file as the printers take it: its header names the module kind
// and version, then a NUL and a body of `bodySize` bytes.
std::string UpdateBytes(const std::string& kind, const std::string& version, std::size_t bodySize) {
  // For RELEASE and 01.40.00 the first line reads "@PJL COMMENT VERSION:RELEASE=01.40.00".
  std::string bytes = "@PJL COMMENT VERSION:" + kind + "=" + version +
                      "\r\n@PJL ENTER LANGUAGE=DOWNLOAD\r\nVK4410\r\n";
  // Pushed on its own because a NUL inside the literal would end the text being appended.
  bytes.push_back('\0');
  // The pattern starts 3, 10, 17 and repeats only after 251 bytes, so a lost or shifted piece
  // shows up in the comparison. It takes the values 0 to 250, NUL, CR and LF among them, so
  // sending the file as text would show too.
  for (std::size_t i = 0; i < bodySize; ++i) bytes.push_back(static_cast<char>((i * 7 + 3) % 251));
  return bytes;
}

// `count` printers of the configured model, serial numbers `prefix`0, 1, ...,
// restarting quickly after an update.
lab::LabSpec Printers(int count, const std::string& prefix) {
  // What is not set here keeps the lab's defaults. Tests change single printers in the returned
  // spec before they hand it to Start.
  lab::LabSpec spec;
  for (int i = 0; i < count; ++i) {
    lab::PrinterSpec p;
    // The serial numbers must differ, because the list shows one row for each serial number.
    // Printers(3, "VK-RUN-") gives VK-RUN-0 to VK-RUN-2.
    p.serials = {prefix + std::to_string(i)};
    p.after_update.restart_ms = 300;
    spec.printers.push_back(p);
  }
  return spec;
}

// A test calls Start, then File for each update file, then builds the sheet and gives its pages
// the fake tick counter before Run shows them. Changes to app_.m_nTimeout have to come after
// Start, which sets it.
class NetworkPages : public WizardTest {
 protected:
  // The port operations and the address mask are globals that outlive the fixture, so they are
  // cleared here for the next test. The lab itself ends later, when the members are destroyed.
  void TearDown() override {
    UnloadDeviceLibrary();
    g_PortOps[PORT_INDEX_NETWORK] = PortOps{};
    g_IPStackMask = 0;
    WizardTest::TearDown();
  }

  // Starts the lab, moves this thread into its network and binds the
  // device library there.
  void Start(const lab::LabSpec& spec) {
    std::string error;
    // A failed ASSERT leaves only this function, so callers wrap Start in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    ASSERT_TRUE(lab_.start(spec, &error)) << error;
    // This has to come before the library is bound and the pages search: on Linux a socket belongs
    // to the network its thread is in when the socket is created.
    in_ = std::make_unique<lab::InLab>(lab_);
    ASSERT_TRUE(in_->ok());
    CacheProcessHeap();
    ASSERT_EQ(BindDeviceLibrary(platform::Library::load_path(DEVICE_LIBRARY)), 1);
    g_IPStackMask = 3;
    g_PortOps[PORT_INDEX_NETWORK] = kNetworkPortOps;
    // snprintf cuts a model name that is too long and still ends it with a NUL.
    std::snprintf(app_.m_szModels, sizeof app_.m_szModels, "%s", kModel);
    app_.m_nTimeout = 100000;  // the tests decide when the time is over
  }

  // Update file `i` of the run: module kind `kind` (its row `module`).
  void File(int i, const std::string& kind, int module, const std::string& version, bool on,
            std::size_t bodySize = 300000) {
    // Kept in the fixture so that a test can compare what a printer received with the file byte by
    // byte. Nothing checks `i`, which must stay below kMaxUpdateFiles.
    bytes_[i] = UpdateBytes(kind, version, bodySize);
    const std::string path = dir_.file("update" + std::to_string(i) + ".prn");
    testsupport::write_file(path, bytes_[i]);
    UpdateFileRecord& f = app_.m_files[i];
    // Starts from an empty record, so fields not set below hold their defaults.
    f = UpdateFileRecord{};
    CopyText(f.szPathBytes, path);
    // Each char becomes one UTF-16 unit, which is right for ASCII only; the path and the version
    // must keep to that.
    CopyText(f.szPath, std::u16string(path.begin(), path.end()));
    f.nModule = module;
    CopyText(f.szVersion, std::u16string(version.begin(), version.end()));
    f.bOn = on ? 1 : 0;
    // Comes from the table row, while the file's header comes from `kind`. Nothing compares the
    // two, so the caller must pass a row that fits the kind.
    f.bPollable = ModuleKindTable[module].versionPollable;
    f.nWaitSeconds = 1;
    // The count is the highest index used plus one, so files may be added in either order. A
    // skipped index would be counted with whatever its record holds.
    app_.m_nFileCount = std::max(app_.m_nFileCount, i + 1);
  }

  // With a 100 ms timer and 10 s for each reading of the counter, a follow-up that would take
  // minutes is over in a few real seconds. It must be called before Run.
  static void Quick(CProSheet& sheet) {
    for (CPageNetwork& page : sheet.m_pagesNetwork) {
      page.m_pTickCount = FakeTicks;
      page.m_nFollowUpPeriodMs = 100;
    }
  }

  // A failure here marks the test as failed, but the calling step goes on. Clicking a locked row
  // still counts as a click; only its image shows that nothing changed.
  static void ClickCheck(CPageNetwork& page, int row) {
    ASSERT_TRUE(ClickCheckBox(page.m_list, row)) << row;
  }

  // Qt ignores click() on a disabled button, so the state is checked first; otherwise the step
  // would silently do nothing. The call returns only after the handler is done, including a modal
  // dialog it opens.
  static void PressOnPage(const CPageNetwork& page, int id) {
    QPushButton* b = Control<QPushButton>(page, id);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << "button " << id;
    b->click();
  }
  // The state image index sits in bits 12 to 15 of the item state, so 0x2000 gives image 2.
  static int Image(const CPageNetwork& page, int row) {
    return static_cast<int>(page.m_list.GetItemState(row, LVIS_STATEIMAGEMASK) >> 12);
  }
  // Column texts of every row: address, IPv4, name, version, status.
  static std::vector<std::vector<std::string>> Rows(const CPageNetwork& page) {
    // Column 0 is left out, so index k of a row is list column k + 1: the version is [3] and the
    // status [4]. The outer index equals the list's row number.
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < page.m_list.GetItemCount(); ++i) {
      std::vector<std::string> row;
      for (int c = 1; c <= 5; ++c) {
        const std::u16string t = page.m_list.GetItemText(i, c);
        row.emplace_back(t.begin(), t.end());
      }
      out.push_back(row);
    }
    return out;
  }
  // One of printer i's IPv6 addresses (the answer to the multicast may come
  // from either).
  // The scope may be named by number.
  bool IsIPv6Of(std::size_t i, const std::string& text) const {
    const std::string& ll = lab_.address(i).link_local;
    // The link-local address is compared without its scope: "fe80::1%2" and "fe80::1%eth0" both
    // become "fe80::1". Without a '%', find returns npos and substr keeps the whole text.
    return text == lab_.address(i).ipv6 ||
           text.substr(0, text.find('%')) == ll.substr(0, ll.find('%'));
  }
  // The row of printer i (rows come in the order the answers came).
  int RowOf(const CPageNetwork& page, std::size_t i) const {
    // The IPv4 column identifies a printer because the address column may show either of its IPv6
    // addresses.
    const std::u16string ipv4(lab_.address(i).ipv4.begin(), lab_.address(i).ipv4.end());
    for (int r = 0; r < page.m_list.GetItemCount(); ++r) {
      if (page.m_list.GetItemText(r, 2) == ipv4) return r;
    }
    // Callers that pass this on to at() get an exception, since -1 turns into a huge index there.
    return -1;
  }
  // The status texts have consecutive resource ids in the order of the status values, so the
  // status serves as an offset.
  static std::string Status(int status) {
    const std::u16string t = UiText(kEnglish, IDS_STATUS_NOT_COMPLETE + status);
    return {t.begin(), t.end()};
  }

  // Lets the page's timer run until Next is enabled (every printer decided).
  static bool WaitForNext(const CProSheet& sheet, int seconds = 90) {
    // Real time, not the fake ticks: the printers need real time to restart, and the limit only
    // keeps a stuck follow-up from hanging the test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      // The page's timer fires in here. The call returns as soon as no event is waiting, so the
      // loop checks the button again and again rather than sleeping.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QPushButton* next = Button(sheet, ID_WIZNEXT);
      if (next != nullptr && next->isVisible() && next->isEnabled()) return true;
    }
    return false;
  }

  // Members are destroyed in reverse order, so in_, which is built from lab_, goes before it. Keep
  // this order.
  lab::Lab lab_;
  // A pointer because it can only be made once Start has the lab running.
  std::unique_ptr<lab::InLab> in_;
  testsupport::TempDir dir_;
  std::string bytes_[kMaxUpdateFiles];
};

// Printers 0 and 2 are checked and printer 1 is left alone, which shows that only the chosen ones
// receive the file and change their status.
TEST_F(NetworkPages, AWholeRunSendsTheFileUnchangedAndFollowsItUntilCompleted) {
  REQUIRE_PRIVATE_NETNS();
  lab::LabSpec spec = Printers(3, "VK-RUN-");
  // The third printer does not know its version for a while after its
  // restart: it stays Updating meanwhile.
  spec.printers[2].after_update.zero_version_ms = 1500;
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  File(0, "RELEASE", 0, "01.40.00", true);
  testsupport::BoxRecorder boxes;
  CProSheet sheet(u"TekaTool");
  Quick(sheet);
  // The pages come in pairs: index 2 * i chooses printers and sends file i, and index 2 * i + 1
  // follows up on it.
  CPageNetwork& send = sheet.m_pagesNetwork[0];
  CPageNetwork& result = sheet.m_pagesNetwork[1];
  // Filled by printer number, not by list row, so decided[1] is the printer that was not checked.
  std::vector<std::vector<std::string>> decided;
  // A press that changes the page and the checks on the new page are separate steps. An ASSERT
  // inside a step leaves only that step.
  const INT_PTR end =
      Run(sheet, {[&] { Press(sheet, ID_WIZNEXT); },
                  [&] {
                    ASSERT_EQ(sheet.GetActivePage(), &send);
                    auto rows = Rows(send);
                    ASSERT_EQ(rows.size(), 3u) << lab_.log(0);
                    for (int i = 0; i < 3; ++i) {
                      const int r = RowOf(send, i);
                      ASSERT_GE(r, 0) << i;
                      EXPECT_TRUE(IsIPv6Of(i, rows[r][0]))
                          << i << ": " << rows[r][0];  // sent over IPv6
                      EXPECT_EQ(rows[r][2], kModel);
                      EXPECT_EQ(rows[r][3], "01.30.00");
                      EXPECT_EQ(rows[r][4], Status(STATUS_NOT_COMPLETE));
                    }
                    // Nothing is checked yet, so there is nobody to send to.
                    EXPECT_FALSE(Button(sheet, ID_WIZNEXT)->isEnabled());
                    ClickCheck(send, RowOf(send, 0));
                    ClickCheck(send, RowOf(send, 2));
                  },
                  [&] { Press(sheet, ID_WIZNEXT); },
                  [&] {
                    ASSERT_EQ(sheet.GetActivePage(), &result);
                    EXPECT_FALSE(Button(sheet, ID_WIZNEXT)->isEnabled());  // until all are decided
                    ASSERT_TRUE(WaitForNext(sheet));
                    for (int i = 0; i < 3; ++i)
                      decided.push_back(Rows(result).at(RowOf(result, i)));
                    Press(sheet, ID_WIZNEXT);
                  },
                  [&] {
                    EXPECT_EQ(sheet.GetActivePage(), &sheet.m_pageFinish);
                    Press(sheet, ID_WIZFINISH);
                  }});
  EXPECT_EQ(end, ID_WIZFINISH);
  for (int i : {0, 2}) {
    const auto received = lab_.received(i);
    // Exactly one job: a printer has several addresses, but the file must reach it only once.
    ASSERT_EQ(received.size(), 1u) << i;
    EXPECT_TRUE(received[0] == bytes_[0]) << i << ": " << received[0].size() << " bytes";
  }
  EXPECT_TRUE(lab_.received(1).empty());
  ASSERT_EQ(decided.size(), 3u);
  EXPECT_EQ(decided[0][4], Status(STATUS_COMPLETED));
  EXPECT_EQ(decided[0][3], "01.40.00");
  EXPECT_EQ(decided[1][4], Status(STATUS_NOT_COMPLETE));
  EXPECT_EQ(decided[2][4], Status(STATUS_COMPLETED));
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(g_CarriedOverPrinters, nullptr);
}

// Without the right community the list stays empty; with it one printer appears, and a second one
// is then added by hand. Only the first can receive the file.
TEST_F(NetworkPages, OnePrinterPerSerialNumberOverItsCommunityAndGreyRowsForDeadAddresses) {
  REQUIRE_PRIVATE_NETNS();
  lab::LabSpec spec;
  spec.printers.resize(2);
  spec.printers[0].serials = {"VK-S3"};
  spec.printers[0].read_community = "s3cret";
  spec.printers[0].after_update.restart_ms = 300;
  // The same community as the first printer, so that only the missing serial number can keep this
  // one off the list.
  spec.printers[1].read_community = "s3cret";
  spec.printers[1].faults.no_serial = true;  // answers, but is never listed
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  File(0, "RELEASE", 0, "01.40.00", true);
  testsupport::BoxRecorder boxes;
  CProSheet sheet(u"TekaTool");
  Quick(sheet);
  CPageNetwork& send = sheet.m_pagesNetwork[0];
  CPageNetwork& result = sheet.m_pagesNetwork[1];
  // Copied while the result page is showing, because the target list is reached through a pointer
  // of that page and is looked at only after the run.
  std::u16string sentTo;
  std::vector<std::vector<std::string>> decided;
  const INT_PTR end = Run(
      sheet, {[&] { Press(sheet, ID_WIZNEXT); },
              [&] {
                EXPECT_EQ(send.m_list.GetItemCount(), 0);  // nobody answers "public"
                // Queued before the button is pressed: the press does not return until the dialog
                // closes, so the dialog's own event loop has to run this.
                WhenLoopRuns([&] {
                  send.m_dlgCommunity.SetDlgItemText(IDC_COMMUNITY_EDIT, u"s3cret");
                  Control<QPushButton>(send.m_dlgCommunity, IDOK)->click();
                });
                PressOnPage(send, IDC_COMMUNITY);
              },
              [&] {
                EXPECT_EQ(std::string(sheet.m_szCommunity), "s3cret");
                auto rows = Rows(send);
                ASSERT_EQ(rows.size(), 1u);
                EXPECT_TRUE(IsIPv6Of(0, rows[0][0])) << rows[0][0];
                EXPECT_EQ(rows[0][1], lab_.address(0).ipv4);
                // A printer added by an address nobody answers at.
                WhenLoopRuns([&] {
                  CDlgSetIPAddress& d = send.m_dlgAddress;
                  Control<QRadioButton>(d, IDC_RADIO_IPV4)->click();
                  // The address is one number with the first part in the high byte: 0xC0, 0x00,
                  // 0x02 and 0x63 are 192, 0, 2 and 99, as the next step expects in the row.
                  static_cast<CIPAddressCtrl*>(d.GetDlgItem(IDC_IPADDRESS))->SetAddress(0xC0000263);
                  Control<QPushButton>(d, IDOK)->click();
                });
                PressOnPage(send, IDC_ADD);
              },
              [&] {
                auto rows = Rows(send);
                ASSERT_EQ(rows.size(), 2u);
                EXPECT_EQ(rows[1], (std::vector<std::string>{"-", "192.0.2.99", "-", "-",
                                                             Status(STATUS_NOT_COMPLETE)}));
                EXPECT_EQ(Image(send, 1), CHECK_UNCHECKED_LOCKED);
                // The click lands on the row but must leave its image as it was, and so Next stays
                // disabled until row 0 is checked.
                ClickCheck(send, 1);
                EXPECT_EQ(Image(send, 1), CHECK_UNCHECKED_LOCKED);
                EXPECT_FALSE(Button(sheet, ID_WIZNEXT)->isEnabled());
                ClickCheck(send, 0);
              },
              [&] { Press(sheet, ID_WIZNEXT); },
              [&] {
                ASSERT_EQ(sheet.GetActivePage(), &result);
                ASSERT_NE(result.m_pTargets, nullptr);
                sentTo = TextOf(result.m_pTargets->szAddress);
                ASSERT_TRUE(WaitForNext(sheet));
                decided = Rows(result);
                Press(sheet, ID_WIZNEXT);
              },
              [&] { Press(sheet, ID_WIZFINISH); }});
  EXPECT_EQ(end, ID_WIZFINISH);
  EXPECT_TRUE(IsIPv6Of(0, std::string(sentTo.begin(), sentTo.end())));
  ASSERT_EQ(lab_.received(0).size(), 1u);  // once, over IPv6
  EXPECT_TRUE(lab_.received(0)[0] == bytes_[0]);
  // The follow-up read the new version with the community too.
  ASSERT_FALSE(decided.empty());
  EXPECT_EQ(decided[0][3], "01.40.00");
  EXPECT_EQ(decided[0][4], Status(STATUS_COMPLETED));
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(sheet.m_pManualPrinters, nullptr);  // freed with the finish page
}

// Printer 1 breaks off the first transfer. Printers 0 and 2 must still get both files, and printer
// 1 must not be offered the second.
TEST_F(NetworkPages, AFailedSendIsReportedTheRestGoOnAndOnlySuccessesReachTheNextFile) {
  REQUIRE_PRIVATE_NETNS();
  lab::LabSpec spec = Printers(3, "VK-TWO-");
  // Far below the 1048576 bytes of the first file, so the connection is reset in the middle of the
  // transfer.
  spec.printers[1].faults.reset_after_bytes = 50000;
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  // Larger than the default because a small file could fit into the socket buffers entirely before
  // the reset is noticed.
  File(0, "RELEASE", 0, "01.40.00", true, 1 << 20);
  File(1, "MCUFIRM", 1, "01.00.09", true);
  testsupport::BoxRecorder boxes({IDOK});  // go on after the failure
  CProSheet sheet(u"TekaTool");
  Quick(sheet);
  std::vector<std::vector<std::string>> afterSend, secondList, secondDecided;
  std::vector<int> secondImages;
  // Taken from the sending page and compared with rows of the result page, so it relies on both
  // lists keeping the same order.
  int rowOf1 = -1;
  bool addEnabled = true, communityEnabled = true;
  const INT_PTR end =
      Run(sheet, {[&] { Press(sheet, ID_WIZNEXT); },
                  [&] {
                    CPageNetwork& send = sheet.m_pagesNetwork[0];
                    ASSERT_EQ(send.m_list.GetItemCount(), 3);
                    for (int i = 0; i < 3; ++i) ClickCheck(send, i);
                    rowOf1 = RowOf(send, 1);
                  },
                  [&] { Press(sheet, ID_WIZNEXT); },
                  [&] {
                    CPageNetwork& result = sheet.m_pagesNetwork[1];
                    ASSERT_EQ(sheet.GetActivePage(), &result);
                    // Read before WaitForNext lets the timer run, so the rows show what the
                    // sending alone decided: failed for one, updating for the others.
                    afterSend = Rows(result);
                    ASSERT_TRUE(WaitForNext(sheet));
                    Press(sheet, ID_WIZNEXT);
                  },
                  [&] {
                    CPageNetwork& send2 = sheet.m_pagesNetwork[2];
                    ASSERT_EQ(sheet.GetActivePage(), &send2);
                    secondList = Rows(send2);
                    for (int i = 0; i < send2.m_list.GetItemCount(); ++i)
                      secondImages.push_back(Image(send2, i));
                    addEnabled = send2.GetDlgItem(IDC_ADD)->IsWindowEnabled();
                    communityEnabled = send2.GetDlgItem(IDC_COMMUNITY)->IsWindowEnabled();
                    Press(sheet, ID_WIZNEXT);  // the locked rows are checked: Next sends
                  },
                  [&] {
                    ASSERT_EQ(sheet.GetActivePage(), &sheet.m_pagesNetwork[3]);
                    ASSERT_TRUE(WaitForNext(sheet));
                    secondDecided = Rows(sheet.m_pagesNetwork[3]);
                    Press(sheet, ID_WIZNEXT);
                  },
                  [&] { Press(sheet, ID_WIZFINISH); }});
  EXPECT_EQ(end, ID_WIZFINISH);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  // Searched for within the text, so the box may say more than the error itself.
  EXPECT_NE(boxes.boxes()[0].text.find(UiText(kEnglish, IDS_COMMUNICATION_ERROR)),
            std::u16string::npos);
  ASSERT_EQ(afterSend.size(), 3u);
  ASSERT_GE(rowOf1, 0);
  for (int r = 0; r < 3; ++r)  // the failed one at once
    EXPECT_EQ(afterSend[r][4], Status(r == rowOf1 ? STATUS_FAILED : STATUS_UPDATING)) << r;
  // The second file's page: the two that completed, checked and locked,
  // their version read again; no Add, no Community.
  ASSERT_EQ(secondList.size(), 2u);
  std::vector<std::string> carried = {secondList[0][1], secondList[1][1]};
  // Rows come in the order of the answers, so they are sorted before comparing. The expected list
  // is not sorted, so printer 0's address must come before printer 2's as text.
  std::sort(carried.begin(), carried.end());
  EXPECT_EQ(carried, (std::vector<std::string>{lab_.address(0).ipv4, lab_.address(2).ipv4}));
  for (const auto& row : secondList)
    EXPECT_EQ(row[3], "01.00.07");  // the engine's version, read again
  EXPECT_EQ(secondImages, (std::vector<int>{CHECK_CHECKED_LOCKED, CHECK_CHECKED_LOCKED}));
  EXPECT_FALSE(addEnabled);
  EXPECT_FALSE(communityEnabled);
  ASSERT_EQ(secondDecided.size(), 2u);
  for (const auto& row : secondDecided) EXPECT_EQ(row[4], Status(STATUS_COMPLETED));
  for (int i : {0, 2}) {
    const auto received = lab_.received(i);
    // One job for each file, in the order of the files.
    ASSERT_EQ(received.size(), 2u) << i;
    EXPECT_TRUE(received[0] == bytes_[0]) << i;
    EXPECT_TRUE(received[1] == bytes_[1]) << i;
  }
  // The transfer that was broken off counts as this one job.
  EXPECT_EQ(lab_.received(1).size(), 1u);  // the failed one is not asked again
}

// The only printer takes the first file but then reports another version, so it fails and nobody
// is left for the second file.
TEST_F(NetworkPages, WhenNobodySucceedsWithTheFirstFileTheFinishPageFollows) {
  REQUIRE_PRIVATE_NETNS();
  lab::LabSpec spec;
  spec.printers.resize(1);
  spec.printers[0].after_update.restart_ms = 300;
  spec.printers[0].after_update.report = lab::AfterUpdate::Report::wrong_version;
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  File(0, "RELEASE", 0, "01.40.00", true);
  File(1, "RELEASE", 0, "01.50.00", true);
  testsupport::BoxRecorder boxes;
  CProSheet sheet(u"TekaTool");
  Quick(sheet);
  std::vector<std::vector<std::string>> decided;
  const INT_PTR end = Run(
      sheet, {[&] { Press(sheet, ID_WIZNEXT); }, [&] { ClickCheck(sheet.m_pagesNetwork[0], 0); },
              [&] { Press(sheet, ID_WIZNEXT); },
              [&] {
                ASSERT_TRUE(WaitForNext(sheet));
                decided = Rows(sheet.m_pagesNetwork[1]);
                Press(sheet, ID_WIZNEXT);
              },
              [&] {
                EXPECT_EQ(sheet.GetActivePage(), &sheet.m_pageFinish);
                // The second file's page is not in the sheet at all, rather than shown with an
                // empty list.
                EXPECT_EQ(sheet.GetPageIndex(&sheet.m_pagesNetwork[2]), -1);
                Press(sheet, ID_WIZFINISH);
              }});
  EXPECT_EQ(end, ID_WIZFINISH);
  ASSERT_EQ(decided.size(), 1u);
  EXPECT_EQ(decided[0][3], "99.99.99");
  EXPECT_EQ(decided[0][4], Status(STATUS_FAILED));
}

TEST_F(NetworkPages, TheFollowUpWaitsItsQuietTimeDecidesNicApplLateAndEndsOnlyAtItsTimeOut) {
  REQUIRE_PRIVATE_NETNS();
  lab::LabSpec spec = Printers(2, "VK-NIC-");
  for (auto& p : spec.printers) p.after_update.report = lab::AfterUpdate::Report::wrong_version;
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  File(0, "NICAPPL", 4, "02.20.00", true);
  // In seconds, so 300000 ticks. Set after Start, which would overwrite it.
  app_.m_nTimeout = 300;
  testsupport::BoxRecorder boxes;
  CProSheet sheet(u"TekaTool");
  CPageNetwork& result = sheet.m_pagesNetwork[1];
  for (CPageNetwork& page : sheet.m_pagesNetwork) {
    page.m_pTickCount = FakeTicks;
    // An hour, so the real timer does not fire during the test and the number of polls depends on
    // tick() alone.
    page.m_nFollowUpPeriodMs = 3600 * 1000;  // polls only when the test sends the tick
  }
  // Reading the counter no longer moves it, so each tick is handled at exactly the time the test
  // gives.
  g_step = 0;
  g_now = 50000;
  // SendMessage returns after the page has handled the timer, so a following note() already sees
  // the result.
  auto tick = [&](std::uint32_t now) {
    g_now = now;
    result.SendMessage(WM_TIMER, kFollowUpTimer, 0);
  };
  std::vector<std::string> log;
  // Writes one line for each poll: the poll count, then version and status of printer 0 and of
  // printer 1. RowOf finds the printers because their row order is not fixed.
  auto note = [&] {
    auto rows = Rows(result);
    const auto& a = rows.at(RowOf(result, 0));
    const auto& b = rows.at(RowOf(result, 1));
    log.push_back(std::to_string(g_PollCount) + " " + a[3] + " " + a[4] + " | " + b[3] + " " +
                  b[4]);
  };
  const INT_PTR end = Run(sheet, {[&] { Press(sheet, ID_WIZNEXT); },
                                  [&] {
                                    ClickCheck(sheet.m_pagesNetwork[0], 0);
                                    ClickCheck(sheet.m_pagesNetwork[0], 1);
                                  },
                                  [&] { Press(sheet, ID_WIZNEXT); },
                                  [&] {
                                    ASSERT_EQ(sheet.GetActivePage(), &result);
                                    // The restarts take real time while the ticks are set by hand;
                                    // without this wait the first poll could meet a printer that
                                    // is still restarting.
                                    ASSERT_TRUE(lab_.wait_for_restarts(0, 1, 20000));
                                    ASSERT_TRUE(lab_.wait_for_restarts(1, 1, 20000));
                                    tick(50000 + 4999);  // quiet time: no poll
                                    EXPECT_EQ(g_PollCount, 0);
                                    // The second printer goes silent: only the time-out decides it.
                                    lab::PrinterSpec silent = *lab_.spec(1);
                                    // The update takes a whole spec, so the present one is copied
                                    // and only this fault is changed.
                                    silent.faults.silent = true;
                                    std::string error;
                                    ASSERT_TRUE(lab_.update(1, silent, &error)) << error;
                                    // The polls come at 80000, 110000 and so on up to 200000,
                                    // which is 150 s after the start and still within the time-out
                                    // of 300 s.
                                    for (int poll = 1; poll <= 5; ++poll) {
                                      tick(50000 + 30000 * poll);
                                      note();
                                    }
                                    // The counter wraps: the follow-up goes on.
                                    tick(1000);
                                    note();
                                    // As an unsigned difference, 1000 - 50000 would be over four
                                    // billion ms, far past the time-out. The silent printer must
                                    // still be undecided, so Next stays off.
                                    EXPECT_FALSE(Button(sheet, ID_WIZNEXT)->isEnabled());
                                    // Only 299001 ticks after the previous one, so the time-out
                                    // expected here has to count from zero after the wrap.
                                    tick(300 * 1000 + 1);  // more than TIMEOUT since the wrap
                                    note();
                                    // Both printers are decided by now, so a short limit is
                                    // enough.
                                    EXPECT_TRUE(WaitForNext(sheet, 10));
                                    Press(sheet, ID_WIZNEXT);
                                  },
                                  [&] { Press(sheet, ID_WIZFINISH); }});
  EXPECT_EQ(end, ID_WIZFINISH);
  const std::string updating = Status(STATUS_UPDATING), sent = Status(STATUS_SENT);
  // The wrong version does not make a NICAPPL printer fail as it does with RELEASE: it stays
  // Updating for four polls and becomes Sent at the fifth, its version back to "-". The silent
  // printer becomes Sent only at the seventh, the time-out.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "1 99.99.99 " + updating + " | - " + updating,
                     "2 99.99.99 " + updating + " | - " + updating,
                     "3 99.99.99 " + updating + " | - " + updating,
                     "4 99.99.99 " + updating + " | - " + updating,
                     "5 - " + sent + " | - " + updating,
                     "6 - " + sent + " | - " + updating,
                     "7 - " + sent + " | - " + sent,
                 }));
  // Neither the wrong version nor the silent printer may bring up a message box.
  EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
