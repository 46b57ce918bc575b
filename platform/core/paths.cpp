/*
 * Turns Windows-style paths into host paths under rootDir() and back again. mapPath strips the
 * long-path and UNC prefixes and picks a base directory per drive or for UNC. It then splits and
 * normalises the components and resolves each one against the disk through appendResolved.
 * toWindowsPath undoes only the base-directory step, reading the drive letter or UNC marker from
 * the first component below the root.
 */
#include "platform/core/paths.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/core/text.h"

namespace fs = std::filesystem;

namespace plat {

fs::path rootDir() {
  // An empty LUMORA_ROOT counts as unset, and without a usable HOME the default root sits under
  // /tmp.
  if (const char* env = std::getenv("LUMORA_ROOT"); env && *env) return fs::path(env);
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local/share/lumora/root";
}

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> splitComponents(std::string_view s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (isSep(c)) {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

// Resolves "." and ".." by name, never above the first `fixed` components.
std::vector<std::string> normalise(std::vector<std::string> parts, std::size_t fixed) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i < fixed) {
      out.push_back(parts[i]);
    } else if (parts[i] == ".") {
      continue;
    } else if (parts[i] == "..") {
      // A ".." at the fixed depth is ignored. For example, with fixed 2, srv, share, .., .., x
      // becomes srv, share, x.
      if (out.size() > fixed) out.pop_back();
    } else {
      out.push_back(parts[i]);
    }
  }
  return out;
}

// Appends one component, preferring an existing entry whose name matches without case.
fs::path appendResolved(const fs::path& dir, const std::string& name) {
  fs::path exact = dir / name;
  std::error_code ec;
  // symlink_status is used so that a dangling symbolic link still counts as an existing exact
  // name.
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  std::string want = foldCase(name);
  fs::path found;
  int matches = 0;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (foldCase(it->path().filename().string()) == want) {
      found = it->path();
      ++matches;
    }
  }
  // Zero matches or several matches keep the name as given, so the path to a new file keeps the
  // caller's spelling.
  return matches == 1 ? found : exact;
}

}  // namespace

fs::path mapPath(std::string_view p) {
  // The long-path prefix, and its UNC form.
  bool unc = false;
  if (p.size() >= 4 && isSep(p[0]) && isSep(p[1]) && p[2] == '?' && isSep(p[3])) {
    p.remove_prefix(4);
    if (p.size() >= 4 && equalsNoCase(p.substr(0, 3), "UNC") && isSep(p[3])) {
      p.remove_prefix(4);
      unc = true;
    }
  } else if (p.size() >= 2 && isSep(p[0]) && isSep(p[1])) {
    p.remove_prefix(2);
    unc = true;
  }

  fs::path base;
  std::size_t fixed = 0;
  std::vector<std::string> parts;
  if (unc) {
    base = rootDir() / "unc";
    parts = splitComponents(p);
    // Server and share form the fixed prefix that ".." cannot remove; a shorter UNC path fixes
    // whatever it has.
    fixed = parts.size() < 2 ? parts.size() : 2;  // server and share
  } else if (p.size() >= 2 && p[1] == ':' &&
             ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'))) {
    // OR-ing 0x20 lowercases an ASCII letter, so C: and c: share drive_c.
    char drive = static_cast<char>(p[0] | 0x20);
    base = rootDir() / (std::string("drive_") + drive);
    parts = splitComponents(p.substr(2));
  } else {
    // A path with neither drive nor UNC prefix stays relative to the host's current directory;
    // only its backslashes change.
    std::string host(p);
    for (char& c : host)
      if (c == '\\') c = '/';
    return fs::path(host);
  }

  fs::path out = base;
  for (const std::string& part : normalise(std::move(parts), fixed)) out = appendResolved(out, part);
  return out;
}

std::string toWindowsPath(const fs::path& hostPath) {
  fs::path root = rootDir().lexically_normal();
  fs::path rel = hostPath.lexically_normal().lexically_relative(root);
  // A path outside the root shows up as a relative path starting with "..", and is returned in its
  // host form.
  if (rel.empty() || *rel.begin() == "..") return hostPath.string();
  auto it = rel.begin();
  std::string first = it->string();
  std::string out;
  if (first.size() == 7 && first.rfind("drive_", 0) == 0) {
    // Subtracting 32 uppercases the lowercase letter that mapPath stored, so drive_c becomes "C:".
    out = std::string(1, static_cast<char>(first[6] - 32)) + ":";
  } else if (first == "unc") {
    // UNC output starts with one backslash, and the first appended component adds the second,
    // giving \\srv\share\a.
    out = "\\";
  } else {
    return hostPath.string();
  }
  for (++it; it != rel.end(); ++it) {
    if (it->empty() || *it == ".") continue;
    out += "\\" + it->string();
  }
  // A bare drive comes out as "C:" and gets the backslash of a drive root.
  if (out.size() == 2) out += "\\";
  return out;
}

std::string joinWindowsPath(std::string_view a, std::string_view b) {
  while (!a.empty() && isSep(a.back())) a.remove_suffix(1);
  while (!b.empty() && isSep(b.front())) b.remove_prefix(1);
  std::string out(a);
  // One backslash is inserted even when either side is empty.
  out += '\\';
  out += b;
  return out;
}

std::string_view windowsFileName(std::string_view path) {
  std::size_t pos = path.find_last_of("\\/");
  // A path ending in a separator yields an empty name.
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

}  // namespace plat
