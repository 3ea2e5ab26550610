#include "updater/engine/ganlet_app.h"

#include <cstdio>
#include <string_view>

#include "platform/codepage.h"
#include "platform/sockets.h"
#include "updater/engine/bidi_switch.h"
#include "updater/engine/config_file.h"
#include "updater/engine/file_bytes.h"
#include "updater/engine/res_string.h"
#include "updater/engine/result_messages.h"
#include "updater/engine/wizard_ui.h"

const char kGanletMutexName[] = "{40FD9D47-3942-430C-934E-8830324D7A43}";
const char16_t kSwitchFile[] = u"File:";
const char16_t kSwitchPort[] = u"Port:";
const char16_t kSwitchOpt[] = u"Opt:";

namespace {

constexpr std::uint32_t kBlockSize = 0x20000;

// The prefixes are ASCII: as many bytes as characters.
bool TakeSwitch(std::u16string_view arg, std::string_view bytes, std::u16string_view prefix,
                std::u16string& into, std::string* intoBytes = nullptr) {
  if (!arg.starts_with(prefix)) return false;
  into.assign(arg.substr(prefix.size()));
  if (intoBytes != nullptr) {
    // Without the bytes (a caller of ParseParam of its own) the wide text is all there is.
    *intoBytes = bytes.size() >= prefix.size() ? std::string(bytes.substr(prefix.size()))
                                               : platform::utf16_to_system_cp(into);
  }
  return true;
}

}  // namespace

void CCustomCommandLineInfo::ParseParam(const char16_t* param, BOOL flag, BOOL last) {
  CCommandLineInfo::ParseParam(param, flag, last);
  if (!flag || param == nullptr) return;
  std::u16string_view arg(param);
  std::string_view bytes = ParamBytes();
  TakeSwitch(arg, bytes, kSwitchFile, m_strFile, &m_strFileBytes) ||
      TakeSwitch(arg, bytes, kSwitchPort, m_strPort) ||
      TakeSwitch(arg, bytes, kSwitchOpt, m_strOpt, &m_strOptBytes);
}

BOOL CGanletApp::InitInstance() {
  m_hMutex = platform::InstanceGuard::create(kGanletMutexName);
  // Without a guard nobody can tell whether another instance runs, so this
  // one does not: it ends as a second one would, save for the exit code.
  const bool alreadyRunning = !m_hMutex || m_hMutex->already_existed();
  // Queues that a killed run left stopped are resumed, but only by the
  // instance that holds the guard: another one may be sending right now.
  if (!alreadyRunning) {
    CacheProcessHeap();
    ResumeQueuesOfEarlierRun();
  }
  if (IsCommandLineMode(CommandLineArguments().size())) {
    m_bCommandLineMode = true;
    return RunCommandLine(alreadyRunning);
  }
  return RunWizard(alreadyRunning);
}

BOOL CGanletApp::RunCommandLine(bool alreadyRunning) {
  m_nExitCode = 0;
  if (alreadyRunning) {
    m_nExitCode = m_hMutex ? 2 : 1;
    if (!m_hMutex) std::fputs("ganlet: no private folder for the single-instance guard\n", stderr);
    return FALSE;
  }
  CacheProcessHeap();
  ParseCommandLine(m_cmdInfo);
  m_nExitCode = 1;
  const std::u16string& port = m_cmdInfo.m_strPort;
  if (m_cmdInfo.m_strFile.empty() || port.empty()) return FALSE;
  PortMask mask;
  if (port == u"LAN") {
    mask = PORT_MASK_NETWORK;
    m_nCmdPortIndex = PORT_INDEX_NETWORK;
  } else if (port == u"PARALLEL") {
    mask = PORT_MASK_PARALLEL;
    m_nCmdPortIndex = PORT_INDEX_PARALLEL;
  } else if (port == u"USB") {
    mask = PORT_MASK_USB;
    m_nCmdPortIndex = PORT_INDEX_USB;
  } else {
    return FALSE;
  }
  if (mask != PORT_MASK_PARALLEL && m_cmdInfo.m_strOpt.empty()) return FALSE;
  m_nUsablePorts = InitPorts(mask);
  if ((m_nUsablePorts & mask) == 0) return FALSE;
  m_nExitCode = SilentUpdate();
  return FALSE;
}

