// Paints the synthetic panorama into a file (8-bit RGB, rows top to bottom, no header), which the
// tests then read in place of painting it each (testing/nodal_clip.cpp). Written beside its name
// and renamed over it, so that a test never reads half a file.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/nodal_clip.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 1;
  }
  // Painted here, whatever the environment names.
  unsetenv("MARQUELLE_PAINTED_PANORAMA");
  const std::vector<std::uint8_t>& pixels =
      marquelle::testing::SyntheticPanorama::instance().pixels();
  const std::string target = argv[1];
  const std::string partial = target + ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(pixels.data()),
               static_cast<std::streamsize>(pixels.size()));
    if (!file.flush()) {
      std::fprintf(stderr, "cannot write %s\n", partial.c_str());
      return 1;
    }
  }
  if (std::rename(partial.c_str(), target.c_str()) != 0) {
    std::fprintf(stderr, "cannot rename %s to %s\n", partial.c_str(), target.c_str());
    return 1;
  }
  return 0;
}
