// What the port-choice page sets on each transport page it adds: whether it
// is a send page, its prompt and its title line.
#pragma once
#include <string>

struct TransportPageFields {
  int m_bSendPage = 0;         // 1 on send pages, 0 on result pages
  std::u16string m_strPrompt;  // the read-only multi-line prompt
  std::u16string m_strTitle;   // "Module Name:" line of the page's update file
};
