// Main part set-up: tables, mode, title and frames, picture and font, music, raster.
#pragma once

namespace qor {

class Program;

class MainPart {
 public:
  explicit MainPart(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
