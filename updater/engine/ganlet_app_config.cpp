// The application object's configuration checks of wizard mode.
#include "updater/engine/config_file.h"
#include "updater/engine/ganlet_app.h"

int CGanletApp::IniFileExists() { return CheckIniFileExists(); }

PortMask CGanletApp::ReadPortKey() {
  m_nOfferedPorts = ReadOfferedPorts(m_szIniPath);
  m_nUsablePorts = InitPorts(m_nOfferedPorts);
  return m_nUsablePorts;
}

int CGanletApp::ReadModelKey() { return ReadModelNames(m_szIniPath, m_szModels); }

int CGanletApp::ReadFileKeys() { return ReadUpdateFiles(m_szIniPath, m_files, &m_nFileCount); }

int CGanletApp::ReadIdKey() { return CheckDownloadIds(m_szIniPath, m_files, m_nFileCount); }

int CGanletApp::ReadTimeoutKey() {
  m_nTimeout = ReadTimeoutSeconds(m_szIniPath);
  return 1;
}
