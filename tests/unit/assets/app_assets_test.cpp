// The assets that the build renders and copies into data/app_assets: every file the UI names is
// there at its size, the .ico files hold their entries, the fonts load, every flag is rendered.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The build passes the folder in as a macro; the relative paths in the tables are joined to it.
const fs::path kAssets = TARVONETH_APP_ASSETS_DIR;

// A file that cannot be opened gives an empty vector, so it shows up in the caller's first check
// of size or signature.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian, as .ico files and DIBs store numbers: it starts at the highest byte, so 2C 01
// read as two bytes gives 0x012C, 300. `at` throws past the end, which fails the test instead of
// reading beyond the buffer.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}

// Big-endian, as PNG stores numbers: 00 00 01 B8 gives 440.
std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v = (v << 8) | b.at(at + i);
  return v;
}

// The 33 bytes are the 8 of the signature and the 25 of the IHDR chunk (length, type, 13 of data,
// CRC). After a true result `PngHeaderAt` can read its fields at the same offset without `at`
// throwing.
bool IsPngAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  if (b.size() < at + 33)
    return false;
  return std::equal(std::begin(kSignature), std::end(kSignature),
                    b.begin() + static_cast<long>(at));
}

struct PngInfo {
  std::uint32_t width = 0, height = 0;
  int depth = 0, colourType = 0;
};

// The IHDR data starts at 16, after the signature, the chunk's length and its type: width, height,
// then one byte each for the depth and the colour type.
PngInfo PngHeaderAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  return {Be32(b, at + 16), Be32(b, at + 20), b.at(at + 24), b.at(at + 25)};
}

struct ImageCase {
  const char* path;
  std::uint32_t width, height;
  bool alpha;  // our drawings have transparent parts; an opaque flag may come without alpha
};

// The window's images at the size the UI draws them and, as @2x, at twice that; the tray's and
// the app icon at their sizes.
const ImageCase kImages[] = {
    {"assets/ui/power-on.png", 200, 200, true},
    {"assets/ui/power-on@2x.png", 400, 400, true},
    {"assets/ui/power-off.png", 200, 200, true},
    {"assets/ui/power-off@2x.png", 400, 400, true},
    {"assets/ui/round-pattern.png", 440, 440, true},
    {"assets/ui/round-pattern@2x.png", 880, 880, true},
    {"assets/ui/lumet-logo.png", 125, 45, true},
    {"assets/ui/lumet-logo@2x.png", 250, 90, true},
    {"assets/try_on.png", 64, 64, true},
    {"assets/try_off.png", 64, 64, true},
    {"assets/try_wait.png", 64, 64, true},
    {"assets/app_icon.png", 48, 48, true},
    {"icons/flags/png/kr.png", 32, 24, false},
    {"icons/flags/png/kr@2x.png", 64, 48, false},
    {"icons/flags/png/us.png", 32, 24, false},
    {"icons/flags/png/jp.png", 32, 24, false},
    {"icons/flags/png/jp@2x.png", 64, 48, false},
    {"icons/flags/png/de.png", 32, 24, false},
    {"icons/flags/png/gb.png", 32, 24, false},
};

TEST(AppAssets, ImagesArePngsOfTheirSize) {
  for (const ImageCase& c : kImages) {
    SCOPED_TRACE(c.path);
    const auto bytes = ReadAll(kAssets / c.path);
    // Fatal, since the header fields of anything else would mean nothing; the size checks below
    // let the remaining images be checked too.
    ASSERT_TRUE(IsPngAt(bytes, 0));
    const PngInfo png = PngHeaderAt(bytes, 0);
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    EXPECT_EQ(png.depth, 8);
    // 6 is RGBA, 32 bits a pixel; 2 is RGB.
    EXPECT_TRUE(png.colourType == 6 || (!c.alpha && png.colourType == 2)) << png.colourType;
  }
}

struct IcoCase {
  fs::path path;
  std::set<std::uint32_t> sizes;
};

