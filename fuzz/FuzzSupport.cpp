#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <set>

FuzzFile FuzzStream(const std::string& bytes) {
  // tmpfile rather than fmemopen: fmemopen of zero bytes fails, and a real stream reads NULs and
  // line ends as the programs' own files do.
  FILE* f = std::tmpfile();
  if (!f) return FuzzFile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return FuzzFile(f);
}

namespace {

// Every file made, removed when the process ends, so that fuzzing leaves nothing behind.
std::set<std::string>& MadeFiles() {
  static std::set<std::string>* files = [] {
    auto* made = new std::set<std::string>;
    std::atexit([] {
      for (const auto& path : MadeFiles()) std::remove(path.c_str());
    });
    return made;
  }();
  return *files;
}

}  // namespace

std::string FuzzTempFile(const std::string& tag, const std::string& bytes) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/fuzz-" +
                     std::to_string(static_cast<long>(getpid())) + "-" + tag;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  MadeFiles().insert(path);
  return path;
}

std::vector<std::string> FuzzSplit(const uint8_t* data, std::size_t size, std::size_t parts) {
  std::vector<std::string> out(parts);
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t part = 0, pos = 0;
  while (pos <= text.size() && part < parts) {
    std::size_t end = text.find('\n', pos);
    std::size_t lineEnd = end == std::string::npos ? text.size() : end;
    std::string line = text.substr(pos, lineEnd - pos);
    if (line == "====" && part + 1 < parts) {
      ++part;
    } else {
      out[part] += line;
      if (end != std::string::npos) out[part] += '\n';
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return out;
}
