// Placeholder generator: writes an empty glyph table.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(out, "#include \"runtime/text.h\"\nnamespace runtime {\nconst std::array<std::uint8_t, 2048> kFont8x8{};\n}\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