// Walks the icon directory: a header of 6 bytes with the number of entries, then 16 bytes for each
// entry, which give its size, bit depth, and the length and offset of its image.
TEST(AppAssets, IconFilesHoldEachSizeAsA32BitEntry) {
  const IcoCase cases[] = {
      {kAssets / "assets/try_on.ico", {16, 24, 32, 48}},
      {kAssets / "assets/try_off.ico", {16, 24, 32, 48}},
      {kAssets / "assets/try_wait.ico", {16, 24, 32, 48}},
      {kAssets / "assets/app_icon.ico", {16, 24, 32, 48, 256}},
      {TARVONETH_WINDOWS_APP_ICON, {16, 24, 32, 48, 256}},
  };
  for (const IcoCase& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto b = ReadAll(c.path);
    ASSERT_GE(b.size(), 6u);
    ASSERT_EQ(Le(b, 0, 2), 0u);
    ASSERT_EQ(Le(b, 2, 2), 1u);  // icon, not cursor
    const std::uint32_t count = Le(b, 4, 2);
    std::set<std::uint32_t> sizes;
    for (std::size_t i = 0; i < count; ++i) {
      // The third entry, i = 2, starts at 6 + 32 = 38.
      const std::size_t entry = 6 + 16 * i;
      // The directory has one byte for a side, which cannot hold 256, so the format writes that
      // size as 0.
      const std::uint32_t size = b.at(entry) == 0 ? 256 : b.at(entry);
      EXPECT_EQ(b.at(entry + 1) == 0 ? 256u : b.at(entry + 1), size);
      EXPECT_EQ(Le(b, entry + 6, 2), 32u);
      const std::uint32_t length = Le(b, entry + 8, 4);
      const std::uint32_t offset = Le(b, entry + 12, 4);
      // Added in 64 bits, because a 32-bit sum could wrap round to a small number and pass.
      ASSERT_LE(std::uint64_t{offset} + length, b.size());
      // The entry's own image agrees with the directory: a PNG, or a DIB of doubled height.
      if (IsPngAt(b, offset)) {
        EXPECT_EQ(PngHeaderAt(b, offset).width, size);
        EXPECT_EQ(PngHeaderAt(b, offset).height, size);
      } else {
        // 40 is the size of a BITMAPINFOHEADER, which starts the image directly, without the file
        // header of a .bmp.
        EXPECT_EQ(Le(b, offset, 4), 40u);
        EXPECT_EQ(Le(b, offset + 4, 4), size);
        // The height counts the colour rows and the rows of the mask below them: 96 for a 48-pixel
        // icon.
        EXPECT_EQ(Le(b, offset + 8, 4), 2 * size);
        EXPECT_EQ(Le(b, offset + 14, 2), 32u);
      }
      sizes.insert(size);
    }
    // Compared as whole sets, so a size too many fails as well as a missing one.
    EXPECT_EQ(sizes, c.sizes);
  }
}

TEST(AppAssets, FontsLoadWithFreeTypeUnderTheirFamilyNames) {
  struct FontCase {
    const char* file;
    const char* family;
    const char* style;
  };
  const FontCase cases[] = {
      {"Pretendard-Regular.otf", "Pretendard", "Regular"},
      {"Pretendard-SemiBold.otf", "Pretendard", "SemiBold"},
      {"Pretendard-Bold.otf", "Pretendard", "Bold"},
      {"Poppins-Regular.ttf", "Poppins", "Regular"},
      {"Poppins-SemiBold.ttf", "Poppins", "SemiBold"},
      {"Poppins-Bold.ttf", "Poppins", "Bold"},
  };
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.file);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, (kAssets / "fonts" / c.file).c_str(), 0, &face), 0);
    EXPECT_STREQ(face->family_name, c.family);
    EXPECT_STREQ(face->style_name, c.style);
    // Index 0 is FreeType's answer for a character that the font has no glyph for.
    EXPECT_NE(FT_Get_Char_Index(face, 'T'), 0u);
    // Pretendard is the default font because the machine has no Hangul font of its own.
    if (std::string(c.family) == "Pretendard") {
      // U+D55C is a Hangul syllable, so a Pretendard file cut down to Latin letters would fail
      // here.
      EXPECT_NE(FT_Get_Char_Index(face, 0xD55C), 0u);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

// Collects the two-letter codes from the package's SVG names and from the rendered PNGs, then
// compares the sets, so a flag without a rendering and a rendering without a flag both fail.
TEST(AppAssets, EveryTwoLetterFlagOfThePackageIsRendered) {
  std::set<std::string> svgs;
  for (const auto& e :
       fs::directory_iterator(fs::path(TARVONETH_NPM_DIR) / "flag-icons/flags/4x3")) {
    const std::string name = e.path().filename().string();
    // Two letters and ".svg" make six characters: "kr.svg" is taken, while a longer name such as
    // "gb-eng.svg" is left out.
    if (name.size() == 6 && name.ends_with(".svg"))
      svgs.insert(name.substr(0, 2));
  }
  std::set<std::string> pngs;
  std::set<std::string> twice;
  for (const auto& e : fs::directory_iterator(kAssets / "icons/flags/png")) {
    const std::string stem = e.path().stem().string();
    if (e.path().extension() != ".png")
      continue;
    // The stem "kr@2x" loses its last three characters and is counted as "kr".
    if (stem.ends_with("@2x"))
      twice.insert(stem.substr(0, stem.size() - 3));
    else
      pngs.insert(stem);
  }
  // Without this, a package folder with no flags and an output folder with no images would compare
  // equal and pass.
  EXPECT_GT(svgs.size(), 240u);
  EXPECT_EQ(pngs, svgs);
  EXPECT_EQ(twice, svgs) << "each flag also at 2x";
}

}  // namespace
