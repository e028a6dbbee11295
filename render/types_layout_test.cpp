// The WGSL "types" module against the C++ records: every field, found by name in WGSL, must read
// the bytes that the C++ field of the same name occupies.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "core/shader_types.h"
#include "render/baked_plate.h"
#include "render/compositor/frame_records.h"
#include "render/shader_modules.h"
#include "render/shader_records.h"
#include "render/test_compute.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

namespace st = grazeling_core::shader_types;

// The field shapes the tables can hold. The kind sets the byte size in bytes_of and the WGSL
// written by probe_wgsl, so a new kind needs a case in both: bytes_of would otherwise answer 4 and
// probe_wgsl would write nothing for it.
enum class Kind { Vec4, Mat4, F32, U32 };

std::size_t bytes_of(Kind kind) {
  switch (kind) {
    case Kind::Vec4: return 16;
    case Kind::Mat4: return 64;
    default: return 4;
  }
}

// One row of a record's table. The name is used as the WGSL access path after "rec.", so it may
// contain dots to reach into a nested structure.
struct Field {
  const char* name;
  std::size_t offset;  // in the C++ record
  Kind kind;
  std::uint32_t count;  // more than 1 for an array
};

// One structure as both sides see it. The two sizes are apart because WGSL rounds a structure's
// size up to its alignment: ResolveUniforms has 68 bytes of fields in C++ but takes 80 in WGSL, as
// its vec4 members align it to 16.
struct Record {
  const char* wgsl_type;
  std::size_t cpp_size;
  std::size_t gpu_size;  // the WGSL structure's size (a uniform buffer must hold it)
  bool uniform;          // read as a uniform; otherwise as element 1 of a storage array
  std::vector<Field> fields;
  const char* module = "types";  // where the structure is declared
};

// The declaration of structure `name` in `module`, which then follows "types" in the probe.
std::string wgsl_struct(std::string_view module, std::string_view name) {
  // The search goes by layout: one space before the opening brace, and the closing brace alone on
  // its line. The + 3 takes in that closing "\n}\n". When either end is not found the result is
  // empty, and the probe then fails to compile for want of the type.
  std::string_view text = shader_source(module);
  std::size_t start = text.find(fmt::format("struct {} {{", name));
  std::size_t end = text.find("\n}\n", start);
  if (start == std::string_view::npos || end == std::string_view::npos) return {};
  return std::string(text.substr(start, end + 3 - start));
}

// Takes the name and the offset from the same token, so a row cannot pair one field's name with
// another's offset.
#define FIELD(T, name, kind, count) Field{#name, offsetof(T, name), Kind::kind, count}

