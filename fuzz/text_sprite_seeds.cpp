// Writes the seed corpus of text_sprite_fuzz: CP932 texts of the kinds that
// reach text sprites (kana and kanji with 0x5C trails, half-width kana,
// line breaks, invalid bytes, a lone lead byte, the length limit). Written
// as bytes: the fuzz build's compiler keeps literals in UTF-8.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0755);
  const std::vector<std::string> seeds = {
      "Player 1",
      "\x95\x5C\x8E\xA6\x83\x5C\x83\x74\x83\x67",  // 表示ソフト
      "\xB1\xB2\xB3 \xDF",                            // half-width kana
      "A\r\nB\nC&D",
      "\x80\xA0\xFD\xFE\xFF\x85\x40",
      "\x81\x0A" "A\x82",
      "\x87\x40\xFA\x40\xF0\x40\x81\x60",
      std::string(255, 'x'),
      std::string(256, '\x88'),
  };
  for (size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = dir + "/seed" + std::to_string(i);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
    std::fclose(f);
  }
  return 0;
}
