/*
 * Tests a queue of bounded size shared by a producer thread and a consumer. They check that items
 * come out in push order and that pushes wait for room. They also check that Close lets the
 * consumer drain what is left before Pop yields nothing, and that after Cancel, Push reports
 * false.
 */
#include "common/bounded_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qor {
namespace {

TEST(BoundedQueueTest, EveryItemArrivesInOrderAndThePushesWaitForRoom) {
  BoundedQueue<int> queue(3);
  std::atomic<int> pushed{0};
  std::atomic<int> most_ahead{0};
  std::atomic<int> popped{0};
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) {
      ASSERT_TRUE(queue.Push(i));
      // The pushed and popped counters are read at different moments, so this count can include an
      // item whose Pop has already returned but not yet been counted.
      int ahead = ++pushed - popped;
      if (ahead > most_ahead) most_ahead = ahead;
    }
    queue.Close();
  });
  std::vector<int> got;
  while (std::optional<int> item = queue.Pop()) {
    got.push_back(*item);
    ++popped;
  }
  producer.join();
  ASSERT_EQ(got.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(got[i], i);
  // What the producer can be ahead: the queue, the item being taken and the one being pushed.
  EXPECT_LE(most_ahead, 3 + 2);
}

TEST(BoundedQueueTest, ACancelledQueueReleasesAWaitingProducer) {
  BoundedQueue<int> queue(1);
  std::atomic<int> refused{0};
  std::thread producer([&] {
    for (int i = 0; i < 10; ++i) {
      if (!queue.Push(i)) ++refused;
    }
  });
  EXPECT_EQ(queue.Pop(), 0);
  queue.Cancel();
  producer.join();
  // The capacity is 1. Item 0 is popped and at most one more can sit in the queue, so at least
  // eight of the ten pushes must come back false.
  EXPECT_GE(refused, 8);
  // After Cancel, Pop yields nothing even though an item may still be in the queue.
  EXPECT_EQ(queue.Pop(), std::nullopt);
}

TEST(BoundedQueueTest, AClosedQueueGivesWhatIsLeftThenNothing) {
  BoundedQueue<int> queue(4);
  queue.Push(1);
  queue.Push(2);
  queue.Close();
  EXPECT_EQ(queue.Pop(), 1);
  EXPECT_EQ(queue.Pop(), 2);
  EXPECT_EQ(queue.Pop(), std::nullopt);
}

}  // namespace
}  // namespace qor
