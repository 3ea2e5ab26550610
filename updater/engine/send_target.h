// One printer the sending dialog sends to, in a chain that a wizard page
// builds, owns and frees.
#pragma once

// Zero-filled from the process heap (HeapAllocZero); the page frees the
// chain with HeapFreeSafe, one record after another.
struct SendTarget {
  char16_t szAddress[256];  // network: the send address; USB: the device name
  char16_t szName[129];     // the printer's model name
  int bDone;                // set to 1 when this printer was sent to completely
  char szSerial[256];       // network: the serial number; USB: empty
  SendTarget* pNext;
};
