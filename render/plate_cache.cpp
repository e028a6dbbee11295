/*
 * Saves baked plates as compressed files and turns them back into GPU textures. Loading resolves
 * the folder and key, reads and size-checks the pixel and field files, uploads them, rebuilds the
 * field's lower levels and adds the live blades if their file is usable. Storing reads the
 * textures back on the calling thread and hands the bytes to a writer thread, which writes the
 * files and then prunes old keys under one process-wide lock. File times carry the recency: a load
 * refreshes them and pruning sorts by them.
 */
#include "render/plate_cache.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "core/log.h"
#include "core/files.h"
#include "render/baker.h"
#include "render/live_blades.h"
#include "render/mip_chain.h"
#include "render/plate_textures.h"

namespace grazeling_render {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::string_view kLogTarget = "grazeling_render::plate_cache";

// All writers of the process, of every screen, take turns.
std::mutex& writer_lock() {
  // Allocated and never deleted, so a writer thread still running while the process destroys its
  // statics does not lock a destroyed mutex.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// The largest file a zlib stream inflating to `limit` bytes can take: the encoder's bound, with
// room for another encoder's block headers.
std::uint64_t packed_bound(std::uint64_t limit) {
  // For a 20 x 16 plate, 1280 bytes of pixels, this allows 1280 + 20 + 4096 = 5396 bytes of file.
  return limit + limit / 64 + 4096;
}

// The file's bytes when it holds at most `most`; a longer file is not read past that.
std::optional<std::vector<std::byte>> read_file(const fs::path& file, std::uint64_t most) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::byte> bytes;
  std::byte chunk[1 << 16];
  while (in) {
    in.read(reinterpret_cast<char*>(chunk), sizeof chunk);
    // The last read usually hits the end of the file and sets the fail bit, yet it may have
    // delivered bytes. They are counted and appended before the loop condition is tested again.
    const auto got = static_cast<std::size_t>(in.gcount());
    // Tested before the append, so the buffer never grows past the bound whatever the file's size.
    if (bytes.size() + got > most) return std::nullopt;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  // End of file also leaves the stream in a failed state; only the bad bit means that reading
  // itself went wrong.
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The limit is used twice: it bounds the packed file through packed_bound and the inflated bytes
// in inflate_plate_file. It is only an upper bound, so a caller that needs an exact size has to
// compare it afterwards.
std::optional<std::vector<std::byte>> read_stream(const fs::path& folder, std::string_view key,
                                                  std::string_view extension, std::size_t limit) {
  auto bytes = read_file(folder / fmt::format("{}.{}", key, extension), packed_bound(limit));
  if (!bytes) return std::nullopt;
  return inflate_plate_file(*bytes, limit);
}

// Goes through UTF-8 because the plain narrow conversion depends on the code page on Windows. It
// can throw for a name that is not valid Unicode, which is why the callers below catch.
std::string path_text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The name's extension, when it has one the cache owns.
std::optional<std::string> cache_extension(const fs::path& name) {
  std::string text;
  try {
    text = path_text(name);
  } catch (...) {
    return std::nullopt;
  }
  const std::size_t dot = text.rfind('.');
  // A name such as ".plate" has no stem and so belongs to no key.
  if (dot == std::string::npos || dot == 0 || text == "..") return std::nullopt;
  const std::string extension = text.substr(dot + 1);
  // The writer here produces only plate, field and blades files; listing the other two lets
  // pruning remove them as well. "part" is absent, so a temporary file is left alone.
  static const std::string_view kOwned[] = {"aux", "tree", "plate", "field", "blades"};
  if (std::find(std::begin(kOwned), std::end(kOwned), extension) == std::end(kOwned)) {
    return std::nullopt;
  }
  return extension;
}

std::string stem_of(const fs::path& name, std::string_view extension) {
  try {
    const std::string text = path_text(name);
    // The extra 1 is the dot: "v12-a.plate" has 11 characters, and 11 - 5 - 1 leaves "v12-a". The
    // extension must be the one cache_extension found for the same name.
    return text.substr(0, text.size() - extension.size() - 1);
  } catch (...) {
    return {};  // not valid Unicode
  }
}

// Deletes files of other cache versions while listing, gathers the rest into one group per key,
// and then deletes whole groups beyond the newest kPlatesKept. Files without an owned extension
// are skipped. prune_plates calls it with the writer lock held.
void prune_folder(const fs::path& folder) {
  // The dash is part of the prefix, so that version 12 does not claim the files of a version 120.
  const std::string prefix = fmt::format("v{}-", kPlateCacheVersion);
  struct Group {
    std::string stem;
    fs::file_time_type latest;
    std::vector<fs::path> files;
  };
  std::vector<Group> groups;
  // The non-throwing forms throughout: this runs on a detached thread, where an exception
  // would end the process. A listing that fails part way prunes what it has seen.
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::directory_entry& entry = *it;
    const fs::path name = entry.path().filename();
    const std::optional<std::string> extension = cache_extension(name);
    if (!extension) continue;
    const std::string stem = stem_of(name, *extension);
    std::error_code ignored;
    if (!stem.starts_with(prefix)) {
      fs::remove(entry.path(), ignored);  // another cache version
      continue;
    }
    // On failure this yields the smallest file time, so an unreadable time cannot make its group
    // look recent.
    const fs::file_time_type time = entry.last_write_time(ignored);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.stem == stem; });
    if (group == groups.end()) {
      groups.push_back({stem, time, {}});
      // push_back may have moved the elements, so the iterator is taken again.
      group = groups.end() - 1;
    }
    // One recent file keeps its whole group, so a key is kept or dropped as a unit.
    group->latest = std::max(group->latest, time);
    group->files.push_back(entry.path());
  }
  // Newest first; groups with equal times stay in listing order.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return a.latest > b.latest; });
  // Starts at the first group past the kept ones: with five keys only index 4 is deleted, with
  // four or fewer nothing is.
  for (std::size_t i = kPlatesKept; i < groups.size(); ++i) {
    for (const fs::path& file : groups[i].files) {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
  }
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// Inflates in 64 KiB steps and accepts the result only if the stream ended properly and used up
// all the input. Empty input makes no progress and so gives nothing.
std::optional<std::vector<std::byte>> inflate_plate_file(std::span<const std::byte> in,
                                                        std::size_t limit) {
  // The zeroed members select zlib's default allocators, and must be set before inflateInit.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::vector<std::byte> out;
  std::byte chunk[1 << 16];
  // zlib declares its input pointer non-const but does not write through it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = sizeof chunk - z.avail_out;
    // Checked before the append, so a small file that expands enormously stops at the limit.
    // Setting the status and breaking, instead of returning, lets inflateEnd below free the zlib
    // state.
    if (out.size() + got > limit) {
      status = Z_BUF_ERROR;
      break;
    }
    out.insert(out.end(), chunk, chunk + got);
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // the stream stops short
  }
  // Bytes left over after the end of the stream disqualify the file, even though the stream itself
  // was complete.
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

std::optional<fs::path> plates_dir(const grazeling_core::lang::EnvironmentPathReader& paths) {
  std::optional<fs::path> folder = paths("GRAZELING_PLATES");
  // The fallback applies only when the variable is unset. If its folder cannot be made, the result
  // is nothing, not the LOCALAPPDATA folder.
  if (!folder) {
    std::optional<fs::path> local = paths("LOCALAPPDATA");
    if (!local) return std::nullopt;
    folder = *local / "Grazeling" / "plates";
  }
  std::error_code ec;
  // The error is not examined, because the directory test that follows decides: it also turns down
  // a path that names an ordinary file.
  fs::create_directories(*folder, ec);
  if (!fs::is_directory(*folder, ec)) return std::nullopt;
  return folder;
}

// The key doubles as a file name stem, so the scene id must be usable in one. Whatever changes the
// stored bytes without showing in the size, passes, seed or scene needs a new kPlateCacheVersion,
// or old files would still match.
std::string plate_key(const PlateSpec& plate_spec, std::string_view scene_id) {
  return fmt::format("v{}-{}x{}-p{}-s{}-{}", kPlateCacheVersion, plate_spec.width, plate_spec.height,
                     plate_spec.passes, plate_spec.seed, scene_id);
}

// Replaces each pixel but the first of a row by its difference from the left neighbour. Smooth
// rows become small repeating values that compress better: 100, 102, 104 in one channel turns into
// 100, 2, 2.
void filter_plate_rows(std::span<std::byte> pixels, std::uint32_t width) {
  const std::size_t row = std::size_t{width} * 4;
  // With a width of zero the loop's step would be zero and it would not end.
  if (row == 0) return;
  for (std::size_t start = 0; start + row <= pixels.size(); start += row) {
    // From the right, so that every subtraction sees the unfiltered neighbour.
    for (std::size_t i = row; i-- > 4;) {
      // The arithmetic wraps modulo 256: 10 after 250 is stored as 16, and unfiltering computes 16
      // + 250 = 266, which is 10 again.
      pixels[start + i] = static_cast<std::byte>(std::to_integer<unsigned>(pixels[start + i]) -
                                                 std::to_integer<unsigned>(pixels[start + i - 4]));
    }
  }
}

void unfilter_plate_rows(std::span<std::byte> pixels, std::uint32_t width) {
  const std::size_t row = std::size_t{width} * 4;
  if (row == 0) return;
  for (std::size_t start = 0; start + row <= pixels.size(); start += row) {
    // Runs from the left, the reverse of the filter, because each sum needs the neighbour already
    // restored.
    for (std::size_t i = 4; i < row; ++i) {
      pixels[start + i] = static_cast<std::byte>(std::to_integer<unsigned>(pixels[start + i]) +
                                                 std::to_integer<unsigned>(pixels[start + i - 4]));
    }
  }
}

std::expected<void, std::string> write_plate_file(const fs::path& folder, std::string_view key,
                                                  std::string_view extension,
                                                  std::span<const std::byte> bytes) {
  // Holds the capacity going in; compress2 overwrites it with the length actually used. The vector
  // keeps its larger size, so the contents below are cut to packed_size.
  uLongf packed_size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<Bytef> packed(packed_size);
  if (compress2(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), 1) != Z_OK) {
    return std::unexpected(fmt::format("could not compress {}.{}", key, extension));
  }
  const fs::path file = folder / fmt::format("{}.{}", key, extension);
  // The temporary name depends only on key and extension, so two writers of the same key would
  // collide; prune_plates holds the writer lock around this call.
  const fs::path part = folder / fmt::format("{}.{}.part", key, extension);
  const std::shared_ptr<grazeling_core::files::Files> files = grazeling_core::files::platform_files();
  const std::string_view contents(reinterpret_cast<const char*>(packed.data()), packed_size);
  // A failure here returns before the move, so an earlier file under the final name stays as it
  // was.
  if (auto written = files->write_flushed(part, contents); !written) {
    return std::unexpected(written.error().message());
  }
  if (auto moved = files->move_replacing(part, file); !moved) {
    return std::unexpected(moved.error().message());
  }
  return {};
}

std::expected<std::vector<std::byte>, std::string> read_back_texture(GpuContext& gpu,
                                                                     const gpu::Texture& texture,
                                                                     std::uint32_t level,
                                                                     std::uint32_t bytes_per_texel) {
  // The callers' row filter and file sizes rest on this texel size, so a texture of another format
  // is refused before any read-back.
  if (bytes_per_texel != gpu::bytes_per_texel(texture.format())) {
    return std::unexpected(fmt::format("{} texels are not {} bytes",
                                       gpu::webgpu_name(texture.format()), bytes_per_texel));
  }
  auto bytes = gpu::read_texture(gpu.device(), texture, level);
  if (!bytes) return std::unexpected(bytes.error().message());
  // The return type differs from that of bytes, so the explicit move is what avoids copying the
  // pixels.
  return std::move(*bytes);
}

// Reads and checks both required files before creating any texture, so an ordinary miss costs no
// GPU work. A missing or unusable blades file is not a miss.
std::optional<BakedPlate> load_plate(GpuContext& gpu, const PlateSpec& plate_spec,
                                     const grazeling_core::scene::ScenePreset& preset,
                                     const grazeling_core::lang::EnvironmentPathReader& paths) {
  const std::optional<fs::path> folder = plates_dir(paths);
  if (!folder || plate_spec.width == 0 || plate_spec.height == 0) return std::nullopt;
  const std::string key = plate_key(plate_spec, preset.id);
  const Clock::time_point t0 = Clock::now();
  const FieldSize field_size_ = field_size(plate_spec.width, plate_spec.height);
  // Widening the first factor makes the whole product size_t arithmetic. A 20 x 16 plate gives
  // 1280 bytes.
  const std::size_t plate_bytes = std::size_t{plate_spec.width} * plate_spec.height * 4;
  const std::size_t field_bytes = std::size_t{field_size_.width} * field_size_.height * 8;
  std::optional<std::vector<std::byte>> pixels = read_stream(*folder, key, "plate", plate_bytes);
  // Longer content has already failed on the limit; this comparison catches content that is too
  // short.
  if (!pixels || pixels->size() != plate_bytes) return std::nullopt;
  std::optional<std::vector<std::byte>> field = read_stream(*folder, key, "field", field_bytes);
  if (!field || field->size() != field_bytes) return std::nullopt;
  unfilter_plate_rows(*pixels, plate_spec.width);

  auto plate_texture = create_plate_texture(gpu, plate_spec.width, plate_spec.height);
  if (!plate_texture) return std::nullopt;
  auto field_texture = create_field_texture(gpu, plate_spec.width, plate_spec.height);
  if (!field_texture) return std::nullopt;
  gpu.queue().write_texture(gpu::TextureWrite{&*plate_texture, 0, {}, plate_spec.width * 4, plate_spec.height},
                            *pixels, gpu::Extent3D{plate_spec.width, plate_spec.height, 1});
  gpu.queue().write_texture(
      gpu::TextureWrite{&*field_texture, 0, {}, field_size_.width * 8, field_size_.height}, *field,
      gpu::Extent3D{field_size_.width, field_size_.height, 1});
  // Only level 0 of the field is on disk. The upload was queued before this submission, so the mip
  // passes read the stored texels; a field with a single level has nothing to rebuild.
  if (field_texture->mip_level_count() >= 2) {
    gpu::CommandEncoder encoder = gpu.device().create_command_encoder("plate cache");
    auto chain = MipChain::create(gpu);
    if (!chain) return std::nullopt;
    if (!generate_field_mips(*chain, gpu.device(), encoder, *field_texture)) return std::nullopt;
    auto commands = encoder.finish("plate cache");
    if (!commands || !gpu.queue().submit(std::move(*commands))) return std::nullopt;
  }

  // Marks the key as recently used: only the files' times change; none is opened or created.
  for (std::string_view extension : {"plate", "field", "blades"}) {
    std::error_code ignored;
    // These are the times prune_folder sorts by. A miss on the plate or field returns earlier, so
    // an unusable entry is not refreshed.
    fs::last_write_time(*folder / fmt::format("{}.{}", key, extension),
                        fs::file_time_type::clock::now(), ignored);
  }

  // No more blades than the bake of this plate extracts, and what one storage binding holds.
  const std::uint64_t blades_limit =
      std::min<std::uint64_t>(std::uint64_t{live_blade_capacity(plate_spec, preset)} * kLiveBladeBytes,
                              live_blade_bytes_limit(gpu.device().limits()));
  BakedPlate out;
  if (std::optional<std::vector<std::byte>> blades =
          read_stream(*folder, key, "blades", static_cast<std::size_t>(blades_limit))) {
    out.live = build_live_blade_set(gpu.device(), std::move(*blades), plate_spec, preset);
  }
  auto plate_view = plate_texture->create_view("plate");
  auto field_view = field_texture->create_view("plate.field");
  if (!plate_view || !field_view) return std::nullopt;
  out.plate = std::move(*plate_texture);
  out.plate_view = std::move(*plate_view);
  out.field = std::move(*field_texture);
  out.field_view = std::move(*field_view);
  grazeling_core::log::info(kLogTarget, "plate cache: loaded {} in {:.3f}s", key, seconds_since(t0));
  return out;
}

// All GPU work happens here on the calling thread; the writer gets only bytes. The caller must
// join or detach the returned thread, since destroying a joinable std::thread ends the process.
std::optional<std::thread> store_plate(GpuContext& gpu, const BakedPlate& plate,
                                       const PlateSpec& plate_spec,
                                       const grazeling_core::scene::ScenePreset& preset,
                                       const grazeling_core::lang::EnvironmentPathReader& paths) {
  const std::optional<fs::path> folder = plates_dir(paths);
  if (!folder) return std::nullopt;
  // The key is built from the spec, so a plate of another size would be filed under a name that
  // promises different dimensions.
  if (plate.plate.width() != plate_spec.width || plate.plate.height() != plate_spec.height) return std::nullopt;
  std::string key = plate_key(plate_spec, preset.id);
  auto pixels = read_back_texture(gpu, plate.plate, 0, 4);
  if (!pixels) return std::nullopt;
  filter_plate_rows(*pixels, plate_spec.width);
  auto field = read_back_texture(gpu, plate.field, 0, 8);
  if (!field) return std::nullopt;
  std::optional<std::vector<std::byte>> blades;
  // Copied, because the plate stays with the caller while the writer runs.
  if (plate.live) blades = plate.live->records;
  try {
    // std::thread keeps its own copies of the arguments, so prune_plates' references do not point
    // at this function's locals. The key is copied, not moved, because the handler below still
    // prints it.
    return std::thread(prune_plates, *folder, key, std::move(*pixels), std::move(*field),
                       std::move(blades));
  } catch (const std::system_error& error) {
    // Out of threads: the plate is still delivered; only its copy on disk is lost.
    grazeling_core::log::warn(kLogTarget, "plate cache: could not store {}: {}", key, error.what());
    return std::nullopt;
  }
}

void prune_plates(const fs::path& folder, const std::string& key, std::vector<std::byte> plate,
                  std::vector<std::byte> field, std::optional<std::vector<std::byte>> blades) {
  // Held across both writing and pruning, so one writer never prunes while another is halfway
  // through its files.
  std::lock_guard lock(writer_lock());
  // Taken after the lock, so the logged time leaves out the wait for other writers.
  const Clock::time_point t0 = Clock::now();
  struct File {
    std::string_view extension;
    const std::vector<std::byte>* bytes;
  };
  const File files[] = {{"plate", &plate}, {"field", &field}, {"blades", blades ? &*blades : nullptr}};
  for (const File& file : files) {
    if (file.bytes == nullptr) continue;
    // The first failure ends the run: files already written stay, and nothing is pruned.
    if (auto written = write_plate_file(folder, key, file.extension, *file.bytes); !written) {
      grazeling_core::log::warn(kLogTarget, "plate cache: could not store {}: {}", key, written.error());
      return;
    }
  }
  // Runs after the writes, so the new key takes part in the ranking with its fresh file times.
  prune_folder(folder);
  grazeling_core::log::info(kLogTarget, "plate cache: stored {} in {:.2f}s", key, seconds_since(t0));
}

}  // namespace grazeling_render
