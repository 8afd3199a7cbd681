// Shared parts of stopping running copies: the image name rule.

#include "system/process.hpp"

namespace vl {

bool is_app_image_name(std::string_view image_name) {
  if (image_name.size() != APP_IMAGE_NAME.size()) return false;
  for (std::size_t i = 0; i < image_name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(image_name[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c != static_cast<unsigned char>(APP_IMAGE_NAME[i])) return false;
  }
  return true;
}

void terminate_running_app() { (void)stop_running_copies(); }

}  // namespace vl
