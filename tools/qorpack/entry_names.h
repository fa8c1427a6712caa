// Entry names on the host side. In the archive a name is 8 bytes of whatever the file
// holds; the packer writes only plain characters there, and whatever reads names from a
// file shows them escaped and never takes them as paths.
#pragma once

#include <string>
#include <string_view>

#include "archive/format.h"

namespace qor::pack {

// Letters, digits and the punctuation DOS allows in file names, without the dot: a name of
// these alone is never a path, a hidden file, a device path or a terminal control.
bool IsPlainNameChar(char c);

// Printable ASCII as it is, a backslash doubled, every other byte as \xHH: safe to write
// to a terminal, and unambiguous.
std::string EscapedName(std::string_view raw);

// The name without its padding blanks.
std::string TrimmedName(const archive_format::ArchiveEntry& e);

// The host file name (without extension) `qorpack extract` gives an entry: the trimmed
// name with every byte that is not plain replaced by '_', "_" for an empty name.
std::string PlainFileName(const archive_format::ArchiveEntry& e);

}  // namespace qor::pack
