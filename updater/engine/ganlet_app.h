// The update tool's application object: the choice between the wizard and
// command-line mode, the single-instance guard, the command-line send and
// the release of transports and libraries at the end.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/app.h"
#include "platform/instance_guard.h"
#include "updater/engine/ports.h"
#include "updater/engine/update_file.h"

// The name of the single-instance guard.
extern const char kGanletMutexName[];

// The command-line switches, after their "/" or "-".
extern const char16_t kSwitchFile[];
extern const char16_t kSwitchPort[];
extern const char16_t kSwitchOpt[];

// Any argument makes a run command-line mode; without one it is the wizard.
constexpr bool IsCommandLineMode(std::size_t argumentCount) { return argumentCount > 0; }

class CCustomCommandLineInfo : public CCommandLineInfo {
 public:
  void ParseParam(const char16_t* param, BOOL flag, BOOL last) override;

  std::u16string m_strFile;
  std::u16string m_strPort;
  std::u16string m_strOpt;
  // The bytes "File:" and "Opt:" came as: what is opened. The wide texts
  // above are for display and may not hold them.
  std::string m_strFileBytes;
  std::string m_strOptBytes;
};

// One command-line send.
struct SilentSendJob {
  PortHandle hPort;
  int nPortIndex;
  const unsigned char* pData;
  std::uint32_t nLength;
  std::uint32_t nSent;
};

class CGanletApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  int ExitInstance() override;

  // 0 when the "File:" file was sent completely, else 1.
  int SilentUpdate();
  // Opens, writes in blocks, closes: 0 or 1.
  int SendBuffer(SilentSendJob* job);
  // Opens the command line's target; the handle goes into the job.
  PortResult OpenSilentTarget(int portIndex, SilentSendJob* job);

  // The configuration checks of wizard mode, in the order the start runs
  // them; each failing one has shown its box. 1 success, 0 failure, except
  // ReadPortKey, which starts the offered transports and returns the usable
  // mask (the start ends when no port was offered), and ReadTimeoutKey,
  // which never fails.
  int IniFileExists();
  PortMask ReadPortKey();
  int ReadModelKey();
  int ReadFileKeys();
  int ReadIdKey();
  int ReadTimeoutKey();

  std::unique_ptr<platform::InstanceGuard> m_hMutex;
  int m_nCmdPortIndex = 0;
  int m_nExitCode = 0;
  CCustomCommandLineInfo m_cmdInfo;
  PortMask m_nUsablePorts = 0;
  int m_nTimeout = 0;
  UpdateFileRecord m_files[kMaxUpdateFiles] = {};
  int m_nFileCount = 0;
  char m_szModels[256] = {};
  PortMask m_nOfferedPorts = 0;
  char16_t m_szIniPath[512] = {};
  // The configuration file's path as the file system has it: what the
  // readers open (m_szIniPath may not hold every name).
  std::string m_strIniPathBytes;

 private:
  // The two modes; both end the instance (FALSE).
  BOOL RunCommandLine(bool alreadyRunning);
  BOOL RunWizard(bool alreadyRunning);

  bool m_bCommandLineMode = false;
};
