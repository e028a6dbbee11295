#pragma once
// The plate cache: the four most recently used plates on disk, per size, bake parameters and
// scene, turned back into GPU textures without baking. Only an optimisation: every failure is a
// miss or a plate that is not stored.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/lang/environment.h"
#include "core/scene.h"
#include "render/baked_plate.h"
#include "render/gpu_context.h"
#include "render/plate_spec.h"

namespace grazeling_render {

inline constexpr std::uint32_t kPlateCacheVersion = 12;
// Keys kept after each store.
inline constexpr std::size_t kPlatesKept = 4;

// GRAZELING_PLATES as a path, else "Grazeling/plates" under LOCALAPPDATA; created with its
// parents. Nothing when neither is set or the folder cannot be made.
std::optional<std::filesystem::path> plates_dir(
    const grazeling_core::lang::EnvironmentPathReader& paths =
        grazeling_core::lang::read_process_environment_path);

// "v12-1920x1080-p64-s7-golden".
std::string plate_key(const PlateSpec& plate_spec, std::string_view scene_id);

// The plate file's row filter (PNG "Sub" with 4 bytes per pixel) and its inverse, in place over
// rows of `width` pixels.
void filter_plate_rows(std::span<std::byte> pixels, std::uint32_t width);
void unfilter_plate_rows(std::span<std::byte> pixels, std::uint32_t width);

// The bytes of a cache file: one whole zlib stream and nothing after it, inflating to at most
// `limit` bytes; nothing otherwise.
std::optional<std::vector<std::byte>> inflate_plate_file(std::span<const std::byte> in,
                                                        std::size_t limit);

// One zlib stream (level 1) written to "{key}.{extension}.part" and moved over
// "{key}.{extension}"; the text of the first step that failed.
std::expected<void, std::string> write_plate_file(const std::filesystem::path& folder,
                                                  std::string_view key, std::string_view extension,
                                                  std::span<const std::byte> bytes);

// One level of a texture with its rows packed back to back; the read-back's failure text.
std::expected<std::vector<std::byte>, std::string> read_back_texture(GpuContext& gpu,
                                                                     const gpu::Texture& texture,
                                                                     std::uint32_t level,
                                                                     std::uint32_t bytes_per_texel);

// The stored plate of `plate_spec` and `preset`, uploaded; nothing on any failure.
std::optional<BakedPlate> load_plate(GpuContext& gpu, const PlateSpec& plate_spec,
                                     const grazeling_core::scene::ScenePreset& preset,
                                     const grazeling_core::lang::EnvironmentPathReader& paths =
                                         grazeling_core::lang::read_process_environment_path);

// Reads a fresh plate back and starts the writer thread that stores it; nothing when there is
// no cache folder, the plate's size is not the one asked for or the read-back fails.
std::optional<std::thread> store_plate(GpuContext& gpu, const BakedPlate& plate,
                                       const PlateSpec& plate_spec,
                                       const grazeling_core::scene::ScenePreset& preset,
                                       const grazeling_core::lang::EnvironmentPathReader& paths =
                                           grazeling_core::lang::read_process_environment_path);

// The writer: under the process-wide writer lock, writes the key's files and keeps only the
// four most recently used keys of this cache version.
void prune_plates(const std::filesystem::path& folder, const std::string& key,
                  std::vector<std::byte> plate, std::vector<std::byte> field,
                  std::optional<std::vector<std::byte>> blades);

}  // namespace grazeling_render
