/*
 * Exercises the plate cache from its pure helpers up to full round trips through the GPU.
 * Environment lookups are replaced by a map and files go to temporary folders, so the user's own
 * cache is not touched. The GPU tests share a fixture that makes a plate with known contents and
 * stores it, waiting for the writer; they then tamper with the files and check whether a load hits
 * or misses. Pruning is tested directly on small dummy files with chosen times.
 */
#include "render/plate_cache.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <span>
#include <map>

#include "core/log_capture.h"
#include "core/testing/file_text.h"
#include "core/testing/temp_folder.h"
#include "render/bake_test_gpu.h"
#include "render/baker.h"
#include "render/plate_textures.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

namespace fs = std::filesystem;
namespace scene = grazeling_core::scene;
using grazeling_core::testing::read_text;
using grazeling_core::testing::TempFolder;
using grazeling_core::testing::write_text;

grazeling_core::lang::EnvironmentPathReader reader(std::map<std::string, fs::path> values,
                                                   std::vector<std::string>* asked = nullptr) {
  return [values = std::move(values), asked](std::string_view name) -> std::optional<fs::path> {
    if (asked) asked->emplace_back(name);
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

std::vector<std::byte> bytes_of(std::string_view text) {
  std::vector<std::byte> out(text.size());
  std::memcpy(out.data(), text.data(), text.size());
  return out;
}

// Uses zlib's one-call uncompress instead of inflate_plate_file, so the file format is checked
// independently of the cache's own reader. The output may be at most 1 MiB.
std::string inflate_text(const std::string& packed) {
  std::vector<Bytef> out(1 << 20);
  uLongf size = out.size();
  EXPECT_EQ(uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()), Z_OK);
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

TEST(PlatesDir, UsesTheVariableOrTheLocalAppDataFolder) {
  TempFolder temp;
  std::vector<std::string> asked;
  // The non-ASCII letter checks that the path survives unchanged.
  const fs::path own = temp.path() / "my plätes";
  // Both variables are set, so only precedence can explain the result, and the list of names shows
  // that the lookup stopped at the first.
  EXPECT_EQ(plates_dir(reader({{"GRAZELING_PLATES", own}, {"LOCALAPPDATA", temp.path()}}, &asked)), own);
  EXPECT_TRUE(fs::is_directory(own));
  EXPECT_EQ(asked, std::vector<std::string>{"GRAZELING_PLATES"}) << "LOCALAPPDATA is not consulted";
  EXPECT_EQ(plates_dir(reader({{"LOCALAPPDATA", temp.path()}})), temp.path() / "Grazeling" / "plates");
  EXPECT_TRUE(fs::is_directory(temp.path() / "Grazeling" / "plates"));
  EXPECT_EQ(plates_dir(reader({})), std::nullopt);
  // An ordinary file in the folder's place cannot become a directory, so there is no cache folder.
  write_text(temp.path() / "a file", "x");
  EXPECT_EQ(plates_dir(reader({{"GRAZELING_PLATES", temp.path() / "a file"}})), std::nullopt);
}

TEST(PlateKey, NamesVersionSizePassesSeedAndScene) {
  EXPECT_EQ(plate_key({1920, 1080, 64, 7}, "golden"), "v12-1920x1080-p64-s7-golden");
}

TEST(PlateRowFilter, SubtractsTheLeftPixelPerRowAndUndoes) {
  std::vector<std::byte> pixels;
  // Two rows of three pixels. The values wrap around the byte range, so some differences are
  // negative and test the modulo arithmetic.
  for (int i = 0; i < 3 * 2 * 4; ++i) pixels.push_back(static_cast<std::byte>(i * 37 + 200));
  const std::vector<std::byte> original = pixels;
  filter_plate_rows(pixels, 3);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + 4, original.begin())) << "first pixel kept";
  // 92 - 200 = -108, which is stored as 148.
  EXPECT_EQ(pixels[4], static_cast<std::byte>(std::to_integer<int>(original[4]) - std::to_integer<int>(original[0])));
  // Byte 12 starts the second row (3 pixels * 4 bytes) and must not be reduced by the end of the
  // first.
  EXPECT_EQ(pixels[12], original[12]) << "rows are independent";
  unfilter_plate_rows(pixels, 3);
  EXPECT_EQ(pixels, original);
  // One pixel wide: nothing to subtract.
  std::vector<std::byte> narrow = original;
  filter_plate_rows(narrow, 1);
  EXPECT_EQ(narrow, original);
}

