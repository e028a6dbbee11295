// Functions of the "blade_pack" and "bake" WGSL modules against their processor twins, by
// compute read-back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "render/bake_uniforms.h"
#include "render/shader_modules.h"
#include "render/test_compute.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

namespace scene = grazeling_core::scene;
using grazeling_core::Vec3;

// One invocation per input vec4, writing two vec4 results; u and r come from the "bake"
// module's own bindings 0 and 12.
std::string probe(std::string_view body) {
  // The workgroup size rounds the invocations up to a multiple of 64, so the arrayLength test
  // drops the surplus ones. The body is pasted in as statements and sees k and q = inputs[k]. It
  // may write out[2k] and out[2k + 1], or only out[k] when one result is enough.
  return std::string(R"(
@group(0) @binding(20) var<storage, read> inputs: array<vec4<f32>>;
@group(0) @binding(21) var<storage, read_write> out: array<vec4<f32>>;

@compute @workgroup_size(64)
fn probe(@builtin(global_invocation_id) id: vec3<u32>) {
  let k = id.x;
  if (k >= arrayLength(&inputs)) {
    return;
  }
  let q = inputs[k];
)") + std::string(body) + "}\n";
}

// Appends the probe to the module text, runs it over the inputs and returns the whole of out as
// floats. On failure it records a test error and returns an empty vector, so callers must assert
// the size before they index the result.
std::vector<float> run(std::string_view modules_text, std::string_view body,
                       const std::vector<float>& inputs,
                       std::vector<test_support::ComputeBuffer> uniforms = {}) {
  GpuContext* context = test_support::test_context();
  EXPECT_NE(context, nullptr);
  if (context == nullptr) return {};
  std::vector<test_support::ComputeBuffer> buffers = std::move(uniforms);
  buffers.push_back({20, gpu::BufferBindingType::ReadOnlyStorage, test_support::as_bytes_of(inputs)});
  // Eight bytes per input float: two output floats of four bytes each. Twelve input floats (three
  // vec4) give 96 bytes, which is 24 floats or six vec4.
  buffers.push_back({21, gpu::BufferBindingType::Storage, std::vector<std::byte>(inputs.size() * 8)});
  // The group count is the number of vec4 inputs divided by 64, rounded up: 8 inputs give (8 + 63)
  // / 64 = 1. The final 21 is the binding of out, the buffer to read back.
  auto bytes = test_support::run_compute(*context, std::string(modules_text) + probe(body), "probe",
                                         buffers, static_cast<std::uint32_t>(inputs.size() / 4 + 63) / 64, 21);
  EXPECT_TRUE(bytes.has_value()) << bytes.error();
  return bytes ? test_support::values_of<float>(*bytes) : std::vector<float>{};
}

std::string blade_pack_text() {
  const std::string_view modules[] = {"types", "common", "blade_pack"};
  return shader_text(modules);
}

// Processor twin of radialFromU. uu picks a share m of the total mn + mf; up to mn the radius
// follows a square root, beyond it a straight line. With rn 1.6, d0 12 and rf 150, mn is 70.72 and
// mf 1656; uu 0.3 gives m = 518.016 and a radius of 12 + 447.296 / 12, about 49.27.
float radial_from_u(float uu, float rn, float d0, float rf) {
  const float mn = 0.5f * (d0 * d0 - rn * rn);
  const float mf = d0 * (rf - d0);
  const float m = uu * (mn + mf);
  return m < mn ? std::sqrt(rn * rn + 2.0f * m) : d0 + (m - mn) / d0;
}

