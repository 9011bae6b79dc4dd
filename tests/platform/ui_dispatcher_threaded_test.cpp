// The UiDispatcher contract (see platform/ui_dispatcher.h), one table for every backend.
//
// A backend joins by adding a traits type to Backends. The traits own the dispatcher and the
// UI thread behind it, and the table never makes the test's own thread the UI thread, so a
// backend with a real event loop on a thread of its own fits as well as one without:
//   UiDispatcher& dispatcher();
//   void onUiThread(const std::function<void()>& body);  // runs body on the UI thread as its
//                                    // loop runs an event, and returns when body has returned
//   void pump();                     // lets the UI thread run what was posted so far
//   std::size_t waitingRequests();   // sync requests of other threads not yet running
//   bool onServingThread(std::thread::id caller);  // inside a request of caller: true when it
//                                    // runs where the backend promises
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/memory/memory_dispatcher.h"
#include "platform/qt/qt_ui_dispatcher.h"
#include "platform/ui_dispatcher.h"

namespace sparkwheel::platform {
namespace {

using namespace std::chrono_literals;

// No event loop: a request runs in its caller's thread, and the thread that made the
// dispatcher (here the test's) is the UI thread. Running "on the UI thread" is running inside a
// request made from it, which is how the UI thread keeps other threads out.
class MemoryBackend {
 public:
  UiDispatcher& dispatcher() { return dispatcher_; }
  void onUiThread(const std::function<void()>& body) {
    ASSERT_TRUE(dispatcher_.invokeSync(body)) << "the UI thread's own work was refused";
  }
  void pump() { dispatcher_.runPosted(); }
  std::size_t waitingRequests() const { return dispatcher_.waitingRequests(); }
  bool onServingThread(std::thread::id caller) const {
    return std::this_thread::get_id() == caller;
  }

 private:
  memory::MemoryUiDispatcher dispatcher_;
};

// A Qt event loop on a thread of its own, shared by every QtBackend of the program (a program
// has one application object). Bodies reach it through an eventfd and come back through a
// condition variable, so the test's threads call nothing of Qt.
class QtLoop {
 public:
  static QtLoop& instance() {
    static QtLoop loop;
    return loop;
  }
  std::thread::id threadId() const { return threadId_; }

  // Runs body on the loop's thread as its loop handles an event; returns once body returned.
  void run(const std::function<void()>& body) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return body_ == nullptr; });
    body_ = &body;
    done_ = false;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
    changed_.wait(lock, [&] { return done_; });
    body_ = nullptr;
    changed_.notify_all();
  }

 private:
  QtLoop() : wakeFd_(::eventfd(0, EFD_CLOEXEC)) {
    thread_ = std::thread([this] { loop(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_; });
  }
  ~QtLoop() {
    run([] { QCoreApplication::quit(); });
    thread_.join();
    ::close(wakeFd_);
  }

  void loop() {
    int argc = 1;
    char name[] = "ui-dispatcher-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QSocketNotifier notifier(wakeFd_, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [this] {
      std::uint64_t counter;
      [[maybe_unused]] const auto n = ::read(wakeFd_, &counter, sizeof counter);
      const std::function<void()>* body;
      {
        std::lock_guard lock(mutex_);
        body = body_;
      }
      if (body == nullptr) return;
      (*body)();
      std::lock_guard lock(mutex_);
      done_ = true;
      changed_.notify_all();
    });
    {
      std::lock_guard lock(mutex_);
      threadId_ = std::this_thread::get_id();
      ready_ = true;
      changed_.notify_all();
    }
    app.exec();
  }

  const int wakeFd_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void()>* body_ = nullptr;
  bool done_ = false;
  bool ready_ = false;
  std::thread::id threadId_;
};

// The Qt backend: the UI thread runs a real event loop, and requests of other threads run
// there. The dispatcher is made and destroyed on that thread, as the program does.
class QtBackend {
 public:
  QtBackend() {
    QtLoop::instance().run([&] { dispatcher_ = std::make_unique<qt::QtUiDispatcher>(); });
  }
  ~QtBackend() {
    QtLoop::instance().run([&] { dispatcher_.reset(); });
  }
  UiDispatcher& dispatcher() { return *dispatcher_; }
  void onUiThread(const std::function<void()>& body) { QtLoop::instance().run(body); }
  // The loop runs by itself; an event loop pass on its thread serves what was posted so far.
  void pump() {
    QtLoop::instance().run([] { QCoreApplication::processEvents(); });
  }
  std::size_t waitingRequests() const { return dispatcher_->waitingRequests(); }
  bool onServingThread(std::thread::id) const {
    return std::this_thread::get_id() == QtLoop::instance().threadId();
  }

