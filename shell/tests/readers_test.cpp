#include <gtest/gtest.h>

#include <shell/testing.hpp>

#include "fake_window.hpp"

using nlohmann::json;

TEST(ArgumentReaders, TextAndBooleanArguments) {
  shell::Request r;
  r.command = "start_install";
  r.args = {{"installDir", "C:\\Apps"}, {"flag", true}, {"num", 3}, {"nul", nullptr},
            {"arr", json::array()}, {"obj", json::object()}, {"text", "true"}};

  struct Case {
    const char* key;
    bool boolean;  // read as boolean, else as text
    const char* error;  // nullptr: success
  } cases[] = {
      {"installDir", false, nullptr},
      {"flag", true, nullptr},
      {"missing", false, "command start_install missing required key missing"},
      {"missing", true, "command start_install missing required key missing"},
      {"InstallDir", false, "command start_install missing required key InstallDir"},
      {"flag", false,
       "invalid args `flag` for command `start_install`: invalid type: boolean `true`, expected a string"},
      {"text", true,
       "invalid args `text` for command `start_install`: invalid type: string \"true\", expected a boolean"},
      {"num", true,
       "invalid args `num` for command `start_install`: invalid type: number 3, expected a boolean"},
      {"nul", false,
       "invalid args `nul` for command `start_install`: invalid type: null, expected a string"},
      {"arr", false,
       "invalid args `arr` for command `start_install`: invalid type: array, expected a string"},
      {"obj", true,
       "invalid args `obj` for command `start_install`: invalid type: object, expected a boolean"},
  };
  for (const auto& c : cases) {
    std::string error;
    if (c.boolean) {
      auto v = shell::read_bool(r, c.key);
      if (!v) error = v.error();
    } else {
      auto v = shell::read_string(r, c.key);
      if (!v) error = v.error();
    }
    if (c.error)
      EXPECT_EQ(error, c.error) << c.key;
    else
      EXPECT_EQ(error, "") << c.key;
  }
  EXPECT_EQ(shell::read_string(r, "installDir").value(), "C:\\Apps");
  EXPECT_TRUE(shell::read_bool(r, "flag").value());
}

TEST(ArgumentReaders, WindowOfTheCaller) {
  shell::HeadlessApp app(shell::Context{});
  shell::Request r;
  r.command = "show_setup_window";
  auto window = shell::read_window(r);
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error(), "command show_setup_window was not called from a window");

  auto fake = std::make_shared<shell_test::FakeWindow>("installer");
  r.window = app.add_window(fake);
  ASSERT_TRUE(shell::read_window(r));
  EXPECT_EQ(shell::read_window(r).value().label(), "installer");

  app.remove_window("installer");
  fake.reset();
  EXPECT_FALSE(shell::read_window(r));
}

TEST(Responder, DroppedOrAnsweredTwice) {
  std::vector<std::pair<bool, json>> got;
  {
    shell::Responder r([&](bool ok, json v) { got.emplace_back(ok, v); });
    r.reject("first");
    r.resolve(1);
  }
  {
    shell::Responder r([&](bool ok, json v) { got.emplace_back(ok, v); }, "cmd");
  }
  {
    shell::Responder a([&](bool ok, json v) { got.emplace_back(ok, v); }, "moved");
    shell::Responder b = std::move(a);
    b.resolve("from b");
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (std::pair<bool, json>{false, "first"}));
  EXPECT_EQ(got[1], (std::pair<bool, json>{false, "command cmd ended without an answer"}));
  EXPECT_EQ(got[2], (std::pair<bool, json>{true, "from b"}));
}

TEST(TaskPool, AsyncTasksAndBlockingWork) {
  shell::HeadlessApp app(shell::Context{});
  auto& pool = app.handle().tasks();
  std::atomic<int> ran{0};
  for (int i = 0; i < 20; ++i) pool.spawn([&] { ++ran; });
  auto value = pool.block_on<int>([] { return 41 + 1; });
  ASSERT_TRUE(value);
  EXPECT_EQ(value.value(), 42);
  auto failed = pool.run_blocking([] { throw std::runtime_error("no dialog"); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "blocking task failed: no dialog");

  // A task that waits for blocking work does not keep the other tasks from running.
  std::atomic<bool> release{false};
  std::atomic<bool> waited{false};
  pool.spawn([&] {
    (void)pool.run_blocking([&] {
      while (!release) std::this_thread::yield();
    });
    waited = true;
  });
  for (int i = 0; i < 8; ++i) pool.spawn([&] { ++ran; });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (ran < 28 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(ran, 28);
  release = true;
  while (!waited && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_TRUE(waited);
}

TEST(SemVer, Parse) {
  struct Case {
    const char* text;
    bool ok;
    unsigned long long major, minor, patch;
  } cases[] = {
      {"0.8.0", true, 0, 8, 0},       {"1.2.3-beta.1+build.5", true, 1, 2, 3},
      {"10.20.30", true, 10, 20, 30}, {"1.2", false, 0, 0, 0},
      {"01.2.3", false, 0, 0, 0},     {"1.2.3-", false, 0, 0, 0},
      {"a.b.c", false, 0, 0, 0},      {"1.2.3.4", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto v = shell::SemVer::parse(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (v && c.ok) {
      EXPECT_EQ(v->major, c.major);
      EXPECT_EQ(v->minor, c.minor);
      EXPECT_EQ(v->patch, c.patch);
    }
  }
  auto full = shell::SemVer::parse("1.2.3-beta.1+build.5");
  EXPECT_EQ(full->pre_release, "beta.1");
  EXPECT_EQ(full->build, "build.5");
}
