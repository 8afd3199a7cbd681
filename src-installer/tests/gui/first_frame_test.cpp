// What the user sees first: the real set-up program is started again and again on a display
// of its own, with a new user's empty web-view profile and with a used one, with and without
// an installed copy, and every frame its window shows from the moment it is mapped is read
// back (frame_watch). None may be an empty window or the form before the set-up state has
// filled it in (empty folder field; "安装" and no "卸载" although a copy is installed).
//
// Each round is four starts; VL_FIRST_FRAME_ROUNDS repeats them (one round by default).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "private_display.hpp"
#include "registry_entries.hpp"

namespace {

namespace stdfs = std::filesystem;

constexpr int kWidth = 480, kHeight = 368;

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
};

std::optional<Image> read_ppm(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int max = 0;
  Image image;
  in >> magic >> image.width >> image.height >> max;
  in.get();
  if (magic != "P6" || max != 255 || image.width <= 0 || image.height <= 0) return std::nullopt;
  image.rgb.resize(std::size_t(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
  if (!in) return std::nullopt;
  return image;
}

// What a frame of the ready screen shows, read from where the page's layout puts it.
struct ReadyLook {
  bool blank = false;         // nothing drawn yet: the black screen behind the window
  bool frame = false;         // the page's 1 px border on both sides
  bool heading = false;       // "Vorlane" beside the icon
  bool icon = false;          // the product icon (orange)
  bool folder = false;        // text in the folder field
  bool uninstall = false;     // the text button "卸载"
  int button_width = 0;       // of the orange main button; "重新安装" is wider than "安装"
};

int ink(const Image& f, int x0, int y0, int x1, int y1, int threshold) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p = f.at(x, y);
      if (std::max({p[0], p[1], p[2]}) >= threshold) ++n;
    }
  return n;
}

bool orange(const unsigned char* p) { return p[0] >= 0xE0 && p[1] >= 0x50 && p[1] <= 0x80 && p[2] <= 0x50; }

ReadyLook look_at(const Image& f) {
  ReadyLook look;
  look.blank = true;
  for (unsigned char c : f.rgb)
    if (c != 0) look.blank = false;
  auto line = [&](int x, int y) {
    const unsigned char* p = f.at(x, y);
    return std::abs(p[0] - 0x26) <= 4 && std::abs(p[1] - 0x26) <= 4 && std::abs(p[2] - 0x29) <= 4;
  };
  look.frame = line(0, kHeight / 2) && line(kWidth - 1, kHeight / 2);
  look.heading = ink(f, 76, 45, 200, 90, 0x80) > 40;
  int icon = 0;
  for (int y = 40; y < 84; ++y)
    for (int x = 24; x < 68; ++x) icon += orange(f.at(x, y));
  look.icon = icon > 200;
  look.folder = ink(f, 44, 146, 300, 168, 0x80) > 40;
  look.uninstall = ink(f, 20, 315, 80, 345, 0x60) > 10;
  int left = -1, right = -1;
  for (int x = 200; x < kWidth - 8; ++x) {
    if (!orange(f.at(x, 329))) continue;
    if (left < 0) left = x;
    right = x;
  }
  look.button_width = left < 0 ? 0 : right - left + 1;
  return look;
}

std::string describe(const ReadyLook& l) {
  std::ostringstream s;
  if (l.blank) return "nothing drawn";
  s << "frame " << l.frame << ", heading " << l.heading << ", icon " << l.icon << ", folder "
    << l.folder << ", 卸载 " << l.uninstall << ", button " << l.button_width << " px";
  return s.str();
}

// The filled form: the frame of the page, its heading and icon, the folder in the field, the
// main button's label ("重新安装" with an installed copy of the same version, else "安装"),
// and "卸载" exactly when a copy is installed.
bool filled(const ReadyLook& l, bool installed) {
  const bool label = installed ? l.button_width >= 85 : l.button_width >= 55 && l.button_width <= 75;
  return l.frame && l.heading && l.icon && l.folder && l.uninstall == installed && label;
}

struct Frame {
  double ms = 0;
  std::string file;
};

