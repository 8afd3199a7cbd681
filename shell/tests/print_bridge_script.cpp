// Prints the script the shell injects into pages (its host messages go to window.__sent) and,
// on the second line, the name of the function through which the host answers.
#include <cstdio>

#include <shell/testing.hpp>

int main() {
  shell::HeadlessApp app(shell::Context{});
  std::printf("%s\n", app.bridge_function().c_str());
  std::fputs(app.init_script().c_str(), stdout);
  return 0;
}
