#include "install_job.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "install_path.hpp"
#include "jobs.hpp"
#include "paths.hpp"
#include "payload.hpp"
#include "progress.hpp"
#include "records.hpp"
#include "system/fs.hpp"
#include "system/fs_stream.hpp"
#include "system/process.hpp"
#include "system/shortcut.hpp"

namespace vl {
namespace {

constexpr std::uint64_t MB = 1048576;

std::string fill(std::string_view text, std::string_view cause) {
  std::string out(text);
  std::size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, cause);
  return out;
}

Error program_write_error(const std::string& cause) {
  return Err(std::string(MSG_WRITE_PROGRAM) + cause);
}

Error program_rename_error(const std::string& tmp, const std::string& cause) {
  (void)fs::delete_file(tmp);
  return Err(std::string(MSG_RENAME_PROGRAM) + cause);
}

Result<void> create_shortcuts(const std::string& dir, const std::string& exe,
                              bool createDesktopShortcut) {
  const std::string description(SHORTCUT_DESCRIPTION);
  if (std::optional<std::string> link = start_menu_shortcut_path()) {
    Result<void> made = create_shortcut(*link, exe, dir, description);
    if (!made) return made;
  }
  if (createDesktopShortcut) {
    if (std::optional<std::string> link = desktop_shortcut_path()) {
      Result<void> made = create_shortcut(*link, exe, dir, description);
      if (!made) return made;
    }
  }
  return Ok();
}

}  // namespace

// The program is never held whole in memory: one output buffer of UNPACK_CHUNK_SIZE goes to
// the file at a time.
Result<void> unpack_program(EventSink& sink, std::span<const std::uint8_t> stream,
                            const std::string& tmp) {
  Result<fs::FileWriter> file = fs::FileWriter::create(tmp);
  if (!file) return Err(std::string(MSG_CREATE_TEMP_PROGRAM) + file.error());

  PayloadDecoder decoder(stream);
  std::vector<std::uint8_t> buffer(UNPACK_CHUNK_SIZE);
  const std::uint64_t total = payload_unpacked_size();
  const std::string total_text = format_mb(total);
  emit_progress(sink, 12, "正在解压并写入主程序", "0.0 MB / " + total_text + " MB");

  std::uint64_t written = 0;
  std::uint64_t reported = 0;
  for (;;) {
    Result<std::size_t> got = decoder.read(buffer);
    if (!got) return Err(std::string(MSG_UNPACK) + got.error());
    if (got.value() == 0) break;
    Result<void> put = file.value().write_all(std::span(buffer.data(), got.value()));
    if (!put) return program_write_error(put.error());
    written += got.value();
    if (written == total || written - reported >= PROGRESS_STEP_BYTES) {
      emit_progress(sink, unpack_percent(written, total), "正在写入主程序",
                    format_mb(written) + " MB / " + total_text + " MB");
      reported = written;
    }
  }
  // Forced to the disk before the replace, so that a crash after it can never leave a
  // truncated program in place of the old one.
  Result<void> flushed = file.value().flush_to_disk();
  if (!flushed) return program_write_error(flushed.error());
  file.value().close();
  return Ok();
}

std::string format_mb(std::uint64_t bytes) {
  // Exact: tenths of a MB with the remainder, so no binary rounding creeps in.
  std::uint64_t tenths = bytes / MB * 10 + (bytes % MB) * 10 / MB;
  std::uint64_t remainder = (bytes % MB) * 10 % MB;
  if (remainder * 2 > MB || (remainder * 2 == MB && tenths % 2 == 1)) ++tenths;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::uint8_t unpack_percent(std::uint64_t written, std::uint64_t total) {
  double ratio = total == 0 ? 1.0 : std::min(1.0, static_cast<double>(written) / static_cast<double>(total));
  double percent = 12.0 + std::round(70.0 * ratio);
  return static_cast<std::uint8_t>(std::min(percent, 82.0));
}

Result<void> run_install(EventSink& sink, std::string_view installDir, bool createDesktopShortcut,
                         bool autostart, const InstallOptions& options) {
  emit_progress(sink, 5, "检查安装路径", installDir);
  Result<std::string> checked = validate_install_path(installDir);
  if (!checked) return Err(checked.error());
  const std::string dir = std::move(checked).value();
  if (Result<void> made = fs::create_directories(dir); !made)
    return Err(std::string(MSG_CREATE_INSTALL_DIR) + made.error());

  emit_progress(sink, 10, "检查运行中的 Vorlane", "确保覆盖写入不被文件锁占用");
  terminate_running_app();

  const std::string tmp = path::join(dir, TEMP_PROGRAM_FILE_NAME);
  const std::string exe = path::join(dir, PROGRAM_FILE_NAME);
  if (Result<void> unpacked = unpack_program(sink, options.payload.value_or(embedded_payload()), tmp);
      !unpacked)
    return unpacked;

  // One rename puts the new program in the old one's place: the folder holds a complete
  // program, the old or the new, at every moment. A replace refused while the old program is
  // still there means that the old program is in use (running, or held open).
  if (Result<void> replaced = fs::replace_file(tmp, exe); !replaced) {
    if (!fs::exists(exe)) return program_rename_error(tmp, replaced.error());
    (void)fs::delete_file(tmp);
    return Err(fill(MSG_OLD_PROGRAM_IN_USE, replaced.error()));
  }
  if (const std::string stale = path::join(dir, STALE_UNINSTALLER_FILE_NAME); fs::exists(stale))
    (void)fs::delete_file(stale);

  emit_progress(sink, 88, "创建快捷方式", "添加到开始菜单与桌面");
  if (Result<void> links = create_shortcuts(dir, exe, createDesktopShortcut); !links) return links;

  emit_progress(sink, 95, "注册系统信息", "配置 Windows 应用列表与系统选项");
  if (Result<void> entry =
          write_uninstall_entry(dir, SETUP_VERSION, payload_unpacked_size(), options.registry);
      !entry)
    return entry;
  if (Result<void> run = set_autostart(exe, autostart, options.registry); !run) return run;

  emit_progress(sink, 100, "安装已完成", "Vorlane 已就绪");
  return Ok();
}

void start_install(EventSinkPtr sink, std::string installDir, bool createDesktopShortcut,
                   bool autostart) {
  start_job_thread(std::move(sink), MSG_START_INSTALL_FAILED,
                   [installDir = std::move(installDir), createDesktopShortcut, autostart](EventSink& s) {
                     return run_install(s, installDir, createDesktopShortcut, autostart);
                   });
}

}  // namespace vl
