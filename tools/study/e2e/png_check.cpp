// Checks that a screenshot shows a page rather than nothing: decodes the
// PNG (8-bit RGB or RGBA, as browsers write them), checks its size, and
// requires some share of pixels that are not white, many distinct colours,
// and each of the given colours exactly (the page's own style and a plot's
// line, so that an error page or a page without its images fails).
//   png_check FILE WIDTH HEIGHT [RRGGBB]...
// Prints what it found; exit 0 when all holds, 1 otherwise.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads four bytes as a big-endian unsigned 32-bit value, the order PNG uses for chunk lengths and
// the IHDR width and height; the caller must have four bytes at p.
std::uint32_t bigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
         (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// Returns 1 so that a caller can return it as the exit status, or store it in status and go on
// checking.
int fail(const std::string& message) {
  std::fprintf(stderr, "png_check: %s\n", message.c_str());
  return 1;
}

// The PNG Paeth predictor: whichever of left a, above b and upper-left c lies nearest a + b - c,
// ties going to a, then b. For a = 10, b = 20, c = 15: p = 15, distances 5, 5, 0, so c.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) {
    return a;
  }
  return pb <= pc ? b : c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    return fail("usage: png_check FILE WIDTH HEIGHT [RRGGBB]...");
  }
  // A file that cannot be opened reads as no bytes and fails the signature check below.
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  static const unsigned char kSignature[8] = {0x89, 'P',  'N',  'G',
                                              '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) {
    return fail(std::string(argv[1]) + " is no PNG");
  }
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 0;
  std::vector<unsigned char> compressed;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the 12; the CRC
  // is not checked, and other chunk types are skipped.
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = bigEndian(&bytes[at]);
    const std::string type(bytes.begin() + static_cast<long>(at) + 4,
                           bytes.begin() + static_cast<long>(at) + 8);
    if (at + 12 + length > bytes.size()) {
      return fail("a chunk runs past the end of the file");
    }
    const unsigned char* data = &bytes[at + 8];
    // IHDR holds width, height, bit depth at offset 8, colour type at 9 and interlace at 12;
    // colour type 2 is RGB and 6 RGBA.
    if (type == "IHDR") {
      width = bigEndian(data);
      height = bigEndian(data + 4);
      const int depth = data[8];
      const int colour = data[9];
      const int interlace = data[12];
      if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0) {
        return fail("only 8-bit RGB or RGBA without interlacing is read");
      }
      channels = colour == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      // The zlib stream may be split over several IDAT chunks, so their data are joined before
      // inflating.
      compressed.insert(compressed.end(), data, data + length);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (channels == 0) {
    return fail("no IHDR chunk");
  }
  if (width != std::strtoul(argv[2], nullptr, 10) ||
      height != std::strtoul(argv[3], nullptr, 10)) {
    return fail("the image is " + std::to_string(width) + "x" +
                std::to_string(height) + ", not " + argv[2] + "x" + argv[3]);
  }
  // Each inflated scanline starts with one filter-type byte, so the data must inflate to exactly
  // (stride + 1) * height; an 800-pixel RGBA row is 3200 bytes plus one.
  const std::size_t stride = std::size_t{width} * static_cast<std::size_t>(channels);
  std::vector<unsigned char> raw((stride + 1) * height);
  uLongf rawSize = static_cast<uLongf>(raw.size());
  // Checking rawSize too rejects a stream that inflates to fewer bytes than the image needs.
  if (uncompress(raw.data(), &rawSize, compressed.data(),
                 static_cast<uLong>(compressed.size())) != Z_OK ||
      rawSize != raw.size()) {
    return fail("the image data do not inflate to its size");
  }
  // Undo each scanline's filter in place.
  std::vector<unsigned char> pixels(stride * height);
  const auto bpp = static_cast<std::size_t>(channels);
  // Rows are decoded in order because the predictors read bytes already reconstructed: a is one
  // pixel left, b directly above, c above-left, each 0 outside the image.
  for (std::size_t y = 0; y < height; ++y) {
    const unsigned char filter = raw[y * (stride + 1)];
    const unsigned char* line = &raw[y * (stride + 1) + 1];
    unsigned char* out = &pixels[y * stride];
    const unsigned char* above = y > 0 ? &pixels[(y - 1) * stride] : nullptr;
    for (std::size_t x = 0; x < stride; ++x) {
      const int a = x >= bpp ? out[x - bpp] : 0;
      const int b = above != nullptr ? above[x] : 0;
      const int c = above != nullptr && x >= bpp ? above[x - bpp] : 0;
      int predictor = 0;
      switch (filter) {
      case 0: predictor = 0; break;
      case 1: predictor = a; break;
      case 2: predictor = b; break;
      case 3: predictor = (a + b) / 2; break;
      case 4: predictor = paeth(a, b, c); break;
      default: return fail("unknown filter " + std::to_string(filter));
      }
      // The sum wraps modulo 256 through the cast, as PNG filters require.
      out[x] = static_cast<unsigned char>(line[x] + predictor);
    }
  }

  std::set<std::uint32_t> colours;
  std::size_t nonWhite = 0;
  // Only the first three channels of each pixel are read; alpha is ignored.
  for (std::size_t p = 0; p < pixels.size(); p += bpp) {
    const std::uint32_t rgb = (std::uint32_t{pixels[p]} << 16) |
                              (std::uint32_t{pixels[p + 1]} << 8) |
                              pixels[p + 2];
    colours.insert(rgb);
    nonWhite += rgb != 0xFFFFFF;
  }
  const double share =
      static_cast<double>(nonWhite) / (static_cast<double>(width) * height);
  std::printf("%ux%u, %zu colours, %.1f %% of the pixels not white\n", width,
              height, colours.size(), 100.0 * share);
  int status = 0;
  // Fewer than 32 distinct colours or under 2 % non-white pixels counts as blank; status is kept
  // so that every missing colour is still reported.
  if (colours.size() < 32 || share < 0.02) {
    status = fail("the image is blank or nearly so");
  }
  // Each wanted colour is read as hexadecimal, so "1f77b4" becomes 0x1F77B4, red in the high byte
  // as packed above.
  for (int k = 4; k < argc; ++k) {
    const auto wanted =
        static_cast<std::uint32_t>(std::strtoul(argv[k], nullptr, 16));
    if (colours.count(wanted) == 0) {
      status = fail(std::string("no pixel of colour #") + argv[k]);
    }
  }
  return status;
}
