// The GTK loop's posting: work sent to the UI thread runs there and only there, whichever
// thread sends it and whether or not the loop is running at that moment. Needs no display.

#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../../src/core.hpp"

namespace {

// Runs the default context on this thread until `done` or a few seconds have passed.
template <class F>
bool iterate_until(F done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

TEST(GtkLoop, PostedWorkRunsOnTheUiThreadOnly) {
  // The UI thread is this one: the loop is made here. Its main loop is not running while the
  // workers post, as between the loop's end and the process's end.
  auto loop = shell::detail::make_gtk_loop();
  const auto ui = std::this_thread::get_id();
  ASSERT_TRUE(loop->is_ui_thread());

  struct Case {
    const char* from;
    bool from_worker;
  } cases[] = {{"a worker thread", true}, {"the UI thread itself", false}};
  for (const auto& c : cases) {
    std::atomic<bool> ran{false};
    std::atomic<bool> ran_on_ui{false};
    std::atomic<bool> ran_inside_post{false};
    std::atomic<bool> posting{false};
    auto post = [&] {
      posting = true;
      EXPECT_TRUE(loop->post([&] {
        ran_inside_post = posting.load();
        ran_on_ui = std::this_thread::get_id() == ui;
        ran = true;
      }));
      posting = false;
    };
    if (c.from_worker) {
      std::thread worker(post);
      worker.join();
    } else {
      post();
    }
    EXPECT_FALSE(ran_inside_post) << "posted from " << c.from << ": ran inside the post";
    ASSERT_TRUE(iterate_until([&] { return ran.load(); })) << "posted from " << c.from;
    EXPECT_TRUE(ran_on_ui) << "posted from " << c.from << ": ran off the UI thread";
  }
}
