/*
 * Calls the updater's message functions while a BoxRecorder answers their boxes and keeps them,
 * then compares text, caption, buttons and modality, and the go-on value returned to the caller.
 * The recorder has to exist before the call, and its scripted answer decides what the function
 * returns. The wording depends on global language ids, which a test sets before it shows a box.
 * The expected texts are written out in full, so a changed string resource fails here as well.
 */
#include "updater/engine/result_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "support/box_recorder.h"
#include "updater/engine/res_string.h"

namespace {

using platform::BoxButtons;
using platform::BoxIcon;
using platform::BoxModality;
using testsupport::BoxRecorder;
using testsupport::BoxStyle;
using testsupport::StyleOf;

// Sets the global interface language to US English for each test and back to 0 after it, so a test
// that switches language does not affect the next.
class ResultBoxes : public testing::Test {
 protected:
  void SetUp() override { g_UILangID = 0x0409; }
  void TearDown() override { g_UILangID = 0; }
};

// Ends the messages that offer to go on; the two leading line breaks leave an empty line before
// it.
const std::u16string kNextOrCancel =
    u"\r\n\r\nClick OK to update the next printer or Cancel to end all processing.";

// Serves both table tests; CancelledBox does not read portOpen. A result of 1 tells the caller to
// go on with the next printer, 0 to stop.
struct FailureCase {
  const char* what;
  int portOpen;
  const char16_t* name;
  int more;
  int answer;
  std::u16string text;
  int result;
};

// The result is 1 when more printers follow and OK was pressed: more 1 with OK gives 1, more 1
// with Cancel gives 0, and more 0 gives 0 even for OK. An empty or null name leaves its line blank
// and drops the go-on sentence, though the buttons still follow the more flag.
TEST_F(ResultBoxes, CommErrorTellsOpenFromWriteAndOffersCancelOnlyWithMorePrinters) {
  const FailureCase cases[] = {
      {"write failed, more follow, OK", 1, u"10.0.0.5", 1, IDOK,
       u"Printer Update failed.\r\nPrinter:10.0.0.5\r\nCommunication error." + kNextOrCancel, 1},
      {"open failed, more follow, Cancel", 0, u"10.0.0.5", 1, IDCANCEL,
       u"Printer Update failed.\r\nPrinter:10.0.0.5\r\nCheck printer connection." + kNextOrCancel,
       0},
      {"last printer: OK alone, so the caller stops", 1, u"10.0.0.5", 0, IDOK,
       u"Printer Update failed.\r\nPrinter:10.0.0.5\r\nCommunication error.", 0},
      {"no name: never the go-on line", 1, u"", 1, IDOK,
       u"Printer Update failed.\r\n\r\nCommunication error.", 1},
      {"null name", 0, nullptr, 0, IDOK, u"Printer Update failed.\r\n\r\nCheck printer connection.",
       0},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    BoxRecorder boxes({c.answer});
    EXPECT_EQ(ShowCommError(c.portOpen, c.name, c.more), c.result);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const auto& box = boxes.boxes()[0];
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, u"Error occurs while updating");
    EXPECT_EQ(StyleOf(box), BoxStyle(c.more ? BoxButtons::OkCancel : BoxButtons::Ok,
                                     BoxIcon::Exclamation, BoxModality::Task, 0x0409));
  }
}

// Follows the same go-on rule as the communication error, but without a name the whole text is
// replaced by a short one instead of keeping an empty line.
TEST_F(ResultBoxes, CancelledBox) {
  const FailureCase cases[] = {
      {"more follow, OK", 0, u"usb-7", 1, IDOK,
       u"Printer Update interrupted.\r\nPrinter:usb-7" + kNextOrCancel, 1},
      {"more follow, Cancel", 0, u"usb-7", 1, IDCANCEL,
       u"Printer Update interrupted.\r\nPrinter:usb-7" + kNextOrCancel, 0},
      {"last printer", 0, u"usb-7", 0, IDOK, u"Printer Update interrupted.\r\nPrinter:usb-7", 0},
      {"no name", 0, u"", 1, IDOK, u"Update canceled.", 1},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    BoxRecorder boxes({c.answer});
    EXPECT_EQ(ShowCancelled(c.name, c.more), c.result);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, c.text);
    EXPECT_EQ(boxes.boxes()[0].caption, u"Cancel Updating");
    EXPECT_EQ(boxes.boxes()[0].modality, BoxModality::Task);
  }
}

