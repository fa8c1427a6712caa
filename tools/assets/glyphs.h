// The letter shapes of the show: one block design per character on a grid of 11 rows,
// drawn by the font, the title and the main picture at their own cell sizes.
#pragma once

#include <string>
#include <vector>

namespace qor::assets {

inline constexpr int kDesignRows = 11;

struct GlyphDesign {
  char c;
  std::vector<std::string> rows;  // kDesignRows strings of '#' (ink) and '.'; blank: empty
  int blank_columns = 0;          // width of a glyph without rows (the space)
  int Columns() const { return rows.empty() ? blank_columns : static_cast<int>(rows[0].size()); }
};

// The 50 glyphs in font order: blank, A..Z, 0..9, then . , ! ? ' " - : ( ) / + and * (drawn as a
// diamond)
const std::vector<GlyphDesign>& GlyphDesigns();
const GlyphDesign& DesignFor(char c);

// A smooth ink mask of a design, each grid cell cell_w x cell_h pixels; outer corners are
// cut and inner corners filled by a triangle, so the blocks read as bold rounded strokes.
struct Mask {
  int width = 0, height = 0;
  std::vector<unsigned char> ink;
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           ink[static_cast<std::size_t>(y * width + x)];
  }
};
Mask DesignMask(const GlyphDesign& g, int cell_w, int cell_h);

// A line of text in these designs, one blank cell column between letters.
Mask TextMask(const std::string& text, int cell_w, int cell_h);

}  // namespace qor::assets
