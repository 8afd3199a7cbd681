// Test helper: asks an X11 window to close the way a window manager's close command does
// (WM_DELETE_WINDOW), given the window's id in decimal.

#include <cstdio>
#include <cstdlib>

#include "x11_close.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11_close WINDOW-ID\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11_close: no display\n");
    return 2;
  }
  const bool sent = ask_window_to_close(display, std::strtoul(argv[1], nullptr, 10));
  XCloseDisplay(display);
  return sent ? 0 : 1;
}
