// The application model: the entry runs InitInstance and returns
// ExitInstance's code; the parser strips "/" and "-" and marks the last.
#include "platform/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace {

struct Seen {
  std::u16string param;
  BOOL flag;
  BOOL last;
  std::string bytes;
  bool operator==(const Seen&) const = default;
};

// Copies each call's values at once, including ParamBytes(), which belongs to the argument being
// parsed.
struct Recorder : CCommandLineInfo {
  void ParseParam(const char16_t* param, BOOL flag, BOOL last) override {
    seen.push_back({param, flag, last, ParamBytes()});
  }
  std::vector<Seen> seen;
};

struct TestApp : CWinApp {
  BOOL InitInstance() override {
    ParseCommandLine(info);
    return init_result;
  }
  // The exit code also counts the calls: 41 means exactly one, and a second would give 42.
  int ExitInstance() override { return 40 + ++exits; }
  BOOL init_result = FALSE;
  int exits = 0;
  Recorder info;
};

// `args` is taken by value, so the pointers in argv stay valid for the whole run.
int RunWith(TestApp& app, std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>("prog")};
  for (auto& a : args) argv.push_back(a.data());
  return app.RunApplication(static_cast<int>(argv.size()), argv.data());
}

TEST(App, EachArgumentReachesParseParamOnceWithItsFlagStripped) {
  testsupport::ScopedEnv c("LC_ALL", "C");
  TestApp app;
  // Only one leading sign is stripped, so "//x" becomes "/x". In the C locale each byte above 0x7F
  // turns into its own U+FFFD, which makes four for the two 2-byte letters. The literal is split
  // before "e" because the \x9F escape would otherwise take it in as another hex digit.
  EXPECT_EQ(RunWith(app, {"/File:a b", "-Port:USB", "plain", "", "//x",
                          "-Gr\xC3\xB6\xC3\x9F"
                          "e",
                          "\xFF\xFE"}),
            41);
  EXPECT_EQ(app.exits, 1);
  // The wide text is what the locale makes of the bytes; the bytes stay.
  const std::vector<Seen> want = {{u"File:a b", TRUE, FALSE, "File:a b"},
                                  {u"Port:USB", TRUE, FALSE, "Port:USB"},
                                  {u"plain", FALSE, FALSE, "plain"},
                                  {u"", FALSE, FALSE, ""},
                                  {u"/x", TRUE, FALSE, "/x"},
                                  {u"Gr\uFFFD\uFFFD\uFFFD\uFFFDe", TRUE, FALSE,
                                   "Gr\xC3\xB6\xC3\x9F"
                                   "e"},
                                  {u"\uFFFD\uFFFD", FALSE, TRUE, "\xFF\xFE"}};
  EXPECT_EQ(app.info.seen, want);
  EXPECT_EQ(app.CommandLineArguments().size(), 7u);
  EXPECT_EQ(app.CommandLineBytes()[6], "\xFF\xFE");
}

// ExitInstance supplies the code after a successful start just as after a failed one. The program
// name is not counted as an argument.
TEST(App, WithoutArgumentsNothingIsParsedAndASuccessfulStartEndsToo) {
  TestApp app;
  app.init_result = TRUE;
  EXPECT_EQ(RunWith(app, {}), 41);
  EXPECT_TRUE(app.info.seen.empty());
  EXPECT_TRUE(app.CommandLineArguments().empty());
}

}  // namespace
