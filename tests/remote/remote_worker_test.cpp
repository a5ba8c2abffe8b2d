// The worker thread's life: one result, and no thread left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "remote/cancellation.h"
#include "remote/remote_worker.h"

using namespace selvane::remote;

namespace {

TEST(RemoteWorker, LettingGoOfTheReceiverCancelsAndJoinsTheThread) {
  // The body runs until it is asked to stop, as a transfer does; it records
  // that it returned. Were the thread detached, the flag could still be
  // false when the receiver is gone.
  auto returned = std::make_shared<std::atomic<bool>>(false);
  auto started = std::make_shared<std::atomic<bool>>(false);
  {
    auto receiver = spawn_worker([returned, started]() -> selvane::Status {
      started->store(true);
      while (!cancel_requested()) ::usleep(1000);
      returned->store(true);
      return {};
    });
    ASSERT_TRUE(receiver);
    while (!started->load()) ::usleep(1000);
    EXPECT_EQ(receiver->try_receive().state, ResultReceiver::State::Empty);
  }
  EXPECT_TRUE(returned->load());
}

TEST(RemoteWorker, NoCancellationOutsideAWorker) { EXPECT_FALSE(cancel_requested()); }

}  // namespace
