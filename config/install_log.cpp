#include "config/install_log.h"

#include <cstdarg>

#include "config/periphinst.h"
#include "platform/core/text.h"
#include "platform/shell/shell.h"

namespace lumora::periphinst {

InstallLog::InstallLog(const std::string& commonAppData) {
  std::string folder = commonAppData.empty() ? std::string("C:\\") : commonAppData + "\\Korvane";
  // A fresh machine may not have the folder yet; a failure only means the lines are dropped.
  plat::shell::createDirectories(folder);
  path_ = folder.back() == '\\' ? folder + std::string(kLogFileName) : folder + "\\" + std::string(kLogFileName);
}

void InstallLog::line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = plat::vformat(format, args);
  va_end(args);
  plat::shell::appendToFile(path_, text);
}

}  // namespace lumora::periphinst
