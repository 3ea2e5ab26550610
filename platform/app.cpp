/*
 * Registers the application object and runs it on the program's arguments. AfxWinMain fetches the
 * object and calls RunApplication, which stores the arguments before InitInstance, so that an
 * override can already call ParseCommandLine on them. Run follows only if InitInstance succeeds.
 */
#include "platform/app.h"

#include "platform/codepage.h"

namespace {
CWinApp* g_theApp = nullptr;
}

void CCommandLineInfo::ParseParam(const char16_t*, BOOL, BOOL) {}

CWinApp::CWinApp() {
  // The first object constructed stays registered; a later one neither replaces it nor unregisters
  // it when destroyed.
  if (g_theApp == nullptr) g_theApp = this;
}

CWinApp::~CWinApp() {
  if (g_theApp == this) g_theApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() { return ExitInstance(); }

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const {
  for (std::size_t i = 0; i < m_args.size(); ++i) {
    const std::u16string& arg = m_args[i];
    const bool flag = !arg.empty() && (arg[0] == u'/' || arg[0] == u'-');
    const bool last = i + 1 == m_args.size();
    // The "/" or "-" is one byte in every character set a locale can have.
    info.m_paramBytes = m_argBytes[i].substr(flag ? 1 : 0);
    info.ParseParam(arg.c_str() + (flag ? 1 : 0), flag ? TRUE : FALSE, last ? TRUE : FALSE);
    info.m_paramBytes.clear();
  }
}

int CWinApp::RunApplication(int argc, char** argv) {
  m_args.clear();
  m_argBytes.clear();
  for (int i = 1; i < argc; ++i) {
    // Both lists grow together, since ParseCommandLine uses one index for the two.
    m_argBytes.emplace_back(argv[i]);
    m_args.push_back(platform::system_cp_to_utf16(argv[i]));
  }
  if (!InitInstance()) return ExitInstance();
  return Run();
}

CWinApp* AfxGetApp() { return g_theApp; }

int AfxWinMain(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  return app == nullptr ? 1 : app->RunApplication(argc, argv);
}
