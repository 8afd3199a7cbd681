// Test and benchmark helper: starts a program on the X display and records what its window
// shows from the moment the window is mapped. Every frame that differs from the one before
// is kept (as a PPM file in FRAME_DIR when given) until the window has shown the same frame
// for SETTLE_MS; then the window is asked to close the way a window manager does, and the
// program is waited for.
//
//   frame_watch [--settle MS] [--limit MS] [--frames FRAME_DIR] -- PROGRAM [ARG...]
//
// Prints "key=value" lines, times in milliseconds since the program was started:
//   map_ms=…                       the first top-level window of the display was mapped
//   frame=N ms=… file=…            each distinct frame (file only with --frames)
//   settled_ms=…                   first frame equal to the last one
//   exit=…                         the program's exit code (-1: killed or never ended)
// Exit code 0 when a window was mapped and settled, 1 otherwise, 2 for bad usage.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "x11_close.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Frame {
  double ms = 0;
  std::vector<unsigned char> rgb;  // width * height * 3
};

double since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// X errors (a window that went away between two requests) end no capture.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

bool grab(Display* display, Window window, int width, int height, std::vector<unsigned char>& rgb) {
  XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes,
                            ZPixmap);
  if (image == nullptr) return false;
  rgb.resize(std::size_t(width) * height * 3);
  unsigned char* out = rgb.data();
  const bool fast = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 &&
                    image->green_mask == 0xff00 && image->blue_mask == 0xff &&
                    image->byte_order == LSBFirst;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const unsigned char*>(image->data) + y * image->bytes_per_line;
    for (int x = 0; x < width; ++x) {
      if (fast) {
        *out++ = row[x * 4 + 2];
        *out++ = row[x * 4 + 1];
        *out++ = row[x * 4];
      } else {
        const unsigned long p = XGetPixel(image, x, y);
        *out++ = (p >> 16) & 0xff;
        *out++ = (p >> 8) & 0xff;
        *out++ = p & 0xff;
      }
    }
  }
  XDestroyImage(image);
  return true;
}

bool write_ppm(const std::string& file, int width, int height, const std::vector<unsigned char>& rgb) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  return std::fclose(f) == 0 && ok;
}

// The program's exit code once it has ended (killed after `grace_ms`), -1 when killed.
int finish(pid_t pid, int grace_ms) {
  int status = 0;
  for (int waited = 0; waited < grace_ms; waited += 20) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int settle_ms = 700, limit_ms = 15000;
  std::string frame_dir;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) break;
    if (arg == "--settle") settle_ms = std::atoi(argv[++i]);
    else if (arg == "--limit") limit_ms = std::atoi(argv[++i]);
    else if (arg == "--frames") frame_dir = argv[++i];
    else break;
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: frame_watch [--settle MS] [--limit MS] [--frames DIR] -- PROGRAM [ARG...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "frame_watch: no display\n");
    return 2;
  }
  XSetErrorHandler(ignore_x_error);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[i], nullptr, nullptr, argv + i, environ) != 0) {
    std::fprintf(stderr, "frame_watch: cannot start %s\n", argv[i]);
    return 2;
  }

  // The first top-level window that is mapped.
  Window window = 0;
  int width = 0, height = 0;
  while (window == 0 && since(start) < limit_ms) {
    if (XPending(display) == 0) {
      pollfd p{ConnectionNumber(display), POLLIN, 0};
      poll(&p, 1, 20);
      if (waitpid(pid, nullptr, WNOHANG) == pid) break;
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify || event.xmap.override_redirect) continue;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, event.xmap.window, &attributes) == 0) continue;
    window = event.xmap.window;
    width = attributes.width;
    height = attributes.height;
  }
  if (window == 0) {
    std::printf("map_ms=none\nexit=%d\n", finish(pid, 0));
    return 1;
  }
  const double map_ms = since(start);
  std::printf("map_ms=%.1f\n", map_ms);

  // Every distinct frame until one has stayed for the settle time.
  std::vector<Frame> frames;
  std::vector<unsigned char> pixels;
  double last_change = since(start);
  while (since(start) - map_ms < limit_ms) {
    const double now = since(start);
    if (grab(display, window, width, height, pixels) &&
        (frames.empty() || pixels != frames.back().rgb)) {
      frames.push_back(Frame{now, pixels});
      last_change = now;
    }
    if (!frames.empty() && since(start) - last_change >= settle_ms) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  const bool settled = !frames.empty() && since(start) - last_change >= settle_ms;
  for (std::size_t n = 0; n < frames.size(); ++n) {
    std::string file;
    if (!frame_dir.empty()) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%03zu.ppm", n);
      file = frame_dir + name;
      if (!write_ppm(file, width, height, frames[n].rgb)) file = "unwritten";
    }
    std::printf("frame=%zu ms=%.1f%s%s\n", n, frames[n].ms, file.empty() ? "" : " file=",
                file.c_str());
  }
  if (settled) {
    std::size_t first = frames.size() - 1;
    while (first > 0 && frames[first - 1].rgb == frames.back().rgb) --first;
    std::printf("settled_ms=%.1f\n", frames[first].ms);
  }
  ask_window_to_close(display, window);
  std::printf("exit=%d\n", finish(pid, 5000));
  XCloseDisplay(display);
  return settled ? 0 : 1;
}
