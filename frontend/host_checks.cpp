#include "frontend/host_checks.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/dos_files.h"
#include "platform/host_file.h"
#include "platform/host_output.h"

namespace qor::frontend {

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramFile = "!QOR.EXE";
constexpr const char* kConfigFile = "!QOR.CFG";

bool SameHostFile(const fs::path& a, const fs::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  return a == b || fs::equivalent(a, b, ec);  // equivalent: hard links, case-blind folders
}

}  // namespace

std::string ProgramFileNote(const fs::path& dos_dir) {
  const std::string where = " in " + dos_dir.string();
  // A folder that cannot be listed shows the machine no files at all.
  if (DIR* listing = opendir(dos_dir.c_str())) {
    closedir(listing);
  } else {
    return "qor: note: cannot read the folder " + dos_dir.string() + ": " +
           platform::HostErrorWords(errno) + "; the machine sees no " + kProgramFile + "\n";
  }
  const std::optional<fs::path> file = platform::DosHostPath(dos_dir, kProgramFile);
  if (!file)
    return std::string("qor: note: ") + kProgramFile + where +
           " leads out of that folder; the machine sees no such file\n";
  std::error_code ec;
  const fs::file_status status = fs::status(*file, ec);
  if (status.type() == fs::file_type::not_found)
    return std::string("qor: note: there is no ") + kProgramFile + where + "\n";
  if (status.type() != fs::file_type::regular)
    return std::string("qor: note: ") + kProgramFile + where + " is not a file\n";
  const platform::HostFileResult r =
      platform::OpenHostFile(*file, platform::HostFileMode::kRead, true);
  if (r.file) {
    std::fclose(r.file);
    return {};
  }
  return "qor: note: cannot read " + std::string(kProgramFile) + where + ": " +
         platform::HostErrorWords(EACCES) + "\n";
}

std::string OutputThatCannotBeWritten(const Options& options) {
  std::vector<fs::path> files;
  if (!options.wav.empty()) files.push_back(options.wav);
  if (!options.video.empty()) files.push_back(options.video);
  for (const auto& shot : options.shots) files.push_back(shot.second);
  for (const auto& shot : options.window_shots) files.push_back(shot.second);
  for (const fs::path& file : files) {
    if (const std::string why = platform::OutputRefusal(file); !why.empty())
      return "qor: cannot write " + file.string() + ": " + why + "\n";
  }
  std::error_code ec;
  const fs::path& dir = options.record_dir;
  if (!dir.empty() && fs::exists(fs::symlink_status(dir, ec)) && !fs::is_directory(dir, ec))
    return "qor: cannot write frames into " + dir.string() + ": it is not a folder\n";
  return {};
}

std::string RecordingOverMachineFile(const Options& options) {
  std::vector<std::pair<std::string, fs::path>> outputs;
  if (!options.wav.empty()) outputs.emplace_back("--wav", options.wav);
  if (!options.video.empty()) outputs.emplace_back("--video", options.video);
  if (!options.record_dir.empty()) outputs.emplace_back("--record", options.record_dir);
  for (const auto& shot : options.shots) outputs.emplace_back("--shot", shot.second);
  for (const auto& shot : options.window_shots) outputs.emplace_back("--window-shot", shot.second);

  const fs::path folder = platform::FollowLinks(options.machine.dos_dir);
  for (const char* name : {kProgramFile, kConfigFile}) {
    const std::optional<fs::path> used = platform::DosHostPath(options.machine.dos_dir, name);
    const fs::path read = used ? platform::FollowLinks(*used) : fs::path();
    for (const auto& [option, path] : outputs) {
      const fs::path written = platform::FollowLinks(path);
      // Also a file that DOS would take for the name once it stands there.
      const std::optional<platform::DosName> as_dos =
          platform::HostEntryName(written.filename().string());
      const bool same_name =
          as_dos && as_dos->Text() == name && SameHostFile(written.parent_path(), folder);
      if (SameHostFile(written, read) || same_name)
        return "qor: " + option + " " + path.string() + " would write over " + name + " in " +
               options.machine.dos_dir.string() + ", which the machine reads; name another file\n";
    }
  }
  return {};
}

}  // namespace qor::frontend
