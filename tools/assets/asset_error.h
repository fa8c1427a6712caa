// The one error of the asset build: a file and what is wrong with it.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace qor::assets {

class AssetError : public std::runtime_error {
 public:
  AssetError(const std::filesystem::path& file, const std::string& fault)
      : std::runtime_error(file.string() + ": " + fault), file_(file), fault_(fault) {}
  const std::filesystem::path& file() const { return file_; }
  const std::string& fault() const { return fault_; }

 private:
  std::filesystem::path file_;
  std::string fault_;
};

}  // namespace qor::assets
