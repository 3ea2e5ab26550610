// The binding step of the USB transfer library for a library already loaded
// (tests bring their own copy).
#pragma once
#include <memory>

#include "platform/library.h"

int UsbBindLibrary(std::unique_ptr<platform::Library> library);
