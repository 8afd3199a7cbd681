// Shared parts of stopping running copies: the image name rule.

#include "system/process.hpp"

#include <utility>

namespace vl {

// The lengths are checked first, so only 11-byte names reach the loop; "VorLane.EXE" matches, but
// "vorlane.exe.bak" does not.
bool is_app_image_name(std::string_view image_name) {
  if (image_name.size() != APP_IMAGE_NAME.size()) return false;
  for (std::size_t i = 0; i < image_name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(image_name[i]);
    // Only ASCII capitals are lowered; APP_IMAGE_NAME is already small letters, so its bytes are
    // compared as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c != static_cast<unsigned char>(APP_IMAGE_NAME[i])) return false;
  }
  return true;
}

// The report from stop_running_copies is discarded.
void terminate_running_app() { (void)stop_running_copies(); }

// Moving hands the handle over; the platform files say how a handle is released.
int ChildProcess::exit_code() {
  // A zero timeout only checks whether the process has ended, so a process that is still running
  // gives -1 at once.
  wait(0);
  return ended_ ? exit_code_ : -1;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The handle this object already holds is released before it is overwritten.
    release();
    id_ = other.id_;
    handle_ = other.handle_;
    exit_code_ = other.exit_code_;
    ended_ = other.ended_;
    // The moved-from object no longer owns the handle and counts as ended.
    other.handle_ = -1;
    other.ended_ = true;
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

HeldFile::HeldFile(HeldFile&& other) noexcept { *this = std::move(other); }

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

HeldFile::~HeldFile() { close(); }

}  // namespace vl
