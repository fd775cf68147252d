// The exported functions: argument checks, string copies in and out, and the hand-over to the
// plug-in object and the interface table. No exception leaves them.
#include "RegexgridInterface.h"

#include <cstring>
#include <exception>
#include <new>

#include "CInterpolPlugin.h"
#include "InterfaceTable.h"
#include "NumberText.h"

namespace {

CInterpolPlugin* Plugin(void* object) { return static_cast<CInterpolPlugin*>(object); }

// Copies text with its NUL when the buffer has room for both: 0, else -1 and the buffer alone.
int CopyWhole(const char* text, char* buffer, unsigned length) {
  std::size_t size = std::strlen(text) + 1;
  if (!buffer || length < size) return -1;
  std::memcpy(buffer, text, size);
  return 0;
}

// Fills the buffer with NULs and copies at most length - 1 characters of text.
void CopyCut(const std::string& text, char* buffer, unsigned length) {
  std::memset(buffer, 0, length);
  std::size_t n = text.size() < length - 1 ? text.size() : length - 1;
  std::memcpy(buffer, text.data(), n);
}

// The message of a run that an exception ended; left empty when even that cannot be stored.
void SetFailure(CInterpolPlugin& plugin, const char* text, const char* detail = "") noexcept {
  try {
    plugin.message = text;
    plugin.message += detail;
  } catch (...) {
    plugin.message.clear();
  }
}

}  // namespace

extern "C" {

int VorlanePluginInit(void) {
  PrintText(stderr, "VorlanePluginInit\n");
  return 1;
}

void* CreatePluginObject(void) {
  try {
    return new CInterpolPlugin;
  } catch (...) {
    return nullptr;
  }
}

int DeletePluginObject(void* object) {
  delete Plugin(object);
  return 0;
}

int GetPluginName(void*, char* buffer, unsigned length) {
  return CopyWhole(kPluginName, buffer, length);
}

int GetPluginFilterString(void*, char* buffer, unsigned length) {
  return CopyWhole(kPluginFilter, buffer, length);
}

int GetErrorMessage(void* object, char* buffer, int length) {
  if (!object) return 0;
  if (length < 1 || !buffer) return -1;
  const std::string& message = Plugin(object)->message;
  if (message.empty()) {
    buffer[0] = 0;
    return 0;
  }
  if (message.size() < static_cast<std::size_t>(length)) {
    std::memcpy(buffer, message.c_str(), message.size() + 1);
    return 1;
  }
  std::memcpy(buffer, message.data(), static_cast<std::size_t>(length) - 1);
  buffer[length - 1] = 0;
  return 2;
}

int SetProgressFunction(void* object, void* userData, ProgressFunction function) {
  if (!object) return 0;
  Plugin(object)->progressData = userData;
  Plugin(object)->progressFunction = function;
  return 1;
}

int RunVorlanePlugin(void* object) {
  if (!object) return 0;
  CInterpolPlugin* plugin = Plugin(object);
  try {
    return plugin->RunConversion();
  } catch (const std::exception& e) {
    SetFailure(*plugin, "Conversion stopped: ", e.what());
  } catch (...) {
    SetFailure(*plugin, "Conversion stopped by an unknown failure");
  }
  return -1;
}

int SetInputFiles(void* object, const char** names, int count) {
  if (!object) return 0;
  try {
    Plugin(object)->SetInputFiles(names, count);
  } catch (...) {
    Plugin(object)->inputFiles.clear();
  }
  return 0;
}

int SetOutputFile(void* object, const char* name) {
  if (!object) return 0;
  try {
    Plugin(object)->outputFile = name ? name : "";
  } catch (...) {
    Plugin(object)->outputFile.clear();
  }
  return 0;
}

int GetPluginInterfaces(void) { return static_cast<int>(ModuleInterfaceTable().Size()); }

int GetInterfaceName(void*, int index, char* buffer, unsigned length) {
  const InterfaceTable& table = ModuleInterfaceTable();
  if (index < 0 || static_cast<std::size_t>(index) >= table.Size()) return -1;
  if (!buffer || length == 0) return -1;
  CopyCut(table.names[index], buffer, length);
  return 0;
}

int GetInterfaceFilter(void*, const char* name, char* buffer, unsigned length) {
  if (!name) return 0;
  try {
    const InterfaceTable& table = ModuleInterfaceTable();
    int index = table.Find(name);
    if (index < 0) return 0;
    if (!buffer || length == 0) return -1;
    CopyCut(table.filters[index], buffer, length);
  } catch (...) {
    return -1;
  }
  return 0;
}

int SetLibFileName(void* selector, const char* path) {
  if (selector) return 0;
  if (!path) return -1;
  try {
    return ScanTaskFiles(path);
  } catch (...) {
    return -1;
  }
}

int SetInterface(void* object, const char* name) {
  if (!object) return 0;
  try {
    Plugin(object)->SetInterface(name);
  } catch (...) {
    Plugin(object)->taskFilePath.clear();
  }
  return 0;
}

int OnEdit(void) { return 0; }

}  // extern "C"
