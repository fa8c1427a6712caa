// The resource archive: directory, lookup, loading, decompression and the listing.
#pragma once

namespace qor {

class Program;

class Archive {
 public:
  explicit Archive(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