// Rows must follow the C++ declaration order without gaps, because the coverage test adds up their
// sizes as it goes. The nested rows of DrawData are written without the macro: their names are
// paths such as "live.breeze", and their offsets add the inner offset to that of the outer field.
std::vector<Record> records() {
  using FU = st::FrameUniforms;
  using BU = BakeUniforms;
  return {
      {"FrameUniforms", sizeof(FU), sizeof(FU), true,
       {FIELD(FU, viewport, Vec4, 1), FIELD(FU, time, Vec4, 1), FIELD(FU, gust, Vec4, 1),
        FIELD(FU, wind, Vec4, 1), FIELD(FU, cursor, Vec4, 1), FIELD(FU, shadowTint, Vec4, 1),
        FIELD(FU, sunScreen, Vec4, 1), FIELD(FU, lightWarm, Vec4, 1), FIELD(FU, lightCool, Vec4, 1),
        FIELD(FU, bounce, Vec4, 1), FIELD(FU, cloudShadow, Vec4, st::ORLUM_MAX_CLOUD_SHADOWS),
        FIELD(FU, counts, Vec4, 1), FIELD(FU, live, Vec4, 1), FIELD(FU, liveLook, Vec4, 1),
        FIELD(FU, flutter, Vec4, 1), FIELD(FU, sway, Vec4, 1), FIELD(FU, breeze, Vec4, 1),
        FIELD(FU, glowLight, Vec4, 1), FIELD(FU, glowSpot, Vec4, st::ORLUM_MAX_GLOW_SPOTS),
        FIELD(FU, pressCount, Vec4, 1), FIELD(FU, press, Vec4, st::ORLUM_MAX_PRESSES),
        FIELD(FU, pressLook, Vec4, st::ORLUM_MAX_PRESSES),
        FIELD(FU, pressLean, Vec4, st::ORLUM_MAX_PRESSES)}},
      {"BakeUniforms", sizeof(BU), sizeof(BU), true,
       {FIELD(BU, view, Mat4, 1), FIELD(BU, proj, Mat4, 1), FIELD(BU, camPos, Vec4, 1),
        FIELD(BU, camFwd, Vec4, 1), FIELD(BU, camRight, Vec4, 1), FIELD(BU, camUp, Vec4, 1),
        FIELD(BU, sunDir, Vec4, 1), FIELD(BU, sunColor, Vec4, 1), FIELD(BU, skyZenith, Vec4, 1),
        FIELD(BU, skyHorizon, Vec4, 1), FIELD(BU, groundBounce, Vec4, 1), FIELD(BU, fog, Vec4, 1),
        FIELD(BU, fogWarm, Vec4, 1), FIELD(BU, grassRoot, Vec4, 1), FIELD(BU, grassTip, Vec4, 1),
        FIELD(BU, grassDry, Vec4, 1), FIELD(BU, hillGrass, Vec4, 1), FIELD(BU, hillDry, Vec4, 1),
        FIELD(BU, lens, Vec4, 1), FIELD(BU, jitter, Vec4, 1), FIELD(BU, frustum, Vec4, 1),
        FIELD(BU, dist, Vec4, 1), FIELD(BU, blade, Vec4, 1), FIELD(BU, grid, Vec4, 1),
        FIELD(BU, misc, Vec4, 1), FIELD(BU, ground, Vec4, 1), FIELD(BU, hillMap, Vec4, 1),
        FIELD(BU, shadowMat, Mat4, 3), FIELD(BU, shadowSplit, Vec4, 1),
        FIELD(BU, shadowBias, Vec4, 1), FIELD(BU, live, Vec4, 1), FIELD(BU, liveStyle, Vec4, 1),
        FIELD(BU, night, Vec4, 1), FIELD(BU, moonDir, Vec4, 1), FIELD(BU, winter, Vec4, 1),
        FIELD(BU, tree, Vec4, 1), FIELD(BU, treeShape, Vec4, 1), FIELD(BU, lampColor, Vec4, 1),
        FIELD(BU, treeRect, Vec4, 1), FIELD(BU, lamps, Vec4, ORLUM_MAX_LAMPS)}},
      {"ResolveUniforms", sizeof(ResolveUniforms), kResolveUniformsBufferBytes, true,
       {FIELD(ResolveUniforms, params, Vec4, 1), FIELD(ResolveUniforms, size, Vec4, 1),
        FIELD(ResolveUniforms, cam, Vec4, 1), FIELD(ResolveUniforms, dof, Vec4, 1),
        FIELD(ResolveUniforms, farApertureScale, F32, 1)}},
      {"ShadowPass", sizeof(ShadowPass), 16, true, {FIELD(ShadowPass, info, Vec4, 1)}},
      {"LiveRange", sizeof(LiveRange), 32, true,
       {FIELD(LiveRange, info, Vec4, 1), FIELD(LiveRange, grade, Vec4, 1)}},
      {"LiveDraw", sizeof(LiveDraw), 96, true,
       {FIELD(LiveDraw, viewProj, Mat4, 1), FIELD(LiveDraw, breeze, Vec4, 1),
        FIELD(LiveDraw, shape, Vec4, 1)}},
      {"LiveBlade", sizeof(LiveBlade), 40, false,
       {FIELD(LiveBlade, rootX, F32, 1), FIELD(LiveBlade, rootY, F32, 1),
        FIELD(LiveBlade, rootZ, F32, 1), FIELD(LiveBlade, size, U32, 1),
        FIELD(LiveBlade, lean, U32, 1), FIELD(LiveBlade, turn, U32, 1),
        FIELD(LiveBlade, colour0, U32, 1), FIELD(LiveBlade, colour1, U32, 1),
        FIELD(LiveBlade, colour2, U32, 1), FIELD(LiveBlade, radius, F32, 1)}},
      {"Puff", sizeof(st::Puff), 16, false, {FIELD(st::Puff, a, Vec4, 1)}},
      {"CloudInstance", sizeof(st::CloudInstance), 80, false,
       {FIELD(st::CloudInstance, rect, Vec4, 1), FIELD(st::CloudInstance, shape, Vec4, 1),
        FIELD(st::CloudInstance, look, Vec4, 1), FIELD(st::CloudInstance, anim, Vec4, 1),
        FIELD(st::CloudInstance, origin, Vec4, 1)}},
      {"SheepInstance", sizeof(st::SheepInstance), 144, false,
       {FIELD(st::SheepInstance, place, Vec4, 1), FIELD(st::SheepInstance, pose, Vec4, 1),
        FIELD(st::SheepInstance, state, Vec4, 1), FIELD(st::SheepInstance, extra, Vec4, 1),
        FIELD(st::SheepInstance, tint, Vec4, 1), FIELD(st::SheepInstance, depth, Vec4, 1),
        FIELD(st::SheepInstance, snow, Vec4, 1), FIELD(st::SheepInstance, nuzzle, Vec4, 1),
        FIELD(st::SheepInstance, ground, Vec4, 1)}},
      {"SpriteInstance", sizeof(st::SpriteInstance), 64, false,
       {FIELD(st::SpriteInstance, pos, Vec4, 1), FIELD(st::SpriteInstance, color, Vec4, 1),
        FIELD(st::SpriteInstance, shape, Vec4, 1), FIELD(st::SpriteInstance, extra, Vec4, 1)}},
      {"GlowInstance", sizeof(st::GlowInstance), 64, false,
       {FIELD(st::GlowInstance, pos, Vec4, 1), FIELD(st::GlowInstance, color, Vec4, 1),
        FIELD(st::GlowInstance, tail, Vec4, 1), FIELD(st::GlowInstance, shape, Vec4, 1)}},
      {"DrawData", sizeof(DrawData), 128, true,
       {Field{"live.viewProj", offsetof(DrawData, live), Kind::Mat4, 1},
        Field{"live.breeze", offsetof(DrawData, live) + offsetof(LiveDraw, breeze), Kind::Vec4, 1},
        Field{"live.shape", offsetof(DrawData, live) + offsetof(LiveDraw, shape), Kind::Vec4, 1},
        FIELD(DrawData, map, Vec4, 1), FIELD(DrawData, clock, Vec4, 1)},
       "composite"},
      {"CloudBlit", sizeof(CloudBlit), 48, false,
       {FIELD(CloudBlit, rect, Vec4, 1), FIELD(CloudBlit, shift, Vec4, 1),
        FIELD(CloudBlit, fade, Vec4, 1)},
       "composite"},
  };
}

