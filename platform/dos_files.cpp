// DOS file services (INT 21h 3Ch-42h, 4Eh) on the current directory, a host folder.
#include "platform/dos_files.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "platform/host_file.h"
#include "platform/host_output.h"
#include "platform/machine.h"
#include "platform/up_case.h"

namespace qor::platform {

namespace {

bool AllowedChar(unsigned char c) {
  if (c >= 0x80) return true;
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Whether an 11-character directory form matches a padded search pattern.
bool Matches(const std::string& pattern, const std::string& name) {
  for (std::size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

namespace fs = std::filesystem;

std::uint8_t HostAttributes(const fs::path& file) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) return 0x10;
  return static_cast<std::uint8_t>(0x20 | (HostReadOnly(file) ? 0x01 : 0));
}

// Whether `p` is `root` or lies below it; both absolute, without links and dots.
bool Within(const fs::path& root, const fs::path& p) {
  auto q = p.begin();
  for (const fs::path& part : root) {
    if (q == p.end() || *q != part) return false;
    ++q;
  }
  return true;
}

// Where a link of the folder finally leads, when that is inside the folder.
std::optional<fs::path> LinkTarget(const fs::path& root, const fs::path& link) {
  fs::path target = FollowLinks(link);
  if (target.empty() || !Within(root, target)) return std::nullopt;
  return target;
}

// The entry of the folder whose name matches case-insensitively, if any.
std::optional<HostEntry> FindEntry(const fs::path& folder, const DosName& name) {
  for (HostEntry& e : HostEntries(folder))
    if (e.name.Text() == name.Text()) return std::move(e);
  return std::nullopt;
}

// Where DOS finds `name` in the folder, or where a create puts it; nothing when the
// host entry of that spelling is no file of DOS.
std::optional<fs::path> HostPathOf(const fs::path& folder, const DosName& name) {
  if (std::optional<HostEntry> found = FindEntry(folder, name)) return std::move(found->target);
  fs::path fresh = folder / name.Text();
  std::error_code ec;
  if (fs::symlink_status(fresh, ec).type() != fs::file_type::not_found) return std::nullopt;
  return fresh;
}

}  // namespace

std::string DosName::Padded() const {
  auto spread = [](const std::string& part, std::size_t width) {
    std::string out;
    for (char c : part) {
      if (c == '*') break;
      out += c;
    }
    bool star = part.find('*') != std::string::npos;
    out.resize(width, star ? '?' : ' ');
    return out;
  };
  return spread(base, 8) + spread(ext, 3);
}

ParsedName ParseDosName(std::string_view text, bool wildcards) {
  ParsedName r;
  if (text.find_first_of("\\/:") != std::string_view::npos || text == "." || text == "..") {
    r.error = dos_error::kPathNotFound;
    return r;
  }
  std::size_t dot = text.find('.');
  std::string_view base = text.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  bool bad = base.empty() || ext.find('.') != std::string_view::npos;
  for (std::string_view part : {base, ext})
    for (char ch : part) {
      auto c = static_cast<unsigned char>(ch);
      if (!(AllowedChar(c) || (wildcards && (c == '?' || c == '*')))) bad = true;
    }
  if (bad) {
    r.error = dos_error::kFileNotFound;
    return r;
  }
  r.name.base = UpCase(base.substr(0, 8));
  r.name.ext = UpCase(ext.substr(0, 3));
  return r;
}

std::optional<DosName> HostEntryName(const std::string& host_name) {
  ParsedName p = ParseDosName(host_name, false);
  if (p.error || p.name.Text().size() != host_name.size()) return std::nullopt;
  return p.name;
}

std::vector<HostEntry> HostEntries(const fs::path& folder) {
  std::vector<HostEntry> out;
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return out;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::optional<DosName> name = HostEntryName(e.path().filename().string());
    if (!name) continue;
    std::optional<fs::path> target =
        e.is_symlink(ec) ? LinkTarget(root, e.path()) : std::optional<fs::path>(e.path());
    if (target) out.push_back({std::move(*name), e.path(), std::move(*target)});
  }
  // Sorted, so that every run and every host sees them in the same order.
  std::sort(out.begin(), out.end(), [](const HostEntry& a, const HostEntry& b) {
    return a.entry.filename() < b.entry.filename();
  });
  return out;
}

std::optional<fs::path> DosHostPath(const fs::path& folder, std::string_view name) {
  ParsedName p = ParseDosName(name, false);
  if (p.error) return std::nullopt;
  return HostPathOf(folder, p.name);
}

bool HostReadOnly(const fs::path& path) {
  std::error_code ec;
  const fs::perms perms = fs::status(path, ec).permissions();
  return !ec && (perms & fs::perms::owner_write) == fs::perms::none;
}

std::optional<HostEntry> Dos::Files::Find(const DosName& name) const {
  return FindEntry(dir, name);
}

Dos::Files::Open* Dos::Files::At(std::uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kHandleCount || !table[handle].file) return nullptr;
  return &table[handle];
}

