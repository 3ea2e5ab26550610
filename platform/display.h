// Whether windows can be shown to someone: a display counts only when it is
// a real one (an X11 server or a Wayland compositor) that accepts a
// connection now, and when Qt's platform choice would use it. Screenless
// platforms (offscreen, minimal and the like) never count, so a box is never
// shown where no one can answer it.
#pragma once
#include <string>

namespace platform {

// The environment the decision is made from.
struct DisplayEnvironment {
  std::string qpa_platform;     // QT_QPA_PLATFORM: "" (Qt's choice) or a ";" list
  std::string x11_display;      // DISPLAY
  std::string wayland_display;  // WAYLAND_DISPLAY
  std::string runtime_dir;      // XDG_RUNTIME_DIR

  [[nodiscard]] static DisplayEnvironment current();
};

// True when a real display is reachable: for each platform Qt would try in
// turn, an X11 display ("xcb") or a Wayland one ("wayland…") whose socket
// accepts a connection counts; the first other platform ends the search.
// An X11 display is ":N", "unix:N", "host:N" (TCP port 6000 + N) or a socket
// path followed by ":N"; a Wayland display is a socket name in the runtime
// folder or an absolute path. May wait up to two seconds for a TCP display.
[[nodiscard]] bool real_display_reachable(const DisplayEnvironment& env);

}  // namespace platform
