#pragma once
// The install job: check the folder, stop running copies, unpack the program through
// "vorlane.exe.tmp", put it in the old program's place by one rename, create the shortcuts,
// register the installation.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "events.hpp"
#include "registry_entries.hpp"
#include "result.hpp"

namespace vl {

inline constexpr std::uint64_t PROGRESS_STEP_BYTES = 524288;
inline constexpr std::string_view TEMP_PROGRAM_FILE_NAME = "vorlane.exe.tmp";
inline constexpr std::string_view STALE_UNINSTALLER_FILE_NAME = "uninstall.exe";

// Messages; "{}" is replaced by the cause, the others are followed by it.
inline constexpr std::string_view MSG_CREATE_INSTALL_DIR = "创建安装目录失败: ";
inline constexpr std::string_view MSG_CREATE_TEMP_PROGRAM = "创建目标程序文件失败: ";
inline constexpr std::string_view MSG_UNPACK = "解压安装数据失败: ";
inline constexpr std::string_view MSG_WRITE_PROGRAM = "写入程序文件失败: ";
inline constexpr std::string_view MSG_OLD_PROGRAM_IN_USE =
    "旧版本程序文件被占用，请先完全退出 Vorlane 后重试（{}）";
inline constexpr std::string_view MSG_RENAME_PROGRAM = "重命名程序文件失败: ";
inline constexpr std::string_view MSG_START_INSTALL_FAILED = "无法启动安装任务: ";

// What a test may put in place of the product's own parts.
struct InstallOptions {
  // The compressed program; none: the embedded payload.
  std::optional<std::span<const std::uint8_t>> payload;
  RegistryKeys registry = default_registry_keys();
};

// Runs every step, reporting progress on the sink; stops at the first error.
Result<void> run_install(EventSink& sink, std::string_view installDir, bool createDesktopShortcut,
                         bool autostart, const InstallOptions& options = {});

// Steps 6 to 10 of the job: unpacks the stream into the file tmp (created or emptied),
// reporting 12 and then the unpack progress, and forces the file to the disk.
Result<void> unpack_program(EventSink& sink, std::span<const std::uint8_t> stream,
                            const std::string& tmp);

// "{:.1}" of bytes / 2^20: one digit after the point, rounded to the nearest (an exact tie
// goes to the even digit).
std::string format_mb(std::uint64_t bytes);

// The unpack report's percent: min(12 + round(70 * min(1, written / total)), 82).
std::uint8_t unpack_percent(std::uint64_t written, std::uint64_t total);

}  // namespace vl