// Results 2 and 4 show a box, go on and write okPressed; 5 shows a box and stops without writing
// it; 9, 0 and 3 show nothing and go on. The start value -1 tells "not written" from a written 0.
TEST_F(ResultBoxes, ResultMessageChoosesTheBoxByResult) {
  struct Case {
    int result;
    std::size_t boxes;
    int goOn;
    int okPressed;  // -1: not written
  };
  const Case cases[] = {{2, 1, 1, 1},  {4, 1, 1, 1},  {5, 1, 0, -1},
                        {9, 0, 1, -1}, {0, 0, 1, -1}, {3, 0, 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    BoxRecorder boxes;
    int okPressed = -1;
    EXPECT_EQ(ShowResultMessage(c.result, 1, u"printer", 1, &okPressed), c.goOn);
    EXPECT_EQ(boxes.boxes().size(), c.boxes);
    EXPECT_EQ(okPressed, c.okPressed);
  }
}

TEST_F(ResultBoxes, BoxesSpeakTheInterfaceLanguageButOutOfMemoryStaysEnglish) {
  g_UILangID = 0x0407;
  BoxRecorder boxes;
  ShowCommError(1, u"drucker", 1);
  ShowOutOfMemory();
  ASSERT_EQ(boxes.boxes().size(), 2u);
  const auto& failure = boxes.boxes()[0];
  EXPECT_EQ(failure.caption, u"Fehler bei der Aktualisierung");
  // The first 38 units are the 37 of the sentence and the carriage return after it, which proves
  // that the line ends there.
  EXPECT_EQ(failure.text.substr(0, 38), u"Druckeraktualisierung fehlgeschlagen.\r");
  EXPECT_EQ(failure.ok_text, u"OK");
  EXPECT_EQ(failure.cancel_text, u"Abbrechen");
  EXPECT_EQ(failure.lang, 0x0407);

  const auto& memory = boxes.boxes()[1];
  EXPECT_EQ(memory.caption, u"Out of Memory");
  EXPECT_EQ(memory.text, u"Out of Memory.\r\nProgram will be terminated.");
  // The text stays English, but the box still carries the interface language id.
  EXPECT_EQ(StyleOf(memory),
            BoxStyle(BoxButtons::Ok, BoxIcon::Exclamation, BoxModality::None, 0x0407));
}

// A name of 400 characters has to be cut with an ellipsis so that the sentences after it survive.
TEST_F(ResultBoxes, LongNameIsShortenedAndTheMessageStaysWhole) {
  std::u16string name(400, u'n');
  BoxRecorder boxes;
  ShowCommError(0, name.c_str(), 1);
  ShowCancelled(name.c_str(), 1);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  const std::u16string& failure = boxes.boxes()[0].text;
  std::size_t lineEnd = failure.find(u"\r\nCheck printer connection.");
  ASSERT_NE(lineEnd, std::u16string::npos);
  // For the failure box the limit covers the part up to the end of the printer line; for the
  // cancelled box below it covers the whole message.
  EXPECT_LE(lineEnd, 259u);
  EXPECT_EQ(failure[lineEnd - 1], u'\u2026');
  EXPECT_TRUE(failure.ends_with(kNextOrCancel));

  const std::u16string& cancelled = boxes.boxes()[1].text;
  EXPECT_LE(cancelled.size(), 259u);
  EXPECT_TRUE(cancelled.ends_with(u'\u2026' + kNextOrCancel));
}

// The two language ids differ on purpose: the bad-file box must come out in French from
// g_UILangID, the startup box in English from g_StartupLangID.
TEST_F(ResultBoxes, BadUpdateFileAndStartupBoxes) {
  g_StartupLangID = 0x0409;
  g_UILangID = 0x040C;
  BoxRecorder boxes;
  ShowBadUpdateFile();
  ShowStartupBox(IDS_CHECK_PORT_KEY, IDS_CONFIRM_INI_CAPTION);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[0].text,
            u"Vérifiez le fichier de mise à jour. Le programme va se fermer.");
  EXPECT_EQ(boxes.boxes()[0].modality, BoxModality::Task);
  const auto& startup = boxes.boxes()[1];
  EXPECT_EQ(startup.text, u"Please check PORT key in INI file.");
  EXPECT_EQ(startup.caption, u"Confirm INI file");
  EXPECT_EQ(StyleOf(startup),
            BoxStyle(BoxButtons::Ok, BoxIcon::Exclamation, BoxModality::None, 0x0409));
  // The fixture resets g_UILangID alone, so this one is put back here.
  g_StartupLangID = 0;
}

}  // namespace