TEST(BakeModule, RadialPlacementRunsFromTheNearToTheFarRadiusThroughTheKnee) {
  constexpr float rn = 1.6f, d0 = 12.0f, rf = 150.0f;
  // The uu at which m equals mn, here 70.72 / 1726.72 or about 0.041. Its two float neighbours are
  // tested as well, so that both branches are reached.
  const float knee = 0.5f * (d0 * d0 - rn * rn) / (0.5f * (d0 * d0 - rn * rn) + d0 * (rf - d0));
  std::vector<float> inputs;
  for (float uu : {0.0f, 1.0f, knee, std::nextafter(knee, 0.0f), std::nextafter(knee, 1.0f), 0.01f,
                   0.3f, 0.77f}) {
    inputs.insert(inputs.end(), {uu, rn, d0, rf});
  }
  // One vec4 is written per input, so the answer to the record at inputs[i] starts at got[i]; the
  // second half of out stays unused.
  const std::vector<float> got =
      run(blade_pack_text(), "  out[k] = vec4<f32>(radialFromU(q.x, q.y, q.z, q.w));\n", inputs);
  ASSERT_EQ(got.size(), inputs.size() * 2);
  EXPECT_FLOAT_EQ(got[0], rn);
  EXPECT_FLOAT_EQ(got[4], rf);
  // Both sides of the knee land on d0.
  EXPECT_NEAR(got[8], d0, 1e-4f);
  EXPECT_NEAR(got[12], d0, 1e-4f);
  EXPECT_NEAR(got[16], d0, 1e-4f);
  for (std::size_t i = 0; i < inputs.size(); i += 4) {
    EXPECT_NEAR(got[i], radial_from_u(inputs[i], rn, d0, rf), 1e-4f) << "uu " << inputs[i];
  }
}

TEST(BakeModule, ABladeTapersToNothingAtItsTip) {
  // root x, z; lean x, z, as (root, side, lean) with H 0.4 and W 0.05.
  std::vector<float> inputs = {0.5f, -3.0f, 0.1f, 0.05f, -2.0f, -9.0f, -0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  // tip and other differ only in the last argument, 1.0 against -1.0, which picks the edge of the
  // blade. base has 0.0 instead of 1.0 before it and so lies at the root.
  const std::vector<float> got = run(blade_pack_text(), R"(
  let root = vec3<f32>(q.x, 0.25, q.y);
  let side = normalize(vec2<f32>(1.0, 0.3));
  let tip = bladePoint(root, side, q.zw, 0.4, 0.05, 1.0, 1.0);
  let other = bladePoint(root, side, q.zw, 0.4, 0.05, 1.0, -1.0);
  let base = bladePoint(root, side, q.zw, 0.4, 0.05, 0.0, 1.0);
  out[2u * k] = vec4<f32>(tip.pw - other.pw, length(base.pw - root));
  out[2u * k + 1u] = vec4<f32>(tip.pw, length(tip.nrm));
)",
                                     inputs);
  ASSERT_EQ(got.size(), inputs.size() * 2);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // Eight floats per blade: g[0] to g[3] are its first result, g[4] to g[7] its second.
    const float* g = &got[k * 8];
    // Compared without a tolerance, because the two edges have to meet in the same point.
    EXPECT_EQ(g[0], 0.0f);
    EXPECT_EQ(g[1], 0.0f);
    EXPECT_EQ(g[2], 0.0f);
    EXPECT_NEAR(g[3], 0.025f, 1e-6f);  // half the width at the root
    // The tip sits on the centre line: root + (lean, H (1 - 0.28 |lean| / H)).
    const float lx = inputs[k * 4 + 2], lz = inputs[k * 4 + 3];
    // The lean (0.1, 0.05) has length 0.1118, so lf is 0.2795 and the tip lies at 0.25 + 0.4 *
    // 0.9217 = 0.6187. The blade without lean reaches the full 0.65.
    const float lf = std::hypot(lx, lz) / 0.4f;
    EXPECT_NEAR(g[4], inputs[k * 4] + lx, 1e-6f);
    EXPECT_NEAR(g[5], 0.25f + 0.4f * (1.0f - 0.28f * lf), 1e-6f);
    EXPECT_NEAR(g[6], inputs[k * 4 + 1] + lz, 1e-6f);
    EXPECT_NEAR(g[7], 1.0f, 1e-6f);
  }
}

