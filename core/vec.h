#pragma once
// Small value types of the meadow's geometry, all 32-bit floats. Every operation is
// written out component by component in a fixed order, so that the results do not
// depend on the compiler or the platform.
#include <array>
#include <cmath>

namespace grazeling_core {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

struct Vec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
  friend bool operator==(const Vec4&, const Vec4&) = default;
};

// Column-major, as the GPU reads a mat4x4<f32>.
struct Mat4 {
  std::array<Vec4, 4> cols{};
  friend bool operator==(const Mat4&, const Mat4&) = default;
};

// A point of the meadow's ground plane: world x to the right, z towards the viewer.
struct GroundPoint {
  float x = 0.0f;
  float z = 0.0f;
  friend bool operator==(const GroundPoint&, const GroundPoint&) = default;
};

constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }

constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalize(Vec3 a) {
  const float len = length(a);
  return {a.x / len, a.y / len, a.z / len};
}

inline float distance(GroundPoint a, GroundPoint b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace grazeling_core
