// The modules that load_module serves from inside the process.
#pragma once
#include <memory>

#include "platform/module.h"

namespace platform {

// The socket library; without the name-service functions for the older one.
std::unique_ptr<Module> open_socket_module(bool with_name_service) noexcept;

// The adapter lists (platform/ip_helper.h).
std::unique_ptr<Module> open_ip_helper_module() noexcept;

}  // namespace platform
