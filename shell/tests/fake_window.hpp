#pragma once
#include <shell/testing.hpp>

namespace shell_test {
using FakeWindow = shell::RecordingWindow;
}  // namespace shell_test
