#!/usr/bin/env bash
# Fails when a vendor header is included outside the backend that owns it.
set -u
src=${1:?source folder}
bad=0
if grep -rnE '#\s*include\s*[<"](SDL|GL/|ft2build\.h|freetype|fluidsynth|fontconfig)' "$src" \
     --include='*.h' --include='*.cpp' | grep -v "^$src/platform/sdl/"; then
  echo "vendor headers outside src/platform/sdl/" >&2
  bad=1
fi
if grep -rnE '#\s*include\s*[<"](png\.h|jpeglib\.h|iconv\.h)' "$src" \
     --include='*.h' --include='*.cpp' | grep -v "^$src/platform/"; then
  echo "image or iconv headers outside src/platform/" >&2
  bad=1
fi
exit $bad
