// Build-time tool: renders the 256 code page 437 characters of the CGA 8x8 TrueType font,
// replaces the four glyphs in which the video BIOS's 8x8 font differs, and writes the result as
// the C++ glyph table runtime::kFont8x8 (8 bytes a glyph, top row first, bit 7 leftmost).
// Given a third path, it also writes the font's own rendering, unchanged, as
// testing_support::kCgaFont8x8 for the tests.
// Usage: font_generator <font.ttf> <output.cpp> [<cga-output.cpp>]
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int kCellSize = 8;
// Rows of the cell above the baseline; the last row holds descenders.
constexpr int kAscentRows = 7;

// Code page 437 to Unicode. Codes 1..31 and 127 are the PC's graphic symbols; 0, 32 and 255
// (no-break space) are blank cells and are not rendered.
// clang-format off
constexpr std::array<char32_t, 256> kCodePage437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};
// clang-format on

using Glyph = std::array<std::uint8_t, kCellSize>;

// The font renders the CGA card's character ROM. The EGA and VGA BIOS ROMs carry their own 8x8
// font for text in graphics modes, and it differs from the CGA ROM's default font in exactly
// these four characters: club, spade, sun and "S". Each is checked against its CGA shape, so
// that another font file is refused rather than patched blindly, and then replaced. (Some
// emulators' VGA BIOS tables also redraw "2", ";" and several Greek letters; IBM's ROMs keep
// the CGA shapes there, and so does this table.)
struct BiosGlyph {
  int code;
  Glyph cga;
  Glyph bios;
};
// clang-format off
constexpr std::array<BiosGlyph, 4> kBiosGlyphs = {{
    {5, {0x38, 0x7C, 0x38, 0xFE, 0xFE, 0xD6, 0x10, 0x38}, {0x38, 0x7C, 0x38, 0xFE, 0xFE, 0x7C, 0x38, 0x7C}},
    {6, {0x10, 0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x10, 0x38}, {0x10, 0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x7C}},
    {15, {0x18, 0xDB, 0x3C, 0xE7, 0xE7, 0x3C, 0xDB, 0x18}, {0x99, 0x5A, 0x3C, 0xE7, 0xE7, 0x3C, 0x5A, 0x99}},
    {83, {0x78, 0xCC, 0x60, 0x30, 0x18, 0xCC, 0x78, 0x00}, {0x78, 0xCC, 0xE0, 0x70, 0x1C, 0xCC, 0x78, 0x00}},
}};
// clang-format on

bool IsBlank(int code) { return code == 0 || code == 32 || code == 255; }

// Renders one character in monochrome into its cell; false (with a message) when the font has
// no glyph for it or the glyph does not fit the cell.
bool RenderGlyph(FT_Face face, int code, Glyph& glyph) {
  glyph.fill(0);
  if (IsBlank(code)) return true;
  const char32_t unicode = kCodePage437[code];
  const FT_UInt index = FT_Get_Char_Index(face, unicode);
  if (index == 0) {
    std::fprintf(stderr, "font_generator: no glyph for code %d (U+%04X)\n", code,
                 static_cast<unsigned>(unicode));
    return false;
  }
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
    std::fprintf(stderr, "font_generator: cannot render code %d (U+%04X)\n", code,
                 static_cast<unsigned>(unicode));
    return false;
  }
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.rows > 0) {
    std::fprintf(stderr, "font_generator: code %d did not render in monochrome\n", code);
    return false;
  }
  const int top = kAscentRows - slot->bitmap_top;
  const int left = slot->bitmap_left;
  for (unsigned r = 0; r < bitmap.rows; ++r) {
    const unsigned char* line = bitmap.buffer + static_cast<long>(r) * bitmap.pitch;
    for (unsigned c = 0; c < bitmap.width; ++c) {
      if ((line[c / 8] & (0x80 >> (c % 8))) == 0) continue;
      const int y = top + static_cast<int>(r);
      const int x = left + static_cast<int>(c);
      if (y < 0 || y >= kCellSize || x < 0 || x >= kCellSize) {
        std::fprintf(stderr, "font_generator: code %d (U+%04X) reaches outside its 8x8 cell\n",
                     code, static_cast<unsigned>(unicode));
        return false;
      }
      glyph[y] = static_cast<std::uint8_t>(glyph[y] | (0x80 >> x));
    }
  }
  return true;
}

