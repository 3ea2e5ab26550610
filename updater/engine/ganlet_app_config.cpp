// The application object's configuration checks of wizard mode.
#include "updater/engine/config_file.h"
#include "updater/engine/ganlet_app.h"

int CGanletApp::IniFileExists() { return CheckIniFileExists(); }

// m_strIniPathBytes must be filled first; RunWizard does this through BuildIniPath.
PortMask CGanletApp::ReadPortKey() {
  m_nOfferedPorts = ReadOfferedPorts(m_strIniPathBytes.c_str());
  m_nUsablePorts = InitPorts(m_nOfferedPorts);
  return m_nUsablePorts;
}

int CGanletApp::ReadModelKey() { return ReadModelNames(m_strIniPathBytes.c_str(), m_szModels); }

int CGanletApp::ReadFileKeys() {
  return ReadUpdateFiles(m_strIniPathBytes.c_str(), m_files, &m_nFileCount);
}

// Works on the records and count that ReadFileKeys stored, so it has to run after it; before that
// m_nFileCount is still 0.
int CGanletApp::ReadIdKey() {
  return CheckDownloadIds(m_strIniPathBytes.c_str(), m_files, m_nFileCount);
}

int CGanletApp::ReadTimeoutKey() {
  m_nTimeout = ReadTimeoutSeconds(m_strIniPathBytes.c_str());
  return 1;
}