BOOL CGanletApp::RunWizard(bool alreadyRunning) {
  g_StartupLangID = kLangEnglishUS;
  CacheProcessHeap();
  if (alreadyRunning) {
    ShowStartupBox(IDS_MULTIPLE_STARTUP, IDS_MULTIPLE_STARTUP_CAPTION);
    return FALSE;
  }
  if (!IniFileExists() || !BuildIniPath(m_szIniPath, &m_strIniPathBytes)) return FALSE;
  // The offered transports start here, before the remaining checks.
  ReadPortKey();
  if (m_nOfferedPorts == 0) return FALSE;
  if (!ReadModelKey() || !ReadFileKeys() || !ReadIdKey() || !ReadTimeoutKey()) return FALSE;
  if (IWizardUi* ui = CurrentWizardUi()) {
    ui->RunWizardSheet();
  } else {
    std::fputs("ganlet: the wizard library is not loaded\n", stderr);
  }
  return FALSE;
}

int CGanletApp::SilentUpdate() {
  // Only a regular file: a FIFO or a device would block the open or the
  // read for ever.
  platform::InputFile file;
  if (file.open(m_cmdInfo.m_strFileBytes.c_str()) != platform::InputFile::Open::ok) return 1;
  std::uint64_t length = file.size();
  if (length < 1 || length > UINT32_MAX) return 1;
  // The file's pages go to the transport as they are: no buffer is filled
  // with zeros and then with a copy. Only system calls read a mapping, so a
  // file cut shorter meanwhile fails the write rather than the process.
  const unsigned char* data = file.map();
  unsigned char* copy = nullptr;
  if (data == nullptr) {
    copy = static_cast<unsigned char*>(HeapAllocZero(static_cast<std::size_t>(length)));
    if (copy == nullptr) return 1;
    // A file that changed under us is not sent half.
    if (ReadFully(file, copy, static_cast<std::size_t>(length)) != length) {
      HeapFreeSafe(copy);
      return 1;
    }
    data = copy;
  }
  SilentSendJob job{nullptr, m_nCmdPortIndex, data, static_cast<std::uint32_t>(length), 0};
  int result = SendBuffer(&job);
  HeapFreeSafe(copy);
  return result;
}

int CGanletApp::SendBuffer(SilentSendJob* job) {
  if (OpenSilentTarget(job->nPortIndex, job) != PORT_OK) return 1;
  while (job->nSent < job->nLength) {
    unsigned block = std::min(kBlockSize, job->nLength - job->nSent);
    unsigned written = 0;
    PortResult r = PortWrite(job->hPort, job->pData + job->nSent, block, &written);
    if (r != PORT_OK || written == 0 || written > block) {
      // The send has failed already: this close only lets the port go.
      static_cast<void>(PortClose(job->hPort));
      job->hPort = nullptr;
      return 1;
    }
    job->nSent += written;
  }
  // The close tells whether the printer took everything.
  PortResult closed = PortClose(job->hPort);
  job->hPort = nullptr;
  return closed == PORT_OK ? 0 : 1;
}

PortResult CGanletApp::OpenSilentTarget(int portIndex, SilentSendJob* job) {
  PrinterRow row{};
  row.pwszName = HeapDupStringW(u"DEVICE_DUMMY_NAME");
  row.pwszAddress = HeapDupStringW(m_cmdInfo.m_strOpt.c_str());
  // The address as given goes to the transport, not its wide form.
  row.pszAddress = HeapDupStringA(m_cmdInfo.m_strOptBytes.c_str());
  PortResult result = PORT_OUT_OF_MEMORY;
  if (row.pwszName != nullptr && row.pwszAddress != nullptr && row.pszAddress != nullptr) {
    result = PortOpen(portIndex, &row, &job->hPort);
  }
  HeapFreeSafe(row.pwszName);
  HeapFreeSafe(row.pwszAddress);
  HeapFreeSafe(row.pszAddress);
  return result;
}

int CGanletApp::ExitInstance() {
  m_hMutex.reset();
  if (m_nUsablePorts & PORT_MASK_NETWORK) platform::net_cleanup();
  FreePorts();
  int base = CWinApp::ExitInstance();
  return m_bCommandLineMode ? m_nExitCode : base;
}
