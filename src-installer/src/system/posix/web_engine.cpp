/*
 * Reports whether the WebKitGTK helper programs are present. It finds the file of the loaded
 * WebKitGTK library and takes its folder. Both helpers must then be executable under that folder's
 * webkit2gtk-4.1 subfolder.
 */
#include "system/web_engine.hpp"

#include <dlfcn.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <string>

namespace vl::sys {
namespace {

// The folder of the loaded WebKitGTK library.
std::string webkit_library_folder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&webkit_get_major_version), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  std::string file(info.dli_fname);
  const auto slash = file.rfind('/');
  // A file name with no slash gives an empty folder, which web_engine_installed reads as not
  // installed.
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

}  // namespace

bool web_engine_installed() {
  const std::string folder = webkit_library_folder();
  if (folder.empty()) return false;
  for (const char* program : {"WebKitWebProcess", "WebKitNetworkProcess"}) {
    const std::string path = folder + "/webkit2gtk-4.1/" + program;
    if (access(path.c_str(), X_OK) != 0) return false;
  }
  return true;
}

}  // namespace vl::sys
