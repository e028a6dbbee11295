#include "render/compositor/collie_art.h"

#include <algorithm>
#include <cmath>

namespace grazeling_render {
namespace {

constexpr float kPi = 3.14159265f;

struct P {
  float x = 0, y = 0;
};
P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
P operator*(P a, float k) { return {a.x * k, a.y * k}; }
float dot(P a, P b) { return a.x * b.x + a.y * b.y; }
float len(P a) { return std::sqrt(dot(a, a)); }
P rotate(P a, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  return {c * a.x - s * a.y, s * a.x + c * a.y};
}

struct Rgb {
  float r, g, b;
};
// Linear colours of a sable-and-white collie.
constexpr Rgb kSable{0.42f, 0.19f, 0.055f};
constexpr Rgb kSableDark{0.20f, 0.085f, 0.025f};
constexpr Rgb kWhite{0.80f, 0.77f, 0.71f};
constexpr Rgb kShadowWhite{0.55f, 0.52f, 0.48f};
constexpr Rgb kBlack{0.012f, 0.010f, 0.010f};

// One painted shape: a capsule (a to b, radius r) or, with `ellipse`, an ellipse at a with half
// axes (r, r2) turned by `angle`.
struct Shape {
  P a, b;
  float r = 1, r2 = 1, angle = 0;
  bool ellipse = false;
  Rgb colour;
};

float distance(const Shape& s, P p) {
  if (s.ellipse) {
    P q = rotate(p - s.a, -s.angle);
    P n{q.x / s.r, q.y / s.r2};
    float k = len(n);
    // First-order distance to the ellipse: the implicit value over its gradient.
    P g{n.x / s.r, n.y / s.r2};
    float gl = std::max(len(g), 1e-4f);
    return (k - 1.0f) * k / gl;
  }
  P pa = p - s.a, ba = s.b - s.a;
  float h = std::clamp(dot(pa, ba) / std::max(dot(ba, ba), 1e-6f), 0.0f, 1.0f);
  return len(pa - ba * h) - s.r;
}

Shape capsule(P a, P b, float r, Rgb c) { return Shape{a, b, r, r, 0, false, c}; }
Shape ellipse(P c, float rx, float ry, float angle, Rgb col) {
  return Shape{c, c, rx, ry, angle, true, col};
}

struct Leg {
  P hip;
  float thigh = 0;  // radians from straight down, positive forwards
  float knee = 0;   // extra bend of the lower leg, positive backwards
  bool front = true;
};

// Shapes of one leg: upper, lower, paw.
void add_leg(std::vector<Shape>& out, const Leg& leg, bool far) {
  const float upper = 23.0f, lower = 24.0f;
  P down{0, 1};
  P knee = leg.hip + rotate(down, -leg.thigh) * upper;
  float lower_angle = leg.front ? -leg.thigh + leg.knee : -leg.thigh - leg.knee;
  P paw = knee + rotate(down, lower_angle) * lower;
  Rgb coat = far ? kSableDark : kSable;
  Rgb sock = far ? kShadowWhite : kWhite;
  out.push_back(capsule(leg.hip, knee, leg.front ? 6.0f : 8.0f, coat));
  out.push_back(capsule(knee, paw, 4.2f, sock));
  out.push_back(ellipse(paw + P{3.0f, -1.0f}, 5.5f, 3.2f, 0.0f, sock));
}

struct Pose {
  P body{92, 62};
  float body_angle = 0;   // radians, positive lifts the front
  float body_rx = 42, body_ry = 18;
  P head{146, 34};
  float tail = 2.2f;      // direction of the tail from its root, radians (0 = right, y down)
  Leg legs[4];            // front near, front far, hind near, hind far
  bool haunch = false;    // seated or lying: hind legs folded under a round haunch
  float ear = 0;          // ear lift
};

// A point fixed to the body, given in the standing body's frame.
P on_body(const Pose& pose, P standing) {
  return pose.body + rotate(standing - P{92, 62}, -pose.body_angle);
}

std::vector<Shape> shapes_of(const Pose& pose) {
  std::vector<Shape> s;
  // Far side first.
  add_leg(s, pose.legs[1], true);
  if (!pose.haunch) add_leg(s, pose.legs[3], true);
  P tail_root = on_body(pose, P{52, 56});
  P tail_dir{std::cos(pose.tail), std::sin(pose.tail)};
  P tail_mid = tail_root + tail_dir * 16.0f;
  P tail_end = tail_mid + rotate(tail_dir, 0.5f) * 14.0f;
  s.push_back(capsule(tail_root, tail_mid, 6.0f, kSable));
  s.push_back(capsule(tail_mid, tail_end, 5.0f, kSable));
  s.push_back(ellipse(tail_end, 5.5f, 4.5f, pose.tail, kWhite));
  s.push_back(ellipse(pose.body, pose.body_rx, pose.body_ry, -pose.body_angle, kSable));
  // White belly and chest.
  s.push_back(ellipse(on_body(pose, P{104, 73}), 24, 7, -pose.body_angle, kWhite));
  if (pose.haunch) {
    s.push_back(ellipse(on_body(pose, P{66, 72}), 20, 17, -pose.body_angle, kSable));
    add_leg(s, pose.legs[2], false);
  } else {
    add_leg(s, pose.legs[2], false);
  }
  add_leg(s, pose.legs[0], false);
  P shoulder = on_body(pose, P{122, 56});
  P neck_top = pose.head + P{-6, 6};
  // The white ruff round the neck.
  s.push_back(capsule(shoulder + P{2, 6}, neck_top + P{2, 4}, 13.0f, kWhite));
  s.push_back(capsule(shoulder - P{4, 6}, neck_top - P{3, 2}, 8.0f, kSable));
  // Head, ears, muzzle, nose, eye.
  P h = pose.head;
  s.push_back(capsule(h + P{-6, -9}, h + P{-9, -21 - pose.ear}, 3.6f, kSableDark));
  s.push_back(capsule(h + P{-1, -9}, h + P{-2, -22 - pose.ear}, 4.0f, kSable));
  s.push_back(ellipse(h, 13, 11.5f, 0, kSable));
  s.push_back(capsule(h + P{2, 3}, h + P{23, 8}, 5.8f, kWhite));
  s.push_back(capsule(h + P{0, -1}, h + P{18, 3}, 4.5f, kSable));
  s.push_back(ellipse(h + P{25, 6}, 3.2f, 2.8f, 0, kBlack));
  s.push_back(ellipse(h + P{6, -3}, 2.1f, 2.4f, 0, kBlack));
  s.push_back(capsule(h + P{-1, 2}, h + P{1, 12}, 2.0f, kWhite));  // the blaze down the face
  return s;
}

Leg standing_leg(int i) {
  const P hips[4] = {{118, 66}, {112, 66}, {68, 68}, {62, 68}};
  return Leg{hips[i], 0, 0, i < 2};
}

Pose pose_for(std::uint32_t row, std::uint32_t column) {
  const float phase = 2.0f * kPi * static_cast<float>(column) / kCollieColumns;
  Pose p;
  for (int i = 0; i < 4; ++i) p.legs[i] = standing_leg(i);
  auto gait = [&](float amplitude, const float (&offsets)[4], float lift, float bob) {
    P drop{0, bob};
    p.body = p.body + drop;
    p.head = p.head + drop;
    for (int i = 0; i < 4; ++i) {
      float a = phase + offsets[i];
      p.legs[i].hip = p.legs[i].hip + drop;
      p.legs[i].thigh = amplitude * std::sin(a);
      p.legs[i].knee = lift * std::max(0.0f, -std::cos(a));
    }
  };
  switch (row) {
    case 0: {  // walk: four beats
      const float o[4] = {0, kPi, 1.5f * kPi, 0.5f * kPi};
      gait(0.32f, o, 0.7f, 1.2f * std::sin(2 * phase));
      p.tail = 2.35f + 0.08f * std::sin(phase);
      break;
    }
    case 1: {  // trot: diagonal pairs
      const float o[4] = {0, kPi, kPi, 0};
      gait(0.48f, o, 0.9f, -2.0f * std::abs(std::sin(phase)));
      p.tail = 2.6f + 0.06f * std::sin(2 * phase);
      p.ear = -2;
      break;
    }
    case 2: {  // run: front and hind pairs together, the back flexing
      const float o[4] = {0, 0.35f, kPi, kPi + 0.35f};
      gait(0.85f, o, 1.1f, -4.0f * std::sin(phase));
      p.body_angle = 0.07f * std::sin(phase);
      p.body_rx = 44.0f + 3.0f * std::cos(phase);
      p.tail = 2.9f;
      p.ear = -4;
      break;
    }
    case 3: {  // seated: front up, hind folded, the tail sweeping the grass
      p.body = {88, 74};
      p.body_angle = 0.55f;
      p.body_rx = 34;
      p.haunch = true;
      p.head = {134, 22 + 0.8f * std::sin(phase)};
      p.legs[0] = Leg{{114, 68}, 0.0f, 0.0f, true};
      p.legs[1] = Leg{{108, 68}, 0.0f, 0.0f, true};
      p.legs[2] = Leg{{66, 96}, -1.45f, 2.6f, false};
      p.tail = 2.95f + 0.25f * std::sin(phase);
      break;
    }
    case 4: {  // lying down: chin up, front paws forward, breathing
      p.body = {90, 100};
      p.body_ry = 15.0f + 0.8f * std::sin(phase);
      p.haunch = true;
      p.head = {142, 72 + 0.6f * std::sin(phase)};
      p.legs[0] = Leg{{116, 104}, 1.50f, 0.0f, true};
      p.legs[1] = Leg{{110, 102}, 1.45f, 0.0f, true};
      p.legs[2] = Leg{{70, 104}, 1.3f, 2.3f, false};
      p.tail = 3.05f + 0.05f * std::sin(phase);
      break;
    }
    default: {  // standing: tail wag, a small nod
      p.head = p.head + P{0, 0.8f * std::sin(phase)};
      p.tail = 2.3f + 0.22f * std::sin(2 * phase);
      break;
    }
  }
  return p;
}

std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

float srgb(float linear) {
  return linear <= 0.0031308f ? 12.92f * linear
                              : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

std::vector<std::uint8_t> draw_collie_frames() {
  std::vector<std::uint8_t> out(kCollieBytes, 0);
  for (std::uint32_t row = 0; row < kCollieRows; ++row) {
    for (std::uint32_t column = 0; column < kCollieColumns; ++column) {
      const std::vector<Shape> shapes = shapes_of(pose_for(row, column));
      for (std::uint32_t y = 0; y < kCollieFrameHeight; ++y) {
        for (std::uint32_t x = 0; x < kCollieFrameWidth; ++x) {
          P p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
          float r = 0, g = 0, b = 0, a = 0;  // premultiplied, linear
          for (const Shape& s : shapes) {
            float c = std::clamp(0.5f - distance(s, p), 0.0f, 1.0f);
            if (c <= 0.0f) continue;
            // A little light from above on every shape.
            float lit = 0.85f + 0.3f * std::clamp((s.a.y - p.y) / 20.0f + 0.5f, 0.0f, 1.0f);
            r = s.colour.r * lit * c + r * (1 - c);
            g = s.colour.g * lit * c + g * (1 - c);
            b = s.colour.b * lit * c + b * (1 - c);
            a = c + a * (1 - c);
          }
          std::size_t at = ((std::size_t{row} * kCollieFrameHeight + y) * kCollieWidth +
                            std::size_t{column} * kCollieFrameWidth + x) * 4;
          out[at + 0] = to_byte(srgb(r));
          out[at + 1] = to_byte(srgb(g));
          out[at + 2] = to_byte(srgb(b));
          out[at + 3] = to_byte(a);
        }
      }
    }
  }
  return out;
}

}  // namespace grazeling_render