// A shader that writes every field of one record, by name, into a flat array of words.
std::string probe_wgsl(const Record& r) {
  std::string s = shader_text(std::array<std::string_view, 1>{"types"});
  // Takes just the one declaration, so the structure may refer to what "types" declares but to
  // nothing else in its own module.
  if (std::string_view(r.module) != "types") s += wgsl_struct(r.module, r.wgsl_type);
  if (r.uniform) {
    s += fmt::format("@group(0) @binding(0) var<uniform> rec: {};\n", r.wgsl_type);
  } else {
    s += fmt::format("@group(0) @binding(0) var<storage, read> recs: array<{}>;\n", r.wgsl_type);
  }
  // The output is plain u32 words and put4 uses bitcast, so the bits arrive unchanged and can be
  // compared exactly.
  s += "@group(0) @binding(1) var<storage, read_write> out: array<u32>;\n"
       "fn put4(k: u32, v: vec4<f32>) {\n"
       "  let b = bitcast<vec4<u32>>(v);\n"
       "  out[k] = b.x; out[k + 1u] = b.y; out[k + 2u] = b.z; out[k + 3u] = b.w;\n"
       "}\n"
       "@compute @workgroup_size(1)\nfn probe() {\n";
  // Gives the storage case the same name `rec` as the uniform, so the field accesses below serve
  // both. Reading element 1 also tests the array stride, which element 0 would not show.
  if (!r.uniform) s += "  let rec = recs[1];\n";
  // The next free word of `out`. It grows by 4 for a Vec4, 16 for a Mat4 and 1 for a scalar, so
  // LiveDraw ends at 16 + 4 + 4 = 24 words, its 96 bytes.
  std::uint32_t k = 0;
  for (const Field& f : r.fields) {
    // A count of 1 means a plain field, written without an index; larger counts are read element
    // by element.
    for (std::uint32_t e = 0; e < f.count; ++e) {
      std::string access =
          f.count > 1 ? fmt::format("rec.{}[{}]", f.name, e) : fmt::format("rec.{}", f.name);
      switch (f.kind) {
        case Kind::Vec4:
          s += fmt::format("  put4({}u, {});\n", k, access);
          k += 4;
          break;
        case Kind::Mat4:
          // Indexing a WGSL matrix gives a column, so the columns come out in the order in which a
          // column-major Mat4 stores them.
          for (int c = 0; c < 4; ++c) {
            s += fmt::format("  put4({}u, {}[{}]);\n", k, access, c);
            k += 4;
          }
          break;
        case Kind::F32:
          // A bitcast and not a conversion: u32(3.0) would give 3 in place of the float's bits
          // 0x40400000.
          s += fmt::format("  out[{}u] = bitcast<u32>({});\n", k++, access);
          break;
        case Kind::U32:
          s += fmt::format("  out[{}u] = {};\n", k++, access);
          break;
      }
    }
  }
  s += "}\n";
  return s;
}

