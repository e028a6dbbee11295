/*
 * Sends reports through the BakeSink interface, as the worker would, and checks what the message
 * list hands out.
 */
#include "app/win/host/bake_sink.h"

#include <gtest/gtest.h>

#include "app/win/host/testing/counting_poster.h"

namespace grazeling::win::host {
namespace {

TEST(HostBakeSink, ReportsBecomeWorkerMessagesInOrder) {
  auto poster = std::make_shared<CountingPoster>();
  WorkerMessageList list(poster);
  int listener = 0;
  list.set_listener(&listener);
  HostBakeSink sink(list);
  grazeling_render::BakeSink& worker_side = sink;
  worker_side.progress();
  auto plate = std::make_shared<const grazeling_render::BakedPlate>();
  worker_side.done(4, "1920x1080-golden", plate);
  worker_side.done(5, "1920x1080-golden", std::unexpected("cancelled"));
  // Three reports wake the listener once: nothing was taken in between, so the first wake-up
  // covers the later two.
  EXPECT_EQ(poster->posted().size(), 1u);
  auto messages = list.take();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<message::BakeProgress>(messages[0]));
  auto& first = std::get<message::BakeDone>(messages[1]);
  EXPECT_EQ(first.job_id, 4u);
  EXPECT_EQ(first.plate_key, "1920x1080-golden");
  ASSERT_TRUE(first.plate.has_value());
  // The same pointer comes out as went in, so the plate is shared and not copied on its way.
  EXPECT_EQ(first.plate->get(), plate.get());
  EXPECT_EQ(std::get<message::BakeDone>(messages[2]).plate.error(), "cancelled");
}

}  // namespace
}  // namespace grazeling::win::host