 private:
  std::unique_ptr<qt::QtUiDispatcher> dispatcher_;
};

using Backends = ::testing::Types<MemoryBackend, QtBackend>;

// Generous: a loaded two-core machine under ThreadSanitizer is slow, and a correct dispatcher
// never comes near it; only a hang or a lost wake-up does.
constexpr auto kBound = 30s;

template <typename Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds bound = kBound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A one-shot signal between threads, with a bounded wait.
class Latch {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    wake_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, kBound, [&] { return open_; });
  }
  bool isOpen() {
    std::lock_guard lock(mutex_);
    return open_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool open_ = false;
};

template <typename Backend>
class UiDispatcherContract : public ::testing::Test {
 protected:
  Backend backend_;
  UiDispatcher& ui_ = backend_.dispatcher();
};

TYPED_TEST_SUITE(UiDispatcherContract, Backends);

TYPED_TEST(UiDispatcherContract, RequestOnTheUiThreadRunsInlineEvenNested) {
  auto& ui = this->ui_;
  std::vector<int> order;
  this->backend_.onUiThread([&] {
    const auto uiThread = std::this_thread::get_id();
    EXPECT_TRUE(ui.invokeSync([&] {
      order.push_back(1);
      EXPECT_EQ(std::this_thread::get_id(), uiThread);
      // A request inside a request, as a send tag's hook makes inside the keying engine's.
      EXPECT_TRUE(ui.invokeSync([&] {
        EXPECT_TRUE(ui.invokeSync([&] { order.push_back(2); }));
        order.push_back(3);
      }));
      order.push_back(4);
    }));
    order.push_back(5);
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

TYPED_TEST(UiDispatcherContract, RequestsFromOtherThreadsRunOneAtATimeWhereTheBackendServesThem) {
  auto& ui = this->ui_;
  auto& backend = this->backend_;
  constexpr int kThreads = 4;
  constexpr int kRequests = 200;
  constexpr int kPostEvery = 10;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::atomic<bool> wrongThread{false};
  std::atomic<bool> refused{false};
  std::atomic<int> finished{0};
  // Touched only inside requests: only the dispatcher's ordering keeps this from being a race,
  // which ThreadSanitizer reports.
  long total = 0;
  auto body = [&] {
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::yield();
    ++total;
    inside.fetch_sub(1);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      const auto caller = std::this_thread::get_id();
      for (int r = 0; r < kRequests; ++r) {
        if (!ui.invokeSync([&] {
              if (!backend.onServingThread(caller)) wrongThread = true;
              body();
            }))
          refused = true;
        if (r % kPostEvery == 0 && !ui.post(body)) refused = true;
      }
      ++finished;
    });
  }
  // Posted requests run meanwhile, and must not interleave with the sync ones either.
  EXPECT_TRUE(waitUntil([&] {
    backend.pump();
    return finished.load() == kThreads;
  }));
  for (auto& thread : threads) thread.join();
  backend.pump();
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(wrongThread);
  EXPECT_FALSE(refused);
  backend.onUiThread([&] { EXPECT_EQ(total, kThreads * (kRequests + kRequests / kPostEvery)); });
}

// The console's shut-down: the UI thread shuts the dispatcher and joins the capture thread,
// which is waiting for the UI thread in invokeSync.
TYPED_TEST(UiDispatcherContract, ShutdownFailsAWaitingRequestSoTheUiThreadCanJoinItsThread) {
  auto& ui = this->ui_;
  auto& backend = this->backend_;
  std::atomic<bool> ran{false};
  std::atomic<bool> result{true};
  Latch returned;
  std::thread capture;
  backend.onUiThread([&] {
    capture = std::thread([&] {
      result = ui.invokeSync([&] { ran = true; });
      returned.open();
    });
    ASSERT_TRUE(waitUntil([&] { return backend.waitingRequests() == 1; }));
    ui.shutdown();
    EXPECT_TRUE(returned.wait()) << "the waiting request still blocks the UI thread's join";
    if (returned.isOpen()) capture.join();
  });
  if (capture.joinable()) capture.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran);
}