int Dos::Files::FreeHandle() const {
  for (int h = kFirstFileHandle; h < kHandleCount; ++h)
    if (!table[static_cast<std::size_t>(h)].file) return h;
  return -1;
}

void Dos::Files::CloseAll() {
  for (Open& o : table) {
    if (o.file) std::fclose(o.file);
    o = Open{};
  }
}

DosResult Dos::Create(std::string_view name, std::uint8_t /*attributes*/) {
  ParsedName p = ParseDosName(name, false);
  if (p.error) return {0, p.error};
  int h = files_->FreeHandle();
  if (h < 0) return {0, dos_error::kTooManyOpenFiles};
  // A create replaces the folder's own entry, never what a link of it leads to: an entry
  // that is a link, or a file with other names (a hard link, perhaps to the program
  // file), is refused as a read-only file is, and so is a FIFO, a device or a folder.
  std::optional<HostEntry> found = files_->Find(p.name);
  const fs::path entry = found ? found->entry : files_->dir / p.name.Text();
  if (!found && !HostPathOf(files_->dir, p.name)) return {0, dos_error::kAccessDenied};
  if (found && HostReadOnly(found->entry)) return {0, dos_error::kAccessDenied};
  HostOutput out = HostOutput::Create(entry, OutputRule::kSoleLink);
  // The new, empty file takes the name at once, as DOS's create empties the file; the
  // writes then go to it in place.
  std::FILE* file = out.Commit() ? out.TakeFile() : nullptr;
  if (!file) return {0, dos_error::kAccessDenied};
  files_->table[static_cast<std::size_t>(h)] = {file, kOpenReadWrite};
  return {static_cast<std::uint32_t>(h), 0};
}

DosResult Dos::Open(std::string_view name, std::uint8_t mode) {
  std::uint8_t access = mode & 0x07;
  if (access > kOpenReadWrite) return {0, dos_error::kInvalidAccess};
  ParsedName p = ParseDosName(name, false);
  if (p.error) return {0, p.error};
  int h = files_->FreeHandle();
  if (h < 0) return {0, dos_error::kTooManyOpenFiles};
  std::optional<HostEntry> found = files_->Find(p.name);
  if (!found) return {0, dos_error::kFileNotFound};
  // Written only in a regular file of its own: not through a link, not in a file with
  // other names.
  if (access != kOpenRead &&
      (HostReadOnly(found->target) || !OutputRefusal(found->entry, OutputRule::kSoleLink).empty()))
    return {0, dos_error::kAccessDenied};
  HostFileResult r = OpenHostFile(
      found->target, access == kOpenRead ? HostFileMode::kRead : HostFileMode::kReadWrite, false);
  if (r.error == HostFileError::kMissing) return {0, dos_error::kFileNotFound};
  if (!r.file) return {0, dos_error::kAccessDenied};
  files_->table[static_cast<std::size_t>(h)] = {r.file, access};
  return {static_cast<std::uint32_t>(h), 0};
}

std::uint16_t Dos::Close(std::uint16_t handle) {
  Files::Open* o = files_->At(handle);
  if (!o) return dos_error::kInvalidHandle;
  std::fclose(o->file);
  *o = Files::Open{};
  return 0;
}

