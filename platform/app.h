// The application model the tool is written against: one global application
// object whose InitInstance and ExitInstance the program entry runs, and a
// command-line parser that hands each argument to a ParseParam override.
#pragma once
#include <string>
#include <vector>

using BOOL = int;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

class CCommandLineInfo {
 public:
  virtual ~CCommandLineInfo() = default;
  // Called once per argument: `param` without its leading "/" or "-",
  // `flag` true when it had one, `last` true for the last argument.
  virtual void ParseParam(const char16_t* param, BOOL flag, BOOL last);

 protected:
  // The bytes of the argument that ParseParam is handed, without its "/" or
  // "-"; empty outside a ParseCommandLine call. A file or device the user
  // names is opened by these: the wide text may not hold them (bytes the
  // locale's character set does not define, or characters it cannot write
  // back, as under LC_ALL=C).
  const std::string& ParamBytes() const { return m_paramBytes; }

 private:
  friend class CWinApp;
  std::string m_paramBytes;
};

class CWinApp {
 public:
  // The one application object registers itself; the entry runs it.
  CWinApp();
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // FALSE ends the program at once: the entry then calls ExitInstance.
  virtual BOOL InitInstance();
  // The process exit code.
  virtual int ExitInstance();
  // Runs after a successful InitInstance; there is no message loop of our
  // own, so it ends the instance.
  virtual int Run();

  // The arguments after the program name, in UTF-16 (for display and the
  // switches) and as the bytes they came as.
  const std::vector<std::u16string>& CommandLineArguments() const { return m_args; }
  const std::vector<std::string>& CommandLineBytes() const { return m_argBytes; }
  void ParseCommandLine(CCommandLineInfo& info) const;

  // The program entry's part: takes argv and runs the instance.
  int RunApplication(int argc, char** argv);

 private:
  std::vector<std::u16string> m_args;
  std::vector<std::string> m_argBytes;
};

CWinApp* AfxGetApp();

// The program entry: runs the global application object with argv and
// returns its exit code (1 when there is none).
int AfxWinMain(int argc, char** argv);
