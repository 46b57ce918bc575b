#pragma once
// The installer's log, "LumoraInstall.log": in "Korvane" below the common application-data folder,
// or in "C:\" when that folder cannot be found. Every line is appended on its own (open, write,
// close), so that a line that cannot be written is dropped and the work goes on.
#include <string>

namespace lumora::periphinst {

class InstallLog {
 public:
  // `commonAppData` is the common application-data folder, or empty when it could not be found.
  explicit InstallLog(const std::string& commonAppData);

  // The text is written exactly as formatted: the lines carry their own line ends. Outside text
  // is always an argument here, never part of the format.
  void line(const char* format, ...) __attribute__((format(printf, 2, 3)));

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace lumora::periphinst
