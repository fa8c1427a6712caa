#include "tools/qorpack/commands.h"

#include <charconv>
#include <filesystem>
#include <set>

#include "archive/listing.h"
#include "platform/host_output.h"
#include "tools/qorpack/archive_file.h"
#include "tools/qorpack/entry_names.h"
#include "tools/qorpack/manifest.h"

namespace qor::pack {
namespace {

namespace af = archive_format;
namespace fs = std::filesystem;

constexpr int kFault = 1;
constexpr int kBadCommandLine = 2;

int Usage(std::ostream& err) {
  err << "usage: qorpack build MANIFEST -o OUT\n"
         "       qorpack list FILE [--base OFFSET] [--cp437]\n"
         "       qorpack extract FILE DIR [--base OFFSET]\n"
         "       qorpack verify FILE [--base OFFSET]\n";
  return kBadCommandLine;
}

// The code page 437 characters the listing's frame uses, as UTF-8.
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

// An archive offset: decimal, or hexadecimal after 0x; nothing that does not fit 32 bits.
std::optional<std::uint32_t> ParseOffset(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
  if (first == last || ec != std::errc{} || end != last) return std::nullopt;
  return value;
}

int Build(const std::vector<std::string>& args, std::ostream& err) {
  std::string manifest, out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (manifest.empty()) {
      manifest = args[i];
    } else {
      return Usage(err);
    }
  }
  if (manifest.empty() || out.empty()) return Usage(err);
  const std::vector<ResourceInput> inputs = LoadManifest(manifest);
  // Packing takes a moment per entry (a few hundred KB a second): each is named as it
  // starts, and its stored size ends the line when it is done.
  bool line_open = false;
  PackWatch watch;
  watch.packing = [&](const ResourceInput& in) {
    const std::array<char, 8> name = EntryName(in.name);
    err << "qorpack: " << std::string(name.begin(), name.end()) << " " << in.data.size()
        << " bytes ... " << std::flush;
    line_open = true;
  };
  watch.packed = [&](const ResourceInput&, const ArchiveEntry& e) {
    err << (e.StoredSize < e.OriginalSize ? "compressed to " : "stored, ") << e.StoredSize
        << " bytes\n";
    line_open = false;
  };
  std::vector<std::uint8_t> file;
  try {
    file = BuildProgramFile(inputs, watch);
  } catch (const PackError&) {
    if (line_open) err << "\n";  // the fault's message on a line of its own
    throw;
  }
  WriteFileBytes(out, file);
  err << "qorpack: wrote " << out << " (" << file.size() << " bytes, " << inputs.size()
      << (inputs.size() == 1 ? " entry)\n" : " entries)\n");
  return 0;
}

// The listing in UTF-8 with every byte of a name that is not printable escaped, or in
// code page 437 exactly as the program draws it.
int List(const FileBytes& file, std::uint32_t base, bool raw, std::ostream& out) {
  for (const listing::Line& line : listing::DirectoryListing(ReadDirectory(file, base))) {
    if (raw) {
      out << line.text << "\n";
    } else if (line.style == listing::Style::kBody) {
      // An entry line: the name's 8 bytes, then digits, blanks and dashes.
      out << EscapedName(std::string_view(line.text).substr(0, af::kNameLength))
          << line.text.substr(af::kNameLength) << "\n";
    } else {
      out << ToUtf8(line.text) << "\n";
    }
  }
  return 0;
}

// A file name as a file system that ignores case compares it.
std::string Folded(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

// Every entry decoded into DIR. An entry's name is bytes of the file, not a path: it is
// written as its plain file name (entry_names.h), with "~SLOT" added where that name, in
// any case, is taken already; each entry written under another name than its own is told.
// An entry that cannot be loaded or written is told and skipped; the others still go out.
int Extract(const FileBytes& file, std::uint32_t base, const fs::path& dir, std::ostream& err) {
  const std::vector<ArchiveEntry> entries = ReadDirectory(file, base);
  if (const std::string why = platform::MakeHostFolders(dir); !why.empty()) throw PackError(why);
  std::set<std::string> taken;  // names in lower case
  int faults = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ArchiveEntry& e = entries[i];
    const std::string shown =
        "entry " + std::to_string(i + 1) + " '" + EscapedName(TrimmedName(e)) + "'";
    std::string name = PlainFileName(e);
    if (taken.count(Folded(name))) name += "~" + std::to_string(i + 1);
    while (taken.count(Folded(name))) name += "~";
    taken.insert(Folded(name));
    const std::string file_name = name + ".bin";
    if (name != TrimmedName(e))
      err << "qorpack: " << shown << " is written as " << file_name << "\n";
    try {
      WriteFileBytes(dir / file_name, LoadEntry(file, e, base));
    } catch (const PackError& fault) {
      err << "qorpack: " << shown << ": " << fault.what() << "\n";
      ++faults;
    }
  }
  if (faults)
    err << "qorpack: " << faults << " of " << entries.size() << " entries not extracted\n";
  return faults ? kFault : 0;
}

int Verify(const FileBytes& file, std::uint32_t base, std::ostream& out) {
  int faults = 0;
  for (const EntryReport& r : VerifyEntries(file, base)) {
    if (r.fault) {
      out << EscapedName(r.name) << ": " << *r.fault << "\n";
      ++faults;
    } else {
      out << EscapedName(r.name) << ": ok, " << r.decoded << " bytes\n";
    }
  }
  if (faults) out << faults << " faulty entries\n";
  return faults ? kFault : 0;
}

int Run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  if (argv.empty()) return Usage(err);
  const std::string cmd = argv[0];
  const std::vector<std::string> rest(argv.begin() + 1, argv.end());
  if (cmd == "build") return Build(rest, err);

  std::uint32_t base = af::kBaseOffset;
  bool raw = false;
  std::vector<std::string> pos;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == "--base") {
      const std::optional<std::uint32_t> value =
          i + 1 < rest.size() ? ParseOffset(rest[++i]) : std::nullopt;
      if (!value) {
        err << "qorpack: --base takes the archive's file offset, 0 to 4294967295 (decimal, "
               "or hexadecimal after 0x)"
            << (i < rest.size() && rest[i] != "--base" ? ", not '" + EscapedName(rest[i]) + "'"
                                                       : std::string())
            << "\n";
        return kBadCommandLine;
      }
      base = *value;
    } else if (rest[i] == "--cp437") {
      raw = true;
    } else {
      pos.push_back(rest[i]);
    }
  }
  if (pos.empty()) return Usage(err);
  if (cmd == "list" && pos.size() == 1) return List(FileBytes(fs::path(pos[0])), base, raw, out);
  if (cmd == "extract" && pos.size() == 2)
    return Extract(FileBytes(fs::path(pos[0])), base, pos[1], err);
  if (cmd == "verify" && pos.size() == 1) return Verify(FileBytes(fs::path(pos[0])), base, out);
  return Usage(err);
}

}  // namespace

int RunQorpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    return Run(args, out, err);
  } catch (const std::exception& e) {
    err << "qorpack: " << e.what() << "\n";
    return kFault;
  }
}

}  // namespace qor::pack