// The matrix is stored by columns: the result is the sum of the columns, each scaled by one
// component of v.
Vec4 mul(const Mat4& m, Vec4 v) {
  Vec4 out;
  const float in[4] = {v.x, v.y, v.z, v.w};
  for (int j = 0; j < 4; ++j) {
    out.x += m.cols[j].x * in[j];
    out.y += m.cols[j].y * in[j];
    out.z += m.cols[j].z * in[j];
    out.w += m.cols[j].w * in[j];
  }
  return out;
}

std::vector<std::byte> bytes_of(const BakeUniforms& u) {
  return test_support::as_bytes_of(std::vector<BakeUniforms>{u});
}

TEST(BakeModule, TheLensProjectionIsTheCameraWithoutLensOrJitterAndKeepsTheFocusPlane) {
  const PlateSpec plate_spec{64, 36, 64, 7};
  const scene::ScenePreset preset = scene::scene_preset("golden");
  const scene::SceneLook look = scene::scene_look(plate_aspect(plate_spec), preset);
  // Both records share the plate, preset and look, so differences between the two runs come from
  // the last two arguments alone.
  const BakeUniforms still = bake_uniforms(plate_spec, preset, look, false, 0);
  const BakeUniforms lensed = bake_uniforms(plate_spec, preset, look, true, 5);
  std::vector<float> inputs;
  // Dividing by the horizontal length makes d a distance along the ground; the camera must
  // therefore not look straight up or down.
  const float fl = std::hypot(look.forward.x, look.forward.z);
  for (float d : {2.0f, 7.5f, 30.0f, 400.0f}) {
    for (float side : {-3.0f, 0.0f, 4.0f}) {
      inputs.insert(inputs.end(), {look.eye.x + look.forward.x / fl * d + side, 0.3f * side,
                                   look.eye.z + look.forward.z / fl * d, 0.0f});
    }
  }
  // The point on the focus plane straight ahead.
  const Vec3 focus = look.eye + look.forward * look.focus_distance;
  // Must stay the last input: the checks at the end find it at n - 1.
  inputs.insert(inputs.end(), {focus.x, focus.y, focus.z, 0.0f});
  const std::string body = "  out[2u * k] = projectLens(q.xyz);\n";
  const std::vector<float> flat = run(shader_text(kBakeModules), body, inputs,
                                      {{0, gpu::BufferBindingType::Uniform, bytes_of(still)}});
  const std::vector<float> shifted = run(shader_text(kBakeModules), body, inputs,
                                         {{0, gpu::BufferBindingType::Uniform, bytes_of(lensed)}});
  ASSERT_EQ(flat.size(), inputs.size() * 2);
  ASSERT_EQ(shifted.size(), inputs.size() * 2);
  const std::size_t n = inputs.size() / 4;
  for (std::size_t k = 0; k < n; ++k) {
    SCOPED_TRACE(k);
    const Vec4 p{inputs[4 * k], inputs[4 * k + 1], inputs[4 * k + 2], 1.0f};
    // View first, then projection; the reverse order would give another point.
    const Vec4 clip = mul(look.proj, mul(look.view, p));
    const float* g = &flat[8 * k];
    // Rounding errors grow with the size of the terms, so the tolerance does too: 1e-5 near w = 0,
    // about 0.004 at w = 400.
    const float tolerance = 1e-5f * (1.0f + std::fabs(clip.w));
    EXPECT_NEAR(g[0], clip.x, tolerance);
    EXPECT_NEAR(g[1], clip.y, tolerance);
    EXPECT_NEAR(g[2], clip.z, tolerance);
    EXPECT_NEAR(g[3], clip.w, tolerance);
  }
  // With a lens sample and jitter, only the jitter moves the point on the focus plane.
  const float* f = &shifted[8 * (n - 1)];
  const float* g = &flat[8 * (n - 1)];
  // The jitter is scaled by w because the later division by w takes it out again, leaving the same
  // screen shift at every depth.
  EXPECT_NEAR(f[0], g[0] + lensed.jitter.x * g[3], 1e-4f);
  EXPECT_NEAR(f[1], g[1] + lensed.jitter.y * g[3], 1e-4f);
  // Index 0 is the first input, at distance 2 and side -3.
  EXPECT_GT(std::fabs(shifted[0] - flat[0]) + std::fabs(shifted[1] - flat[1]), 1e-3f)
      << "a point nearer than the focus should shift";
}