void PrintRows(const Glyph& glyph) {
  for (const std::uint8_t row : glyph) std::fprintf(stderr, " %02X", row);
}

// Checks that the rendering is the CGA font the BIOS glyphs are meant to replace, then
// replaces them; false (with a message) for any other font.
bool ReplaceBiosGlyphs(const char* fontPath, std::array<Glyph, 256>& glyphs) {
  for (const BiosGlyph& replacement : kBiosGlyphs) {
    Glyph& glyph = glyphs[replacement.code];
    if (glyph != replacement.cga) {
      std::fprintf(stderr, "font_generator: %s is not the CGA 8x8 font: code %d renders as",
                   fontPath, replacement.code);
      PrintRows(glyph);
      std::fprintf(stderr, ", not as");
      PrintRows(replacement.cga);
      std::fprintf(stderr, "; its BIOS shape cannot replace it (use fonts-pc's Px_IBM_CGA.ttf)\n");
      return false;
    }
    glyph = replacement.bios;
  }
  return true;
}

// Writes the glyphs as the definition of table (a qualified name) in a file that includes
// header, which declares it.
bool WriteTable(const char* path, const std::array<Glyph, 256>& glyphs, const char* header,
                const char* space, const char* table, const char* origin) {
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) {
    std::fprintf(stderr, "font_generator: cannot create %s\n", path);
    return false;
  }
  std::fprintf(
      out,
      "// Generated by font_generator at build time from %s; do not edit.\n"
      "// The 8x8 code page 437 glyphs: 8 bytes a character, top row first, bit 7 leftmost.\n"
      "#include \"%s\"\n\n"
      "namespace %s {\n\n"
      "const std::array<std::uint8_t, 2048> %s = {\n",
      origin, header, space, table);
  for (int code = 0; code < 256; ++code) {
    std::fprintf(out, "   ");
    for (const std::uint8_t row : glyphs[code]) std::fprintf(out, " 0x%02X,", row);
    std::fprintf(out, "  // %d\n", code);
  }
  std::fprintf(out, "};\n\n}  // namespace %s\n", space);
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "font_generator: cannot write %s\n", path);
    std::remove(path);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: font_generator <font.ttf> <output.cpp> [<cga-output.cpp>]\n");
    return 2;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "font_generator: cannot start FreeType\n");
    return 1;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(library, argv[1], 0, &face) != 0) {
    std::fprintf(stderr, "font_generator: cannot open the font %s\n", argv[1]);
    FT_Done_FreeType(library);
    return 1;
  }
  bool ok = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 &&
            FT_Set_Pixel_Sizes(face, 0, kCellSize) == 0;
  if (!ok)
    std::fprintf(stderr, "font_generator: %s has no Unicode map or no 8-pixel size\n", argv[1]);

  std::array<Glyph, 256> glyphs{};
  for (int code = 0; ok && code < 256; ++code) ok = RenderGlyph(face, code, glyphs[code]);
  std::array<Glyph, 256> biosGlyphs = glyphs;
  if (ok) ok = ReplaceBiosGlyphs(argv[1], biosGlyphs);
  if (ok && argc == 4) {
    ok = WriteTable(argv[3], glyphs, "tests/cga_font.h", "testing_support", "kCgaFont8x8",
                    "the PC font as it renders");
  }
  if (ok) {
    ok = WriteTable(argv[2], biosGlyphs, "runtime/text.h", "runtime", "kFont8x8",
                    "the PC font, with the video BIOS's own shapes for codes 5, 6, 15 and 83");
  }

  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok ? 0 : 1;
}
