// The `qorpack` command line: build, list, extract and verify, with their messages and
// exit codes (0 done, 1 a fault of the input or the host, 2 a bad command line).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qor::pack {

// Runs one command; `args` are the words after the program name. The results go to `out`,
// every message to `err`.
int RunQorpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qor::pack
