// qorpack: builds, lists, extracts and verifies the program file `!QOR.EXE`.
//
//   qorpack build MANIFEST -o OUT     executable part + archive from a manifest
//   qorpack list FILE                 the "/DIR" table (UTF-8; --cp437 for raw bytes)
//   qorpack extract FILE DIR          every entry decoded into DIR/NAME.bin
//   qorpack verify FILE               check values, streams and our headers of all entries
//
// list, extract and verify take --base OFFSET for an archive at another offset.
#include <iostream>

#include "tools/qorpack/commands.h"

int main(int argc, char** argv) {
  return qor::pack::RunQorpack(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                               std::cerr);
}
