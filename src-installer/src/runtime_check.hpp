#pragma once
// The check that the web engine the window needs is there, made before anything else starts.
//
// Windows: the WebView2 runtime's registration ("pv" in one of its three registry places).
// Linux: WebKitGTK is installed completely (its helper programs are there).
// When it is missing the user is told and offered the runtime's download page; the program
// then ends normally.

#include <string_view>

namespace vl {

inline constexpr std::string_view RUNTIME_MISSING_CAPTION = "Vorlane 安装程序";
inline constexpr std::string_view RUNTIME_MISSING_TEXT =
    "当前系统缺少 Microsoft Edge WebView2 运行时，Vorlane 无法渲染界面。\n\n"
    "是否立即打开官方下载页面？安装 WebView2 后重新运行本程序即可。";
// Microsoft's download page for the WebView2 runtime.
inline constexpr std::string_view WEBVIEW2_DOWNLOAD_PAGE =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

// What the check does when the engine is missing: ask the user, and on Yes open the page.
struct RuntimeOffer {
  bool (*ask_yes_no)(std::string_view caption, std::string_view text);
  void (*open_web_address)(std::string_view address);
};

// The system's message box and default handler for web addresses.
RuntimeOffer system_runtime_offer();

// True when `engine_present` says so; otherwise shows the offer, opens the download page on
// Yes, and returns false whatever the answer.
bool check_web_runtime(bool (*engine_present)(), const RuntimeOffer& offer);

// Whether this build's web engine is there, without showing anything.
bool web_engine_present();

// check_web_runtime(web_engine_present, system_runtime_offer()): main's first step; false
// means "end now with exit code 0".
bool webview2_runtime_present();

}  // namespace vl
