// The task pool: a few workers for async tasks and a thread per blocking job.

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "core.hpp"

namespace shell::detail {

namespace {

class ThreadTaskPool final : public TaskPool {
 public:
  ~ThreadTaskPool() override {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->cv.notify_all();
  }

  void spawn(std::function<void()> task) override {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(task));
    if (state_->idle == 0 && state_->workers < kMaxWorkers) {
      ++state_->workers;
      std::thread([state = state_] { work(state); }).detach();
    }
    state_->cv.notify_one();
  }

  Result<void> run_blocking(std::function<void()> work) override {
    struct Job {
      std::mutex m;
      std::condition_variable cv;
      bool done = false;
      std::string failure;
    };
    auto job = std::make_shared<Job>();
    try {
      std::thread([job, work = std::move(work)] {
        std::string failure;
        try {
          work();
        } catch (const std::exception& e) {
          failure = std::string("blocking task failed: ") + e.what();
        } catch (...) {
          failure = "blocking task failed with an unknown error";
        }
        std::lock_guard lock(job->m);
        job->failure = std::move(failure);
        job->done = true;
        job->cv.notify_all();
      }).detach();
    } catch (const std::exception& e) {
      return Error{std::string("blocking task could not start: ") + e.what()};
    }
    std::unique_lock lock(job->m);
    job->cv.wait(lock, [&] { return job->done; });
    if (!job->failure.empty()) return Error{job->failure};
    return {};
  }

 private:
  static constexpr int kMaxWorkers = 4;

  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
    int workers = 0;
    int idle = 0;
    bool stopping = false;
  };

  static void work(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    while (true) {
      ++state->idle;
      state->cv.wait(lock, [&] { return !state->queue.empty() || state->stopping; });
      --state->idle;
      if (state->queue.empty()) break;
      auto task = std::move(state->queue.front());
      state->queue.pop_front();
      lock.unlock();
      try {
        task();
      } catch (...) {
        // A failing task ends only itself; its responder answers when it is dropped.
      }
      task = nullptr;
      lock.lock();
    }
    --state->workers;
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

std::unique_ptr<TaskPool> make_task_pool() { return std::make_unique<ThreadTaskPool>(); }

}  // namespace shell::detail