TEST(PlateFiles, AreOneZlibStreamMovedIntoPlace) {
  TempFolder temp;
  ASSERT_TRUE(write_plate_file(temp.path(), "v12-key", "field", bytes_of("field bytes")).has_value());
  EXPECT_EQ(inflate_text(read_text(temp.path() / "v12-key.field")), "field bytes");
  EXPECT_FALSE(fs::exists(temp.path() / "v12-key.field.part"));
  // A second store under the same name has to replace the first file, not fail because it exists.
  ASSERT_TRUE(write_plate_file(temp.path(), "v12-key", "field", bytes_of("newer")).has_value());
  EXPECT_EQ(inflate_text(read_text(temp.path() / "v12-key.field")), "newer");
  // The folder does not exist, so writing the temporary file fails; its name in the message shows
  // that the first step was the one that stopped.
  const auto failed = write_plate_file(temp.path() / "missing", "v12-key", "field", bytes_of("x"));
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().find("v12-key.field.part"), std::string::npos) << failed.error();
}

// Stores and loads through the GPU: a plate of known pixels and a field of known halves.
class PlateCacheTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running with a null context. The paths point
  // at the fixture's own temporary folder, and each test gets a new fixture.
  void SetUp() override {
    context_ = test_support::test_context();
    ASSERT_NE(context_, nullptr);
    paths_ = reader({{"GRAZELING_PLATES", temp_.path()}});
  }

  // Creates both textures with patterned contents and leaves the live blades empty; a test that
  // wants them adds them itself.
  BakedPlate make_plate(const PlateSpec& plate_spec) {
    auto plate = create_plate_texture(*context_, plate_spec.width, plate_spec.height);
    auto field = create_field_texture(*context_, plate_spec.width, plate_spec.height);
    EXPECT_TRUE(plate && field);
    std::vector<std::byte> pixels(std::size_t{plate_spec.width} * plate_spec.height * 4);
    // The i / 13 term shifts the pattern as it goes along, so it does not simply repeat every 256
    // bytes, and misplaced rows or pixels would show.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::byte>(i * 7 + i / 13);
    context_->queue().write_texture(gpu::TextureWrite{&*plate, 0, {}, plate_spec.width * 4, plate_spec.height},
                                    pixels, {plate_spec.width, plate_spec.height, 1});
    std::vector<float> texels(std::size_t{field->width()} * field->height() * 4);
    // Steps of 0.125 are exact in a half float up to 256, which keeps neighbouring texels distinct
    // there.
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = 0.125f * static_cast<float>(i);
    test_support::write_halves(*context_, *field, texels, 4);
    BakedPlate out;
    // The views are taken while the locals still hold the textures; the moves below empty them.
    out.plate_view = *plate->create_view("plate");
    out.field_view = *field->create_view("plate.field");
    out.plate = std::move(*plate);
    out.field = std::move(*field);
    return out;
  }

  // Joins the writer before returning, so the files are complete when the test looks at them or
  // loads.
  void store(const BakedPlate& plate, const PlateSpec& plate_spec) {
    std::optional<std::thread> writer = store_plate(*context_, plate, plate_spec, preset_, paths_);
    ASSERT_TRUE(writer.has_value());
    writer->join();
  }

  GpuContext* context_ = nullptr;
  TempFolder temp_;
  grazeling_core::lang::EnvironmentPathReader paths_;
  scene::ScenePreset preset_ = scene::scene_preset("golden");
};