// Guards the tables themselves. The GPU test compares only listed fields, so one added to a C++
// record but not to its table would go unchecked there. Here it shows as a gap before the next
// field or as a total short of sizeof. For ResolveUniforms, four Vec4 reach 64, where
// farApertureScale must start, and its 4 bytes make 68.
TEST(TypesModule, EveryTableListsEveryByteOfItsCppRecord) {
  for (const Record& r : records()) {
    std::size_t covered = 0;
    for (const Field& f : r.fields) {
      EXPECT_EQ(f.offset, covered) << r.wgsl_type << "." << f.name;
      covered += bytes_of(f.kind) * f.count;
    }
    EXPECT_EQ(covered, r.cpp_size) << r.wgsl_type;
  }
}

// Fills the input with numbered words, lets the shader fetch each field by its WGSL name, and
// compares the result with the words at the C++ offset of that field. A field that is moved or
// swapped on one side returns the wrong numbers.
TEST(TypesModule, WgslFieldsReadTheBytesOfTheCppFieldsOfTheSameName) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  for (const Record& r : records()) {
    SCOPED_TRACE(r.wgsl_type);
    // Distinct normal floats in every word of the input (two records for a storage array).
    std::size_t input_bytes = r.uniform ? r.gpu_size : 2 * r.gpu_size;
    std::vector<std::uint32_t> words(input_bytes / 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Starting at 1 keeps 0 out of the input, so an output word left at its initial 0 cannot
      // match. Subnormals are avoided because a shader may flush them to zero. Whole numbers this
      // small are exact in a float and so stay distinct.
      words[i] = std::bit_cast<std::uint32_t>(static_cast<float>(i + 1));
    }
    // For LiveBlade the base is 40, and its field `size` at offset 12 starts at word (40 + 12) / 4
    // = 13, which holds 14.0. With a WGSL stride of 48 the shader would read word 15 there.
    std::size_t base = r.uniform ? 0 : r.gpu_size;  // storage: element 1, after one stride
    std::vector<std::uint32_t> expected;
    for (const Field& f : r.fields) {
      std::size_t first = (base + f.offset) / 4;
      // Counts all elements of an array: three Mat4 make 64 * 3 / 4 = 48 words.
      std::size_t n = bytes_of(f.kind) * f.count / 4;
      // Appended in table order, the order in which probe_wgsl hands out its output words.
      expected.insert(expected.end(), words.begin() + first, words.begin() + first + n);
    }
    // Binding 0 is the input and binding 1 the zeroed output. The last two arguments are one
    // workgroup and the binding to read back.
    auto bytes = test_support::run_compute(
        *context, probe_wgsl(r), "probe",
        {{0, r.uniform ? gpu::BufferBindingType::Uniform : gpu::BufferBindingType::ReadOnlyStorage,
          test_support::as_bytes_of(words)},
         {1, gpu::BufferBindingType::Storage, std::vector<std::byte>(expected.size() * 4)}},
        1, 1);
    // An ASSERT, since the bytes are dereferenced next; a record whose probe does not run
    // therefore ends the whole loop.
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    std::vector<std::uint32_t> got = test_support::values_of<std::uint32_t>(*bytes);
    // Drops any words past the expected ones, as vector equality also compares lengths. A result
    // that is too short is filled with 0, which no expected word equals.
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
  }
}

// These limits are array lengths in the records, and a different length in WGSL would shift the
// fields that follow the array.
TEST(TypesModule, LimitsMatchTheCppOnes) {
  std::string_view types = shader_source("types");
  // The braced list needs a single element type, so the constants must all have the same integer
  // type.
  for (auto [name, value] : {std::pair{"ORLUM_MAX_CLOUD_SHADOWS", st::ORLUM_MAX_CLOUD_SHADOWS},
                             std::pair{"ORLUM_MAX_GLOW_SPOTS", st::ORLUM_MAX_GLOW_SPOTS},
                             std::pair{"ORLUM_MAX_LAMPS", st::ORLUM_MAX_LAMPS},
                             std::pair{"ORLUM_MAX_PRESSES", st::ORLUM_MAX_PRESSES}}) {
    // Compares text, not values: the WGSL declaration must keep this spacing, the u32 type and the
    // u suffix, or the test fails even when the number is right.
    EXPECT_NE(types.find(fmt::format("const {}: u32 = {}u;", name, value)), std::string_view::npos)
        << name;
  }
}

}  // namespace
}  // namespace grazeling_render