struct Watch {
  std::string output;
  double map_ms = -1;
  std::vector<Frame> frames;
  int exit_code = -2;
};

Watch watch(const std::string& frame_dir) {
  const std::string command = std::string("'") + VL_FRAME_WATCH_PATH + "' --settle 800 --frames '" +
                              frame_dir + "' -- '" + VL_SETUP_PROGRAM_PATH + "' 2>&1";
  Watch w;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return w;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    w.output += line;
    double ms = 0;
    int n = 0;
    char file[900];
    if (std::sscanf(line, "map_ms=%lf", &ms) == 1) w.map_ms = ms;
    if (std::sscanf(line, "frame=%d ms=%lf file=%899s", &n, &ms, file) == 3)
      w.frames.push_back(Frame{ms, file});
    std::sscanf(line, "exit=%d", &w.exit_code);
  }
  pclose(pipe);
  return w;
}

struct Start {
  const char* name;
  bool new_profile;  // the web view's profile and caches are empty, as on a user's first start
  bool installed;    // the registry names an installed copy
};

// One round: a new user with an installed copy, the same user again, after the copy is gone,
// and a new user without one.
constexpr Start kRound[] = {
    {"new-profile-installed", true, true},
    {"used-profile-installed", false, true},
    {"used-profile-not-installed", false, false},
    {"new-profile-not-installed", true, false},
};

class FirstFrame : public vl::gui_test::OwnDisplayTest {
 protected:
  void SetUp() override {
    OwnDisplayTest::SetUp();
    if (IsSkipped()) return;
    root_ = stdfs::path(VL_GUI_SHOT_DIR) / "first-frame";
    stdfs::remove_all(root_);
    stdfs::create_directories(root_);
  }

  // A user's home for the program: its own registry store, profile and caches.
  static void use_home(const stdfs::path& home) {
    stdfs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  }

  stdfs::path root_;
};

TEST_F(FirstFrame, EveryFrameFromTheMappingShowsTheFilledForm) {
  const char* rounds_text = std::getenv("VL_FIRST_FRAME_ROUNDS");
  const int rounds = rounds_text != nullptr ? std::max(1, std::atoi(rounds_text)) : 1;
  const stdfs::path used_home = root_ / "used-home";
  const stdfs::path install_dir = root_ / "apps" / "Vorlane";
  stdfs::create_directories(install_dir);
  std::ofstream(install_dir / "vorlane.exe") << "program";

  int starts = 0;
  for (int round = 0; round < rounds; ++round) {
    for (const Start& start : kRound) {
      SCOPED_TRACE(std::string(start.name) + ", round " + std::to_string(round + 1));
      const stdfs::path home = start.new_profile ? root_ / ("new-home-" + std::to_string(starts))
                                                 : used_home;
      use_home(home);
      stdfs::remove_all(home / "config");
      if (start.installed) {
        ASSERT_TRUE(vl::write_uninstall_entry(install_dir.string(), "0.8.0", 7).ok());
      }
      const stdfs::path frames = root_ / (std::to_string(starts++) + "-" + start.name);
      stdfs::create_directories(frames);

      const Watch w = watch(frames.string());
      ASSERT_GE(w.map_ms, 0) << "the window was never mapped\n" << w.output;
      ASSERT_FALSE(w.frames.empty()) << w.output;
      EXPECT_EQ(w.exit_code, 0) << w.output;

      bool drawn = false;
      for (const Frame& frame : w.frames) {
        const auto image = read_ppm(frame.file);
        ASSERT_TRUE(image.has_value()) << frame.file;
        const ReadyLook look = look_at(*image);
        // Until the program draws its window for the first time, the X server leaves the
        // screen behind it (black) in place.
        if (!drawn && look.blank) continue;
        drawn = true;
        EXPECT_TRUE(filled(look, start.installed))
            << "at " << int(frame.ms - w.map_ms) << " ms after the mapping the window showed "
            << describe(look) << "\n" << frame.file;
      }
      EXPECT_TRUE(drawn) << "the window never drew anything";
    }
  }
}

}  // namespace
