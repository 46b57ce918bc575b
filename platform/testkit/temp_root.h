#pragma once
// A fresh root for one test: a temporary folder that LUMORA_ROOT names while the object lives.
#include <filesystem>
#include <string>

namespace plat::testing {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The host path of a Windows path in this root.
  std::filesystem::path host(const std::string& windowsPath) const;

 private:
  std::filesystem::path path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// Reads a whole file as bytes (empty when missing).
std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);

}  // namespace plat::testing
