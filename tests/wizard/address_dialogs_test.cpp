// The address and community dialogs of the network page.
#include <net/if.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "support/box_recorder.h"
#include "updater/engine/ports.h"
#include "updater/ui/dlg_set_ip_address.h"
#include "updater/ui/dlg_snmp.h"
#include "updater/ui/resource.h"
#include "wizard_fixture.h"

namespace {

using namespace wizardtest;
using testsupport::WhenLoopRuns;

// The dialogs read process-wide settings, so the fixture sets the language for each test and puts
// the stack mask back, which the tests overwrite freely.
class AddressDialogs : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    // 0x0409 is US English; the literals "Add", "IPv4 Address" and "Community" below hold only in
    // this language.
    g_UILangID = 0x0409;
    savedMask_ = g_IPStackMask;
  }
  void TearDown() override {
    g_IPStackMask = savedMask_;
    WizardTest::TearDown();
  }
  int savedMask_ = 0;
};

// Bit 2 of the mask stands for IPv4 and bit 1 for IPv6. The radio of an absent family is disabled,
// and with both present the dialog starts on IPv6. After OK, m_nMode is 1 for IPv4 and 0 for IPv6.
TEST_F(AddressDialogs, StackMaskChoosesTheFieldsAndOkTellsTheMode) {
  struct Case {
    int mask;
    bool ipv4Checked;
    bool ipv4RadioEnabled;
    bool ipv6RadioEnabled;
    int mode;
  };
  const Case cases[] = {
      {2, true, true, false, 1},   // IPv4 only
      {1, false, false, true, 0},  // IPv6 only
      {3, false, true, true, 0},   // both: IPv6 first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    g_IPStackMask = c.mask;
    CDlgSetIPAddress dialog;
    dialog.m_dwIPv4 = 0xC0000207;
    std::u16string six = u"2001:db8::7";
    // copy() writes no terminator, so the comparisons below rely on the rest of the buffer being
    // zero already.
    six.copy(dialog.m_szIPv6, six.size());
    // The checks are queued before DoModal, which blocks until the dialog ends. They must finish
    // by closing it, or DoModal would not return. The references they capture stay valid because
    // DoModal is called in the same scope.
    WhenLoopRuns([&] {
      EXPECT_EQ(dialog.GetSafeHwnd()->windowTitle(), QStringLiteral("Add"));
      auto* v4 = Control<QRadioButton>(dialog, IDC_RADIO_IPV4);
      auto* v6 = Control<QRadioButton>(dialog, IDC_RADIO_IPV6);
      EXPECT_EQ(v4->text(), QStringLiteral("IPv4 Address"));
      EXPECT_EQ(v4->isChecked(), c.ipv4Checked);
      EXPECT_EQ(v6->isChecked(), !c.ipv4Checked);
      EXPECT_EQ(v4->isEnabled(), c.ipv4RadioEnabled);
      EXPECT_EQ(v6->isEnabled(), c.ipv6RadioEnabled);
      EXPECT_EQ(dialog.GetDlgItem(IDC_IPADDRESS)->IsWindowEnabled(), c.ipv4Checked);
      EXPECT_EQ(dialog.GetDlgItem(IDC_IPV6_EDIT)->IsWindowEnabled(), !c.ipv4Checked);
      EXPECT_EQ(dialog.GetDlgItemText(IDC_IPV6_EDIT), u"2001:db8::7");
      // Only with both families can the radios be switched. The last click goes back to IPv6, so
      // the mode 0 expected for mask 3 still holds at OK.
      if (c.mask == 3) {
        // A click on the other radio swaps the fields.
        v4->click();
        EXPECT_TRUE(dialog.GetDlgItem(IDC_IPADDRESS)->IsWindowEnabled());
        EXPECT_FALSE(dialog.GetDlgItem(IDC_IPV6_EDIT)->IsWindowEnabled());
        v6->click();
      }
      Control<QPushButton>(dialog, IDOK)->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nMode, c.mode);
    // Both addresses come back whichever family was chosen: the field not in use must not be
    // cleared or altered.
    EXPECT_EQ(dialog.m_dwIPv4, 0xC0000207u);
    EXPECT_EQ(std::u16string(dialog.m_szIPv6), u"2001:db8::7");
  }
}

// A link-local address (fe80::) is refused without a scope. The scope may be a number or the name
// of an existing interface; a host name is refused, as no name lookup is wanted here.
TEST_F(AddressDialogs, IPv6TextIsCheckedStrictlyAndLinkLocalNeedsAScope) {
  g_IPStackMask = 3;
  // Linux names its loopback interface "lo", so this scope resolves without any network set up.
  const std::u16string lo = u"fe80::1%lo";
  struct Case {
    std::u16string text;
    std::vector<std::u16string> boxes;  // texts of the boxes before it closes
  };
  const Case cases[] = {
      {u"fe80::1", {Text(0x0409, IDS_SCOPE_ID_REQUIRED)}},
      {u"fe80::1%3", {}},
      {lo, {}},
      {u"printer.example", {Text(0x0409, IDS_IP_INVALID)}},
      {u"fe80::1%nosuchif", {Text(0x0409, IDS_IP_INVALID)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    // A new recorder for each case, so the count below starts at zero.
    testsupport::BoxRecorder boxes;
    CDlgSetIPAddress dialog;
    WhenLoopRuns([&] {
      dialog.SetDlgItemText(IDC_IPV6_EDIT, c.text);
      Control<QPushButton>(dialog, IDOK)->click();
      // Refused, the dialog stays for correction.
      EXPECT_EQ(dialog.IsWindowVisible(), !c.boxes.empty());
      // A refused dialog is still open; without this DoModal would wait forever.
      if (!c.boxes.empty()) dialog.EndDialog(IDCANCEL);
    });
    const INT_PTR result = dialog.DoModal();
    // Fatal on purpose: the loop below indexes the recorded boxes by the expected count.
    ASSERT_EQ(boxes.boxes().size(), c.boxes.size());
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(boxes.boxes()[i].text, c.boxes[i]);
      EXPECT_EQ(boxes.boxes()[i].caption, Text(0x0409, IDS_IP_CONFIRM_CAPTION));
      EXPECT_EQ(testsupport::StyleOf(boxes.boxes()[i]),
                (testsupport::BoxStyle{platform::BoxButtons::Ok, platform::BoxIcon::Stop,
                                       platform::BoxModality::Task, 0x0409}));
    }
    if (c.boxes.empty()) {
      EXPECT_EQ(result, IDOK);
      // The mask offers both families and no radio is clicked, so the mode is the initial one,
      // IPv6.
      EXPECT_EQ(dialog.m_nMode, 0);
      EXPECT_EQ(std::u16string(dialog.m_szIPv6), c.text);
    } else {
      EXPECT_EQ(result, IDCANCEL);
    }
  }
}

// While the text holds a forbidden character, its last character is removed, with one box each
// time. "ab#cd" loses d, c and then #, so three boxes appear and "ab" is left, although c and d
// are allowed themselves.
TEST_F(AddressDialogs, CommunityLosesForbiddenCharactersFromTheEndOneBoxEach) {
  struct Case {
    const char* what;
    std::function<void(QLineEdit*)> act;
    std::u16string left;
    std::size_t boxes;
  };
  const Case cases[] = {
      {"a blank typed at the end",
       [](QLineEdit* e) {
         e->end(false);
         QTest::keyClick(e, Qt::Key_Space);
       },
       u"public", 1},
      {"a pasted text with a forbidden character in the middle",
       [](QLineEdit* e) {
         e->selectAll();
         // insert() replaces the selection, so "public" turns into "ab#cd" in a single change, as
         // a paste would do.
         e->insert(QStringLiteral("ab#cd"));
       },
       u"ab", 3},
      {"allowed characters", [](QLineEdit* e) { QTest::keyClicks(e, "-X_9"); }, u"public-X_9", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::BoxRecorder boxes;
    CDlgSNMP dialog;
    dialog.m_strCommunity = u"public";
    WhenLoopRuns([&] {
      EXPECT_EQ(dialog.GetSafeHwnd()->windowTitle(), QStringLiteral("Community"));
      EXPECT_EQ(dialog.GetDlgItemText(IDC_COMMUNITY_LABEL), u"Community Name");
      auto* edit = Control<QLineEdit>(dialog, IDC_COMMUNITY_EDIT);
      EXPECT_EQ(edit->maxLength(), 32);
      edit->setFocus();
      c.act(edit);
      EXPECT_EQ(dialog.GetDlgItemText(IDC_COMMUNITY_EDIT), c.left);
      if (c.boxes > 0) {
        // After a correction what is left is selected, so the next key typed replaces it.
        EXPECT_EQ(edit->selectedText(), QString::fromUtf16(c.left.c_str()));
      }
      Control<QPushButton>(dialog, IDOK)->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The member takes the corrected text, not what was typed.
    EXPECT_EQ(dialog.m_strCommunity, c.left);
    ASSERT_EQ(boxes.boxes().size(), c.boxes);
    for (const auto& box : boxes.boxes()) {
      EXPECT_EQ(box.text, Text(0x0409, IDS_COMMUNITY_INVALID));
      EXPECT_EQ(box.caption, Text(0x0409, IDS_CONFIRM_COMMUNITY_CAPTION));
    }
  }
  // Cancel leaves the member as it was.
  CDlgSNMP dialog;
  dialog.m_strCommunity = u"public";
  WhenLoopRuns([&] {
    dialog.SetDlgItemText(IDC_COMMUNITY_EDIT, u"other");
    Control<QPushButton>(dialog, IDCANCEL)->click();
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.m_strCommunity, u"public");
}

}  // namespace
