// qorpack: builds, lists, extracts and verifies the program file `!QOR.EXE`.
//
//   qorpack build MANIFEST -o OUT     executable part + archive from a manifest
//   qorpack list FILE                 the "/DIR" table (UTF-8; --cp437 for raw bytes)
//   qorpack extract FILE DIR          every entry decoded into DIR/NAME.bin
//   qorpack verify FILE               check values, streams and our headers of all entries
//
// list, extract and verify take --base OFFSET for an archive at another offset.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "archive/listing.h"
#include "tools/qorpack/archive_file.h"
#include "tools/qorpack/encoder.h"
#include "tools/qorpack/manifest.h"

namespace {

using namespace qor;
namespace af = archive_format;

int Usage() {
  std::cerr << "usage: qorpack build MANIFEST -o OUT\n"
               "       qorpack list FILE [--base OFFSET] [--cp437]\n"
               "       qorpack extract FILE DIR [--base OFFSET]\n"
               "       qorpack verify FILE [--base OFFSET]\n";
  return 2;
}

// The code page 437 characters the listing uses, as UTF-8.
std::string ToUtf8(const std::string& cp437) {
  std::string out;
  for (char ch : cp437) {
    switch (static_cast<unsigned char>(ch)) {
      case 0xB3:
        out += "\u2502";
        break;
      case 0xB8:
        out += "\u2555";
        break;
      case 0xBE:
        out += "\u255B";
        break;
      case 0xC4:
        out += "\u2500";
        break;
      case 0xCD:
        out += "\u2550";
        break;
      case 0xD4:
        out += "\u2558";
        break;
      case 0xD5:
        out += "\u2552";
        break;
      case 0xE1:
        out += "\u00DF";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

std::string Trimmed(const af::ArchiveEntry& e) {
  std::string s(e.NameView());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int Build(const std::vector<std::string>& args) {
  std::string manifest, out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (manifest.empty()) {
      manifest = args[i];
    } else {
      return Usage();
    }
  }
  if (manifest.empty() || out.empty()) return Usage();
  const auto inputs = pack::LoadManifest(manifest);
  pack::WriteFileBytes(out, pack::BuildProgramFile(inputs));
  return 0;
}

int Verify(std::span<const std::uint8_t> file, std::uint32_t base) {
  int faults = 0;
  for (const pack::EntryReport& r : pack::VerifyEntries(file, base)) {
    if (r.fault) {
      std::cout << r.name << ": " << *r.fault << "\n";
      ++faults;
    } else {
      std::cout << r.name << ": ok, " << r.decoded << " bytes\n";
    }
  }
  if (faults) std::cout << faults << " faulty entries\n";
  return faults ? 1 : 0;
}

int Run(const std::vector<std::string>& argv) {
  if (argv.empty()) return Usage();
  const std::string cmd = argv[0];
  std::vector<std::string> rest(argv.begin() + 1, argv.end());
  if (cmd == "build") return Build(rest);

  std::uint32_t base = af::kBaseOffset;
  bool raw = false;
  std::vector<std::string> pos;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == "--base" && i + 1 < rest.size()) {
      base = static_cast<std::uint32_t>(std::stoul(rest[++i], nullptr, 0));
    } else if (rest[i] == "--cp437") {
      raw = true;
    } else {
      pos.push_back(rest[i]);
    }
  }
  if (pos.empty()) return Usage();
  const auto file = pack::ReadFileBytes(pos[0]);
  if (cmd == "list" && pos.size() == 1) {
    for (const auto& line : listing::DirectoryListing(pack::ReadDirectory(file, base))) {
      std::cout << (raw ? line.text : ToUtf8(line.text)) << "\n";
    }
    return 0;
  }
  if (cmd == "extract" && pos.size() == 2) {
    std::filesystem::create_directories(pos[1]);
    for (const auto& e : pack::ReadDirectory(file, base)) {
      std::vector<std::uint8_t> data;
      try {
        data = pack::LoadEntry(file, e, base);
      } catch (const pack::PackError& err) {
        throw pack::PackError(Trimmed(e) + ": " + err.what());
      }
      pack::WriteFileBytes(std::filesystem::path(pos[1]) / (Trimmed(e) + ".bin"), data);
    }
    return 0;
  }
  if (cmd == "verify" && pos.size() == 1) return Verify(file, base);
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "qorpack: " << e.what() << "\n";
    return 1;
  }
}