DosResult Dos::Read(std::uint16_t handle, FarPtr buffer, std::uint16_t count) {
  Files::Open* o = files_->At(handle);
  if (!o) return {0, dos_error::kInvalidHandle};
  if (o->mode == kOpenWrite) return {0, dos_error::kAccessDenied};
  std::vector<std::uint8_t> bytes(count);
  std::fseek(o->file, 0, SEEK_CUR);  // switching between reading and writing
  std::size_t got = std::fread(bytes.data(), 1, bytes.size(), o->file);
  m_.mem().CopyIn(buffer, std::span(bytes.data(), got));
  m_.ChargeMove(static_cast<std::int64_t>(got));  // from DOS's buffers to the caller's
  return {static_cast<std::uint32_t>(got), 0};
}

DosResult Dos::Write(std::uint16_t handle, FarPtr buffer, std::uint16_t count) {
  Files::Open* o = files_->At(handle);
  if (!o) return {0, dos_error::kInvalidHandle};
  if (o->mode == kOpenRead) return {0, dos_error::kAccessDenied};
  std::fseek(o->file, 0, SEEK_CUR);
  if (count == 0) {  // a write of no bytes cuts the file at the current position
    if (std::fflush(o->file) != 0 || ::ftruncate(::fileno(o->file), ftello(o->file)) != 0)
      return {0, dos_error::kAccessDenied};
    return {0, 0};
  }
  std::vector<std::uint8_t> bytes(count);
  m_.mem().CopyOut(buffer, bytes);
  std::size_t put = std::fwrite(bytes.data(), 1, bytes.size(), o->file);
  // A full disk takes nothing: DOS then answers with a count short of the one asked for.
  if (std::fflush(o->file) != 0) put = 0;
  return {static_cast<std::uint32_t>(put), 0};
}

DosResult Dos::Seek(std::uint16_t handle, std::int32_t offset, std::uint8_t whence) {
  Files::Open* o = files_->At(handle);
  if (!o) return {0, dos_error::kInvalidHandle};
  if (whence > kSeekEnd) return {0, dos_error::kInvalidFunction};
  std::int64_t base = 0;
  if (whence == kSeekCurrent) base = ftello(o->file);
  if (whence == kSeekEnd) {
    std::fseek(o->file, 0, SEEK_END);
    base = ftello(o->file);
  }
  std::int64_t pos = base + offset;
  if (pos < 0 || pos > 0xFFFFFFFF) return {0, dos_error::kInvalidFunction};
  fseeko(o->file, static_cast<off_t>(pos), SEEK_SET);
  return {static_cast<std::uint32_t>(pos), 0};
}

DosResult Dos::FileSize(std::uint16_t handle) {
  DosResult here = Seek(handle, 0, kSeekCurrent);
  if (!here.ok()) return here;
  DosResult end = Seek(handle, 0, kSeekEnd);
  Seek(handle, static_cast<std::int32_t>(here.value), kSeekSet);
  return end;
}

Dos::FindResult Dos::FindFirst(std::string_view pattern, std::uint8_t attributes) {
  ParsedName p = ParseDosName(pattern, true);
  if (p.error) return {p.error, 0, 0, {}};
  if (attributes == 0x08) return {dos_error::kNoMoreFiles, 0, 0, {}};  // volume label: none
  std::string want = p.name.Padded();
  for (const HostEntry& e : HostEntries(files_->dir)) {
    if (!Matches(want, e.name.Padded())) continue;
    std::uint8_t attr = HostAttributes(e.target);
    // Hidden, system and directory entries only when the mask asks for them.
    if (attr & 0x16 & ~attributes) continue;
    // A FIFO, a device or a socket is listed with no bytes (and cannot be opened).
    std::error_code ec;
    std::uintmax_t size = fs::is_regular_file(e.target, ec) ? fs::file_size(e.target, ec) : 0;
    return {0, attr, static_cast<std::uint32_t>(ec ? 0 : size), e.name.Text()};
  }
  return {dos_error::kNoMoreFiles, 0, 0, {}};
}

}  // namespace qor::platform
