#include "system/app_icon.hpp"

namespace vl {

Result<RgbaImage> load_app_icon(int) {
  return Err("this platform has no icon resources");
}

}  // namespace vl