// shutdown() from a third thread while a request of another thread runs: that request
// finishes before shutdown() returns, the one waiting behind it and the posted one never run.
TYPED_TEST(UiDispatcherContract, ShutdownWaitsForTheRunningRequestAndFailsTheOnesBehindIt) {
  auto& ui = this->ui_;
  auto& backend = this->backend_;
  Latch started;
  Latch release;
  std::atomic<bool> runningFinished{false};
  std::atomic<bool> runningResult{false};
  std::thread running([&] {
    runningResult = ui.invokeSync([&] {
      started.open();
      release.wait();
      runningFinished = true;
    });
  });
  ASSERT_TRUE(started.wait());

  std::atomic<bool> waitingRan{false};
  std::atomic<bool> waitingResult{true};
  std::thread waiting([&] { waitingResult = ui.invokeSync([&] { waitingRan = true; }); });
  EXPECT_TRUE(waitUntil([&] { return backend.waitingRequests() == 1; }));
  std::atomic<bool> postedRan{false};
  EXPECT_TRUE(ui.post([&] { postedRan = true; }));

  std::atomic<bool> shutdownReturned{false};
  std::atomic<bool> finishedWhenShutdownReturned{false};
  std::thread closer([&] {
    ui.shutdown();
    finishedWhenShutdownReturned = runningFinished.load();
    shutdownReturned = true;
  });
  EXPECT_TRUE(waitUntil([&] { return ui.isShutDown(); }));
  // A dispatcher that does not wait returns now; give it the time to show that. A correct one
  // never returns before the release below, so the wait can only make the check weaker.
  waitUntil([&] { return shutdownReturned.load(); }, 200ms);
  release.open();
  running.join();
  closer.join();
  waiting.join();
  backend.pump();

  EXPECT_TRUE(runningResult);
  EXPECT_TRUE(finishedWhenShutdownReturned);
  EXPECT_FALSE(waitingResult);
  EXPECT_FALSE(waitingRan);
  EXPECT_FALSE(postedRan);
}

// The UI thread never waits for itself: shutdown() from inside its request returns and the
// request goes on (refused from then on), and shutdown() from another thread while the UI
// thread runs its own code does not wait for it, since the UI thread may be joining the caller.
TYPED_TEST(UiDispatcherContract, ShutdownNeverWaitsForTheUiThreadItself) {
  auto& ui = this->ui_;
  bool finished = false;
  bool nested = true;
  bool posted = true;
  this->backend_.onUiThread([&] {
    EXPECT_TRUE(ui.invokeSync([&] {
      ui.shutdown();
      nested = ui.invokeSync([] {});
      posted = ui.post([] {});
      finished = true;
    }));
  });
  EXPECT_TRUE(finished);
  EXPECT_FALSE(nested);
  EXPECT_FALSE(posted);

  TypeParam other;
  auto& otherUi = other.dispatcher();
  Latch returned;
  std::thread closer;
  other.onUiThread([&] {
    closer = std::thread([&] {
      otherUi.shutdown();
      returned.open();
    });
    EXPECT_TRUE(returned.wait()) << "shutdown() waits for the UI thread that joins it";
    if (returned.isOpen()) closer.join();
    EXPECT_FALSE(otherUi.invokeSync([] {}));
  });
  if (closer.joinable()) closer.join();
  EXPECT_TRUE(otherUi.isShutDown());
}

TYPED_TEST(UiDispatcherContract, PostedRequestsRunInOrderAndNoneAfterShutdown) {
  auto& ui = this->ui_;
  auto& backend = this->backend_;
  std::vector<int> order;  // touched only inside requests
  std::thread poster([&] {
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(ui.post([&order, i] { order.push_back(i); }));
  });
  poster.join();
  backend.pump();
  backend.onUiThread([&] { EXPECT_EQ(order, (std::vector<int>{1, 2, 3})); });

  auto held = std::make_shared<int>(0);
  // Posted and dropped while the UI thread is busy, so a backend whose loop runs by itself
  // cannot serve the request in between.
  backend.onUiThread([&] {
    EXPECT_TRUE(ui.post([&order, held] { order.push_back(4); }));
    ui.shutdown();
  });
  // Failed, not kept: what the dropped request holds is released by shutdown().
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_FALSE(ui.post([&order] { order.push_back(5); }));
  backend.pump();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(ui.isShutDown());
}

// Shutdown in the middle of traffic from several threads: every thread gets its refusal (no
// hang), and nothing runs once shutdown() has returned.
TYPED_TEST(UiDispatcherContract, NoRequestRunsAfterShutdownReturns) {
  auto& ui = this->ui_;
  constexpr int kThreads = 4;
  std::atomic<bool> closed{false};
  std::atomic<bool> ranAfter{false};
  std::atomic<int> served{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (ui.invokeSync([&] {
        if (closed) ranAfter = true;
        for (int i = 0; i < 20; ++i) std::this_thread::yield();
        if (closed) ranAfter = true;
        ++served;
      })) {
      }
    });
  }
  ASSERT_TRUE(waitUntil([&] { return served.load() >= 200; }));
  ui.shutdown();
  closed = true;
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(ranAfter);
}

}  // namespace
}  // namespace sparkwheel::platform
