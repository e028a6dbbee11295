// Draws the collie sheet and writes it as one zlib stream: the bundled
// resources/collie/collie_poses.zlib is this program's output.
#include <cstdio>
#include <vector>

#include <zlib.h>

#include "render/compositor/collie_art.h"

// Exits with 2 on wrong usage and 1 when compressing or writing fails.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.zlib\n", argv[0]);
    return 2;
  }
  std::vector<std::uint8_t> pixels = grazeling_render::draw_collie_frames();
  // The worst-case compressed size, so compress2 cannot run out of room; it then lowers `size` to
  // the real length, and only that much is written.
  uLongf size = compressBound(static_cast<uLong>(pixels.size()));
  std::vector<Bytef> stream(size);
  int rc = compress2(stream.data(), &size, pixels.data(), static_cast<uLong>(pixels.size()),
                     Z_BEST_COMPRESSION);
  if (rc != Z_OK) {
    std::fprintf(stderr, "compressing the collie sheet failed: %s\n", zError(rc));
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  // fclose counts too, since buffered bytes may reach the disk only then.
  if (out == nullptr || std::fwrite(stream.data(), 1, size, out) != size || std::fclose(out) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
