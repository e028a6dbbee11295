/*
 * Decides each frame which clouds are shown from the two picture sheets and lists the blits that
 * do it. schedule_pictures limits the work to a prefix of the clouds, then either skips planning
 * because keys and time still fit, or lets plan update the calm map and redraw sheets. Blits are
 * built after both paths, because fade and drift change even when the sheets don't. The state that
 * links one frame to the next sits in CloudPictures, so the same object must be passed in each
 * time.
 */
#include "render/compositor/picture_schedule.h"

#include <algorithm>
#include <span>

namespace grazeling_render {
namespace {

namespace st = grazeling_core::shader_types;

bool has_texture(const PictureSheet& sheet) { return static_cast<bool>(sheet.texture); }

void plan(CloudPictures& pictures, std::span<const st::CloudKey> keys,
          std::span<const st::CloudKey> all_keys, float t, const SheetDrawer& draw) {
  pictures.stored_keys.clear();
  pictures.calm.clear();
  pictures.present.clear();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const st::CloudKey& key = keys[i];
    pictures.present.insert(key.cloud);
    auto found = pictures.calm_map.find(key.cloud);
    bool calm = false;
    if (found == pictures.calm_map.end()) {
      // A cloud seen for the first time has been calm for as long as anyone knows.
      pictures.calm_map.emplace(key.cloud, CalmEntry{key.key, t - 1.0f});
      // Its start lies 1 s back, beyond the 0.2 s of kCalmAfterS, so it stays calm in later frames
      // too while its key holds.
      calm = true;
    } else if (t >= found->second.since && found->second.key == key.key) {
      calm = t - found->second.since >= kCalmAfterS;
    } else {
      // A changed key restarts the wait, and so does a time before since: an entry from 9.0 seen
      // at t = 5.0 restarts at 5.0.
      found->second = CalmEntry{key.key, t};
    }
    if (calm) pictures.calm.push_back(i);
  }
  std::erase_if(pictures.calm_map,
                [&](const auto& entry) { return !pictures.present.contains(entry.first); });

  // Without placements make_blits finds no cloud to replace, so every cloud is left out of the
  // blits.
  if (pictures.calm.empty()) {
    for (PictureSheet& sheet : pictures.sheets) sheet.placements.clear();
    return;
  }
  const std::uint32_t c = pictures.current;
  const std::uint32_t o = 1 - c;
  const float tc = pictures.sheets[c].time;
  const float to = pictures.sheets[o].time;
  if (sheet_matches(pictures, c, all_keys) && sheet_matches(pictures, o, all_keys) && t >= tc) {
    if (t < to) {
      // Both sheets still hold this moment.
    } else if (t - to < kPictureIntervalS) {
      // With sheets at 10.0 and 10.25, t = 10.3 makes the second current and redraws the first for
      // 10.5, so the pair brackets t again.
      pictures.current = o;
      draw(pictures, c, to + kPictureIntervalS);
    } else {
      draw(pictures, c, t);
      draw(pictures, o, t + kPictureIntervalS);
    }
  } else {
    draw(pictures, c, t);
    draw(pictures, o, t + kPictureIntervalS);
  }
  // One unsettled cloud leaves stored_keys empty, so planning runs every frame until all are calm.
  if (pictures.calm.size() == keys.size()) {
    pictures.stored_keys.assign(keys.begin(), keys.end());
  }
}

void make_blits(const CloudPictures& pictures, std::vector<CloudBlit>& blits,
                std::vector<PictureRun>& runs, const st::FrameData& frame,
                std::span<const st::CloudKey> keys, float t) {
  const PictureSheet& s0 = pictures.sheets[0];
  const PictureSheet& s1 = pictures.sheets[1];
  if (!has_texture(s0) || !has_texture(s1)) return;
  const PictureSheet& cur = pictures.sheets[pictures.current];
  const PictureSheet& other = pictures.sheets[1 - pictures.current];
  float fade = std::clamp((t - cur.time) / std::max(other.time - cur.time, 0.0001f), 0.0f, 1.0f);
  // fade counts from sheet 0 to sheet 1, so it is reversed when sheet 1 is current: 0.2 becomes
  // 0.8.
  if (pictures.current == 1) fade = 1.0f - fade;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto p0 = s0.placements.find(keys[i].cloud);
    auto p1 = s1.placements.find(keys[i].cloud);
    if (p0 == s0.placements.end() || p1 == s1.placements.end()) continue;
    // If only clouds 0 and 2 have pictures, the runs are {0, 0, 1} and {2, 1, 1}: blits stay
    // contiguous, a gap in the clouds starts a new run.
    if (!runs.empty() && runs.back().first_cloud + runs.back().count == i) {
      runs.back().count += 1;
    } else {
      runs.push_back(PictureRun{i, blits.size(), 1});
    }
    const st::CloudInstance& cloud = frame.clouds[i];
    // Where the picture lies now: its slot moved by how far the cloud drifted since.
    auto shift = [&](const PicturePlacement& p) {
      return grazeling_core::Vec2{p.position.x - p.offset.x + (cloud.origin.x - p.origin.x),
                                  p.position.y - p.offset.y + (cloud.origin.y - p.origin.y)};
    };
    const grazeling_core::Vec2 a = shift(p0->second);
    const grazeling_core::Vec2 b = shift(p1->second);
    blits.push_back(CloudBlit{cloud.rect,
                              {a.x, a.y, b.x, b.y},
                              {fade, cloud.look.y, s0.texel_scale, s1.texel_scale}});
  }
}

}  // namespace

void schedule_pictures(CloudPictures& pictures, std::vector<CloudBlit>& blits,
                       std::vector<PictureRun>& runs, const st::FrameData& frame,
                       std::size_t behind, const SheetDrawer& draw) {
  pictures.draws.clear();
  blits.clear();
  runs.clear();
  const std::size_t n =
      std::min({frame.cloud_keys.size(), behind, frame.clouds.size(), std::size_t{kMaxBlits}});
  const float t = frame.uniforms.time.x;
  if (n == 0) {
    if (has_texture(pictures.sheets[pictures.current]) || !pictures.calm_map.empty()) {
      // The count must outlive the reset, so it is saved before everything else returns to its
      // defaults.
      const std::uint64_t generation = pictures.generation + 1;
      pictures = CloudPictures{};
      pictures.generation = generation;
    }
    return;
  }
  const std::span<const st::CloudKey> keys(frame.cloud_keys.data(), n);
  const PictureSheet& cur = pictures.sheets[pictures.current];
  const PictureSheet& other = pictures.sheets[1 - pictures.current];
  const bool quick = std::ranges::equal(pictures.stored_keys, keys) && t >= cur.time &&
                     t < other.time;
  if (!quick) plan(pictures, keys, frame.cloud_keys, t, draw);
  make_blits(pictures, blits, runs, frame, keys, t);
}

}  // namespace grazeling_render
