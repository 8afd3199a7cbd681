#include "system/dwm.hpp"

namespace vl::sys {

// There is no Desktop Window Manager here: E_NOTIMPL.
std::int32_t set_dwm_attribute(void*, std::uint32_t, std::int32_t) {
  return static_cast<std::int32_t>(0x80004001u);
}

}  // namespace vl::sys
