// The application model: the entry runs InitInstance and returns
// ExitInstance's code; the parser strips "/" and "-" and marks the last.
#include "platform/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Seen {
  std::u16string param;
  BOOL flag;
  BOOL last;
  bool operator==(const Seen&) const = default;
};

struct Recorder : CCommandLineInfo {
  void ParseParam(const char16_t* param, BOOL flag, BOOL last) override {
    seen.push_back({param, flag, last});
  }
  std::vector<Seen> seen;
};

struct TestApp : CWinApp {
  BOOL InitInstance() override {
    ParseCommandLine(info);
    return init_result;
  }
  int ExitInstance() override { return 40 + ++exits; }
  BOOL init_result = FALSE;
  int exits = 0;
  Recorder info;
};

int RunWith(TestApp& app, std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>("prog")};
  for (auto& a : args) argv.push_back(a.data());
  return app.RunApplication(static_cast<int>(argv.size()), argv.data());
}

TEST(App, EachArgumentReachesParseParamOnceWithItsFlagStripped) {
  TestApp app;
  EXPECT_EQ(RunWith(app, {"/File:a b", "-Port:USB", "plain", "", "//x"}), 41);
  EXPECT_EQ(app.exits, 1);
  const std::vector<Seen> want = {{u"File:a b", TRUE, FALSE},
                                  {u"Port:USB", TRUE, FALSE},
                                  {u"plain", FALSE, FALSE},
                                  {u"", FALSE, FALSE},
                                  {u"/x", TRUE, TRUE}};
  EXPECT_EQ(app.info.seen, want);
  EXPECT_EQ(app.CommandLineArguments().size(), 5u);
}

TEST(App, WithoutArgumentsNothingIsParsedAndASuccessfulStartEndsToo) {
  TestApp app;
  app.init_result = TRUE;
  EXPECT_EQ(RunWith(app, {}), 41);
  EXPECT_TRUE(app.info.seen.empty());
  EXPECT_TRUE(app.CommandLineArguments().empty());
}

}  // namespace