TEST_F(PlateCacheTest, ALoadedPlateEqualsTheStoredOne) {
  const PlateSpec plate_spec{20, 16, 64, 7};
  BakedPlate plate = make_plate(plate_spec);
  LiveBlade blade;
  blade.rootX = 5.0f;
  blade.rootZ = -7.0f;
  blade.size = 0x3C003C00u;
  blade.radius = 9.0f;
  plate.live.emplace();
  // Exactly one record, copied in as raw bytes just as the blades file holds them.
  plate.live->records.resize(kLiveBladeBytes);
  std::memcpy(plate.live->records.data(), &blade, kLiveBladeBytes);
  store(plate, plate_spec);
  const std::string key = plate_key(plate_spec, "golden");
  for (const char* extension : {"plate", "field", "blades"}) {
    EXPECT_TRUE(fs::exists(temp_.path() / (key + "." + extension))) << extension;
  }
  std::optional<BakedPlate> loaded = load_plate(*context_, plate_spec, preset_, paths_);
  ASSERT_TRUE(loaded.has_value());
  // Both sides are read back from the GPU, so the comparison covers the filter, the compression
  // and the upload together.
  EXPECT_EQ(test_support::read_bytes(*context_, loaded->plate), test_support::read_bytes(*context_, plate.plate));
  EXPECT_EQ(test_support::read_halves(*context_, loaded->field),
            test_support::read_halves(*context_, plate.field));
  // The field's lower levels are rebuilt from level 0.
  ASSERT_EQ(loaded->field.mip_level_count(), 2u);
  // WebGPU textures start out as zeros, so any non-zero value shows that something was written to
  // level 1 after loading.
  const std::vector<float> level1 = test_support::read_halves(*context_, loaded->field, 1);
  EXPECT_FALSE(std::all_of(level1.begin(), level1.end(), [](float v) { return v == 0.0f; }));
  ASSERT_TRUE(loaded->live.has_value());
  EXPECT_EQ(loaded->live->records, plate.live->records);
  // The rectangle is not in the file: it is worked out from the records on load. For the root (5,
  // -7) its first two values are 5 - 1 = 4 and -7 - 1 = -8.
  EXPECT_EQ(loaded->live->breeze_rect, (grazeling_core::Vec4{4.0f, -8.0f, 2.0f, 2.0f}));
}

TEST_F(PlateCacheTest, APlateFileOfTheWrongLengthIsAMiss) {
  const PlateSpec plate_spec{20, 16, 64, 7};
  store(make_plate(plate_spec), plate_spec);
  const std::string key = plate_key(plate_spec, "golden");
  const std::size_t exact = 20 * 16 * 4;
  // Both files are valid zlib streams. 1279 bytes inflate but fail the size comparison; 1281 bytes
  // exceed the inflate limit.
  for (std::size_t size : {exact - 1, exact + 1}) {
    ASSERT_TRUE(write_plate_file(temp_.path(), key, "plate", std::vector<std::byte>(size)).has_value());
    EXPECT_FALSE(load_plate(*context_, plate_spec, preset_, paths_).has_value()) << size;
  }
  // The same zero bytes at the right length are a hit, so length alone caused the misses. It also
  // shows that pixel values are not verified.
  ASSERT_TRUE(write_plate_file(temp_.path(), key, "plate", std::vector<std::byte>(exact)).has_value());
  EXPECT_TRUE(load_plate(*context_, plate_spec, preset_, paths_).has_value());
  write_text(temp_.path() / (key + ".plate"), "not a zlib stream");
  EXPECT_FALSE(load_plate(*context_, plate_spec, preset_, paths_).has_value());
  // A zero width is turned down before any file is looked up.
  EXPECT_FALSE(load_plate(*context_, {0, 16, 64, 7}, preset_, paths_).has_value());
}