TEST(BakeModule, TheResolveFillRadiusFollowsTheLensBlurAndIsZeroInFocus) {
  const PlateSpec plate_spec{1920, 1080, 64, 7};
  const scene::ScenePreset preset = scene::scene_preset("golden");
  const scene::SceneLook look = scene::scene_look(plate_aspect(plate_spec), preset);
  const ResolveUniforms r = resolve_uniforms(plate_spec, preset, look);
  // The buffer may be larger than the struct; the bytes after the copy stay zero.
  std::vector<std::byte> record(kResolveUniformsBufferBytes);
  std::memcpy(record.data(), &r, sizeof r);
  // Processor twin of fillRadius. The position arrives multiplied by the mask and is divided by it
  // again; the 0.001 floor keeps a zero mask from dividing by zero. With mask 0, inv is 0 as well,
  // as for a point infinitely far away.
  auto fill = [&](float wx, float wz, float mask) {
    const float px = wx / std::max(mask, 0.001f), pz = wz / std::max(mask, 0.001f);
    const float depth = std::max((px - r.cam.x) * r.cam.z + (pz - r.cam.y) * r.cam.w, 0.3f);
    const float inv = mask / depth;
    float radius = r.dof.x * std::fabs(r.dof.y - inv) * r.dof.z;
    // A smaller inverse depth means farther than the focus; only that side is scaled by
    // farApertureScale.
    if (inv < r.dof.y) radius *= r.farApertureScale;
    return radius;
  };
  const float focus = look.focus_distance;
  const float fx = r.cam.x + r.cam.z * focus, fz = r.cam.y + r.cam.w * focus;
  // Each record holds x and z times the mask, an unused zero, and the mask. The third lies 300
  // along the view at mask 0.5, hence the factor 0.5 on its position.
  std::vector<float> inputs = {
      fx, fz, 0.0f, 1.0f,                                            // in focus
      r.cam.x + r.cam.z * 2.0f, r.cam.y + r.cam.w * 2.0f, 0.0f, 1.0f,  // near
      0.5f * (r.cam.x + r.cam.z * 300.0f), 0.5f * (r.cam.y + r.cam.w * 300.0f), 0.0f, 0.5f,
      0.0f, 0.0f, 0.0f, 0.0f,                                        // sky
  };
  const std::vector<float> got = run(shader_text(kBakeModules), "  out[2u * k] = vec4<f32>(fillRadius(q));\n",
                                     inputs, {{12, gpu::BufferBindingType::Uniform, record}});
  ASSERT_EQ(got.size(), inputs.size() * 2);
  EXPECT_NEAR(got[0], 0.0f, 1e-3f);
  EXPECT_LE(got[0], 0.6f) << "a pixel in focus is never gathered";
  for (std::size_t k = 0; k < 4; ++k) {
    const float expected = fill(inputs[4 * k], inputs[4 * k + 1], inputs[4 * k + 3]);
    // The tolerance grows with the expected radius, as large blurs carry larger rounding errors.
    EXPECT_NEAR(got[8 * k], expected, 1e-4f * (1.0f + expected)) << k;
  }
  EXPECT_GT(got[8], 0.6f) << "the near point should be gathered";
}

}  // namespace
}  // namespace grazeling_render
