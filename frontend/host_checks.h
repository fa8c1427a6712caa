// What `qor` looks at on the host before a run: whether the DOS folder holds a program
// file the machine can open, whether a recording would write over a file the machine
// reads, and whether each recording names something a file can be written to. Nothing
// is opened but the program file (without waiting), so nothing can wait.
#pragma once

#include <filesystem>
#include <string>

#include "frontend/cli.h"

namespace qor::frontend {

// A note for the user when the machine will find no program file to read in `dos_dir`:
// none there, something that is no file, or a link that leads out of the folder. Empty
// when there is one.
std::string ProgramFileNote(const std::filesystem::path& dos_dir);

// The complaint about the first recording of `options` (--wav, --video, --record, --shot,
// --window-shot) that would write over !QOR.EXE or !QOR.CFG of the DOS folder, however its
// path is spelt: through links, dots, another case or another hard link. Empty when none
// does.
std::string RecordingOverMachineFile(const Options& options);

// The complaint about the first recording of `options` that names something no file can
// be written to: a FIFO, a device, a folder, a symbolic link or a missing folder (and for
// --record, something there that is no folder). Empty when there is none. Looked at
// before the run, so that no recording is found unwritable at its end.
std::string OutputThatCannotBeWritten(const Options& options);

}  // namespace qor::frontend
