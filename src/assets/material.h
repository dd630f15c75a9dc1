#pragma once
// Materials of a MOD2 layer: a texture (found by name through a fixed
// search), two drawing flags and the polygons drawn with it, each polygon a
// triangle fan in the layer's index buffer. A texture may be a TXA texture
// animation: a text list of frame images with durations, stepped once per
// drawn frame.
//
// What a loaded material holds is shared with its copies: the polygons, a
// texture it loaded itself and the TXA frames are reference counted and
// released when the last material using them lets go. Textures of the stage
// list and the common textures belong to g_common and are never released by
// a material. The TXA position is each material's own.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu.h"

class CMeshBuffer;
class FileReader;

// Owns one texture loaded from a file; releases it through the engine's
// release function (which also clears the texture cache) when destroyed.
class TextureRef {
 public:
  explicit TextureRef(plat::TextureId texture) : id(texture) {}
  ~TextureRef();
  TextureRef(const TextureRef&) = delete;
  TextureRef& operator=(const TextureRef&) = delete;
  plat::TextureId id;
};
using SharedTexture = std::shared_ptr<TextureRef>;

class CPolygon {
 public:
  // Reads one polygon record at the running index place: n, the lowest and
  // highest vertex index (ignored: both are computed from the indices), n
  // 32-bit indices written as 16 bits from place *position on; *position
  // grows by n. 0 ("%sが壊れています。" reported) when the record is cut, n is
  // negative or above 65535, the fans run past the layer's index count, or a
  // stored index is not a vertex of the layer.
  int Read(FileReader& reader, CMeshBuffer* mesh, int index_count, int* position);
  // CMeshBuffer::DrawFan of this polygon.
  int Draw() const;

  int32_t n = 0;              // index count
  int32_t start = 0;          // first place in the index buffer
  CMeshBuffer* mesh = nullptr;
  int32_t lowest = 0;         // lowest vertex index used
  int32_t highest = 0;        // highest vertex index used
};

// The polygons of a material and the one triangle list they make.
struct MaterialPolygons {
  std::vector<CPolygon> polygons;  // polygons of fewer than 3 indices are left out
  int32_t list_start = 0;          // first place of the triangle list
  int32_t list_triangles = 0;      // its triangles (the sum of n - 2)
  int32_t lowest = 0, highest = -1;  // vertex range of all polygons
};

// The frames of a TXA animation.
struct TxaFrames {
  std::vector<SharedTexture> frames;  // null: the frame's image failed; drawn untextured
  std::vector<int32_t> durations;     // drawn frames
  int32_t loop = 0;                   // the "ROOP" value: nonzero restarts after the last frame
};

class CMaterial {
 public:
  CMaterial() { Reset(); }
  ~CMaterial() = default;
  CMaterial(const CMaterial&) = delete;
  CMaterial& operator=(const CMaterial&) = delete;

  void Reset();  // no texture, no polygons, flags 0

  // Reads a material record (texture name line, smooth, two-sided, colour,
  // polygon count, polygons) and finds its texture. Polygons take places
  // from *position on. 1: done. 0: the reason has been reported.
  int Read(FileReader& reader, CMeshBuffer* mesh, int index_count, int* position);
  // Advances a texture animation, sets the texture, culling and shading,
  // draws the polygons and restores culling and shading. 0: a draw failed
  // (reported; the states are then left as they are).
  int Draw();
  // "" releases the texture and leaves the material untextured (1). Else
  // the ".bmp" file of the path's stem, or the ".dds" file; neither:
  // "%sは存在しません。" with the ".bmp" path and 0.
  int LoadTexture(const char* path);
  // Loads a TXA file as the material's texture animation. 0: reported
  // ("このファイルは、TXAファイルではありません。", "%sが壊れています。" for a
  // frame count below 1, "%sが見つかりません。").
  int LoadTxa(const char* path);
  void AdvanceTxa();
  void RestartTxa();  // frame 0 again (animated materials only)
  // The common texture whose ".bmp" name equals `name`; 0 when none is.
  static plat::TextureId FindCommonTexture(const char* name);
  // 1 when `name` is one of the ten common texture names.
  static int IsCommonTextureName(const char* name);
  // This material becomes a copy: shared polygons and textures, its own
  // animation position.
  void CopyFrom(const CMaterial& other);
  void Release();  // lets go of everything, then Reset

  std::shared_ptr<const MaterialPolygons> geometry;
  int32_t polygon_count;        // polygons kept
  plat::TextureId texture;      // drawn now; 0 = none
  SharedTexture texture_owner;  // keeps a texture this material loaded alive
  uint8_t two_sided;            // drawn without back-face culling
  uint8_t smooth;               // Gouraud shading; 0: flat
  uint32_t colour;              // from the file; not used in drawing
  CMeshBuffer* mesh;            // the layer's mesh buffer
  uint8_t shared_texture;       // the texture belongs to the stage list or the common textures
  std::shared_ptr<const TxaFrames> txa;
  int32_t frame_count;
  uint8_t animated;             // plays a texture animation
  int32_t frame_index;
  int32_t frame_counter;
  int32_t loop;
  uint8_t finished;             // a non-looping animation has passed its last frame

 private:
  // The texture search of LoadTexture into `out` (none for "").
  int LoadTextureRef(const char* path, SharedTexture& out);
  int FindTexture(const char* name);
  int ReadPolygons(FileReader& reader, int32_t count, int index_count, int* position);
};
