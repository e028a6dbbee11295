/*
 * Runs the channel with real threads and real time, so a fault shows as a failed check or a hang.
 * The tests cover order and count across several senders, when closed() turns true, and how a
 * timed receive ends.
 */
#include "net/channel.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace grazeling_net {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

TEST(Channel, DeliversInOrderFromSeveralSenders) {
  auto [tx, rx] = make_channel<int>();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([tx = tx, t]() mutable {
      // With i below 100, dividing by 1000 gives back the sender: 2037 is value 37 of sender 2.
      for (int i = 0; i < 100; ++i) ASSERT_TRUE(tx.send(t * 1000 + i));
    });
  }
  // The test's own sender must go too, or the receive loop would wait on after value 400.
  tx.reset();
  for (auto& th : threads) th.join();
  std::vector<int> last(4, -1);
  int count = 0;
  while (auto v = rx.receive()) {
    const int sender = *v / 1000;
    EXPECT_GT(*v % 1000, last[sender]);  // each sender's values stay in order
    last[sender] = *v % 1000;
    ++count;
  }
  EXPECT_EQ(count, 400);
  EXPECT_TRUE(rx.closed());
}

TEST(Channel, ClosesWhenTheLastSenderGoesAndSendsFailWithoutAReceiver) {
  auto [tx, rx] = make_channel<std::string>();
  Sender<std::string> copy = tx;
  tx.send("a");
  tx.reset();
  EXPECT_FALSE(rx.closed());  // one sender left, one value queued
  copy.reset();
  EXPECT_FALSE(rx.closed());  // the value is still there
  // Taking the last value is what closes the channel here, as both senders are already gone.
  EXPECT_EQ(rx.try_receive(), "a");
  EXPECT_TRUE(rx.closed());
  EXPECT_EQ(rx.receive_until(SteadyClock::now() + milliseconds(500)), std::nullopt);

  auto [tx2, rx2] = make_channel<int>();
  rx2.close();
  EXPECT_FALSE(tx2.send(1));
}

TEST(Channel, ReceiveUntilWaitsForAValueOrTheDeadline) {
  auto [tx, rx] = make_channel<int>();
  const auto start = SteadyClock::now();
  EXPECT_EQ(rx.receive_until(start + milliseconds(50)), std::nullopt);
  EXPECT_GE(SteadyClock::now() - start, milliseconds(50));

  std::thread late([tx = tx]() mutable {
    std::this_thread::sleep_for(milliseconds(20));
    tx.send(7);
  });
  EXPECT_EQ(rx.receive_until(SteadyClock::now() + std::chrono::seconds(10)), 7);
  late.join();
}

}  // namespace
}  // namespace grazeling_net
