#pragma once
// The root, under which all machine state lives, and the mapping of Windows paths onto it.
//
// "C:\ProgramData\Korvane\x.log" maps to <root>/drive_c/ProgramData/Korvane/x.log: "\" and "/" are
// both separators, a "\\?\" prefix is dropped, a drive letter of either case maps to drive_<letter>,
// and "\\server\share\..." maps to <root>/unc/server/share/... . Windows paths compare without
// case, so each component is resolved against what exists: the exact name first, else the single
// entry that matches without case; a component that matches nothing keeps the name as given.
// "." and ".." are resolved by name and never climb above the drive. A path without a drive is
// relative to the current directory and is only re-separated.
#include <filesystem>
#include <string>
#include <string_view>

namespace plat {

// LUMORA_ROOT when set, else ~/.local/share/lumora/root.
std::filesystem::path rootDir();

std::filesystem::path mapPath(std::string_view windowsPath);

// The Windows form of a host path inside the root ("C:\..."); a path outside the root comes back in
// its host form.
std::string toWindowsPath(const std::filesystem::path& hostPath);

// Joins Windows path parts with one backslash between them.
std::string joinWindowsPath(std::string_view a, std::string_view b);

// The last component of a Windows path (after the last "\" or "/").
std::string_view windowsFileName(std::string_view path);

}  // namespace plat