// One zlib stream of `padding` empty stored blocks and then `bytes` in one stored block: valid,
// and as long as one likes.
std::vector<std::byte> padded_stream(std::span<const std::byte> bytes, std::size_t padding) {
  std::vector<std::uint8_t> out = {0x78, 0x01};
  // Each empty block adds five bytes to the file and none to the output.
  for (std::size_t i = 0; i < padding; ++i) out.insert(out.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
  // A stored block has a 16-bit length, so bytes may hold at most 65535 bytes.
  const auto n = static_cast<std::uint16_t>(bytes.size());
  // The final block: its length, low byte first, then the complement of that length, which the
  // decoder checks.
  out.insert(out.end(), {0x01, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                         static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
  for (std::byte b : bytes) out.push_back(std::to_integer<std::uint8_t>(b));
  const uLong sum = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                            static_cast<uInt>(bytes.size()));
  // The checksum of the uncompressed bytes closes the stream, high byte first, unlike the block
  // length.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(sum >> shift));
  std::vector<std::byte> result(out.size());
  std::memcpy(result.data(), out.data(), out.size());
  return result;
}

TEST_F(PlateCacheTest, AFileLongerThanItsContentCanPackIntoIsAMissUnread) {
  const PlateSpec plate_spec{20, 16, 64, 7};
  store(make_plate(plate_spec), plate_spec);
  const std::string key = plate_key(plate_spec, "golden");
  const std::vector<std::byte> pixels(20 * 16 * 4, std::byte{0x11});
  struct Case {
    std::size_t padding;
    bool hit;
  };
  // Both files inflate to the same 1280 bytes. The size is 2 + 5 * padding + 5 + 1280 + 4, so 10
  // blocks give 1341 bytes, under the bound of 5396, and 2000 blocks give 11291, over it.
  for (const Case& c : {Case{10, true}, Case{2000, false}}) {
    const std::vector<std::byte> file = padded_stream(pixels, c.padding);
    write_text(temp_.path() / (key + ".plate"),
               std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    EXPECT_EQ(load_plate(*context_, plate_spec, preset_, paths_).has_value(), c.hit) << file.size();
  }
}

TEST_F(PlateCacheTest, BladesPastWhatThePlateCanHoldLoadThePlateWithoutLiveBlades) {
  const PlateSpec plate_spec{20, 16, 64, 7};
  store(make_plate(plate_spec), plate_spec);
  const std::string key = plate_key(plate_spec, "golden");
  // The limit comes from the spec and preset, so the test asks for it instead of fixing a number.
  const std::size_t capacity = live_blade_capacity(plate_spec, preset_);
  ASSERT_GT(capacity, 0u);
  LiveBlade blade;
  blade.size = 0x3C003C00u;
  blade.radius = 9.0f;
  struct Case {
    std::size_t records;
    bool live;
  };
  // One record more than the capacity exceeds the byte limit of the read, and the whole blades
  // file is ignored, not cut short.
  for (const Case& c : {Case{capacity, true}, Case{capacity + 1, false}}) {
    std::vector<std::byte> records(c.records * kLiveBladeBytes);
    for (std::size_t i = 0; i < c.records; ++i) {
      std::memcpy(records.data() + i * kLiveBladeBytes, &blade, kLiveBladeBytes);
    }
    // Replaces only the blades file; the plate and field from the store above stay, so the plate
    // itself must load in both cases.
    ASSERT_TRUE(write_plate_file(temp_.path(), key, "blades", records).has_value());
    std::optional<BakedPlate> loaded = load_plate(*context_, plate_spec, preset_, paths_);
    ASSERT_TRUE(loaded.has_value()) << c.records;
    EXPECT_EQ(loaded->live.has_value(), c.live) << c.records;
  }
}

TEST_F(PlateCacheTest, WithoutABladesFileThePlateLoadsWithoutLiveBlades) {
  const PlateSpec plate_spec{1, 16, 64, 7};
  store(make_plate(plate_spec), plate_spec);
  const std::string key = plate_key(plate_spec, "golden");
  // The plate was made without live blades, so the writer had no bytes for this file and skipped
  // it.
  EXPECT_FALSE(fs::exists(temp_.path() / (key + ".blades")));
  const fs::path plate_file = temp_.path() / (key + ".plate");
  const std::string stored = read_text(plate_file);
  // Two days back puts the old time well clear of the file system's time resolution.
  fs::last_write_time(plate_file, fs::file_time_type::clock::now() - std::chrono::hours(48));
  // Read back instead of reusing the value just set, since the file system may round it.
  const auto before = fs::last_write_time(plate_file);
  std::optional<BakedPlate> loaded = load_plate(*context_, plate_spec, preset_, paths_);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_FALSE(loaded->live.has_value());
  EXPECT_FALSE(fs::exists(temp_.path() / (key + ".blades"))) << "marking recent use creates nothing";
  EXPECT_GT(fs::last_write_time(plate_file), before);
  EXPECT_EQ(read_text(plate_file), stored) << "marking recent use changes only the time";
}

TEST_F(PlateCacheTest, AStoreOfAPlateOfAnotherSizeIsSkipped) {
  const BakedPlate plate = make_plate({20, 16, 64, 7});
  // The textures are 20 wide while the spec says 21, so nothing may be stored under the wrong key.
  EXPECT_FALSE(store_plate(*context_, plate, {21, 16, 64, 7}, preset_, paths_).has_value());
  // The size fits here, but with neither variable set there is no folder to write to.
  EXPECT_FALSE(store_plate(*context_, plate, {20, 16, 64, 7}, preset_, reader({})).has_value());
}

TEST(PlatePruning, KeepsTheFourNewestKeysOfThisVersion) {
  TempFolder temp;
  const fs::path& dir = temp.path();
  const auto now = fs::file_time_type::clock::now();
  // The contents do not matter, because pruning looks only at names and file times.
  auto file = [&](const std::string& name, int hours_ago) {
    write_text(dir / name, "x");
    fs::last_write_time(dir / name, now - std::chrono::hours(hours_ago));
  };
  file("v12-a.plate", 10);
  file("v12-a.field", 1);  // a group counts by its newest file
  file("v12-b.plate", 2);
  file("v12-c.plate", 3);
  file("v12-d.plate", 20);
  file("v12-d.blades", 20);
  file("v12-old.tree", 30);
  // The newest of the prepared files, yet it goes: another version is removed whatever its age.
  file("v11-1920x1080-p64-s7-golden.plate", 0);
  file("notes.txt", 50);
  file("x.plate.part", 50);
  file("noextension", 50);
  file(".plate", 50);
  // Called directly, without a thread. Its own files are the newest, so the ranking is new, a (1
  // hour), b (2), c (3), and then d (20) and old (30), which fall past the fourth place.
  prune_plates(dir, "v12-new", std::vector<std::byte>(4), std::vector<std::byte>(8), std::nullopt);
  for (const char* kept : {"v12-new.plate", "v12-new.field", "v12-a.plate", "v12-a.field", "v12-b.plate",
                           "v12-c.plate", "notes.txt", "x.plate.part", "noextension", ".plate"}) {
    EXPECT_TRUE(fs::exists(dir / kept)) << kept;
  }
  for (const char* gone : {"v12-d.plate", "v12-d.blades", "v12-old.tree", "v11-1920x1080-p64-s7-golden.plate"}) {
    EXPECT_FALSE(fs::exists(dir / gone)) << gone;
  }
  // No blades were passed, so no empty file may appear for them.
  EXPECT_FALSE(fs::exists(dir / "v12-new.blades"));
}

TEST(PlatePruning, AFailedWriteWarnsAndPrunesNothing) {
  TempFolder temp;
  // The folder is never created, so the very first file fails to write.
  const fs::path missing = temp.path() / "gone";
  grazeling_core::log::ScopedLogCapture log;
  prune_plates(missing, "v12-k", std::vector<std::byte>(4), std::vector<std::byte>(8), std::nullopt);
  EXPECT_TRUE(log.contains("plate cache: could not store v12-k: "));
  // The success message comes after the pruning call, so its absence shows that the writer
  // returned early.
  EXPECT_FALSE(log.contains("plate cache: stored"));
}

}  // namespace
}  // namespace grazeling_render
