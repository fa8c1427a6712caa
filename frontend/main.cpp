// `qor`: the intro on an emulated PC, from the command line.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "frontend/cli.h"
#include "frontend/headless.h"
#include "frontend/host_checks.h"
#include "frontend/progress_line.h"
#include "frontend/render_module.h"
#ifdef QOR_HAVE_WINDOW
#include "frontend/window/window_front_end.h"
#endif

namespace {

// The folder that holds the running executable, where the build puts !QOR.EXE.
std::filesystem::path ExecutableFolder(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return self.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qor::frontend;
  std::vector<std::string> args(argv + 1, argv + argc);
  ParsedOptions parsed = ParseCommandLine(args);
  if (!parsed.error.empty()) {
    std::cerr << "qor: " << parsed.error << "\n";
    return kExitUsage;
  }
  Options& o = parsed.options;
  if (o.help) {
    std::cout << HelpText();
    return 0;
  }
  if (o.version) {
    std::cout << VersionText();
    return 0;
  }
  if (o.render_module) {
    if (o.quiet) o.render_module_args.push_back("--quiet");
    return RenderModuleMain(o.render_module_args);
  }
  if (!o.dir_given) o.machine.dos_dir = ExecutableFolder(argv[0]);
  std::error_code ec;
  if (!std::filesystem::is_directory(o.machine.dos_dir, ec)) {
    std::cerr << "qor: " << o.machine.dos_dir.string() << " is not a folder\n";
    return kExitUsage;
  }
  // A recording never replaces a file the machine reads.
  if (const std::string clash = RecordingOverMachineFile(o); !clash.empty()) {
    std::cerr << clash;
    return kExitHostError;
  }
  if (const std::string refused = OutputThatCannotBeWritten(o); !refused.empty()) {
    std::cerr << refused;
    return kExitHostError;
  }
  std::cerr << ProgramFileNote(o.machine.dos_dir);
  try {
    const bool ansi = isatty(STDOUT_FILENO) != 0;
    RunHooks headless;
    headless.status_line = IsLongRun(o) && StatusLineWanted(o.quiet);
#ifdef QOR_HAVE_WINDOW
    int code = o.headless ? RunIntro(o, std::cout, ansi, headless) : RunWindow(o, std::cout, ansi);
#else
    int code = RunIntro(o, std::cout, ansi, headless);
#endif
    if (code == kExitTimeLimit)
      std::cerr << "qor: stopped after " << *o.seconds << " emulated seconds\n";
    if (code == kExitReboot) std::cerr << "qor: Ctrl+Alt+Del reset the machine\n";
    return code;
  } catch (const std::exception& e) {
    std::cerr << "qor: " << e.what() << "\n";
    return kExitHostError;
  }
}
