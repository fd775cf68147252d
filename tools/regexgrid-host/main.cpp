// regexgrid-host: runs a conversion of the plug-in the way the map program does. It loads the
// library, calls its exported functions in the map program's order and prints the run's message;
// with -v also the plug-in's name and filter, the interfaces, every progress report and the
// result code.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NumberText.h"
#include "RegexgridInterface.h"

namespace {

#ifndef REGEXGRID_DEFAULT_LIBRARY
#define REGEXGRID_DEFAULT_LIBRARY "libregexgrid.so"
#endif

const char* const kUsage =
    "Usage: regexgrid-host [-l LIB] [-i INTERFACE] [-v] -o OUTPUT INPUT...\n"
    "       regexgrid-host [-l LIB] --list\n"
    "\n"
    "Converts free-form text logs into one time-ordered table with the regexgrid plug-in,\n"
    "driving the plug-in as the map program does, and prints the conversion's summary.\n"
    "\n"
    "  -l LIB        the plug-in library (default: " REGEXGRID_DEFAULT_LIBRARY ")\n"
    "  -i INTERFACE  the conversion to run: the name of an interface, as --list prints it.\n"
    "                Without -i the task file is taken from the inputs: the first input whose\n"
    "                first line begins with \"#TASKFILE\".\n"
    "  --list        print the plug-in's name, filter and interfaces and stop\n"
    "  -v            also print the plug-in's name, filter and interfaces, every progress\n"
    "                report and the run's result code before the summary\n"
    "  -o OUTPUT     the table to write; an .xyz name (any case) gives the XYZ line table,\n"
    "                any other name the tab-separated gridding table. It must not be one of\n"
    "                the inputs or the task file.\n"
    "  -h, --help    print this text\n"
    "\n"
    "The interfaces are the task files of the \"taskfiles\" folder next to the library, and the\n"
    "built-in interface that takes its task file from the inputs. An input file that does not\n"
    "exist is named on standard error and ends the host before the run: nothing is converted\n"
    "and no output is written. The plug-in's own diagnostics go to standard error as well.\n"
    "\n"
    "Exit status:\n"
    "  0  the table was written with at least one record and every input was read (the\n"
    "     summary may still count formulas that could not be evaluated on some rows, or\n"
    "     output formats replaced)\n"
    "  1  the conversion failed or lost input: an input file does not exist, the run stopped\n"
    "     before the table (the summary says why), the task file could not be read to its end\n"
    "     (the summary names the block left open), the run saved no record (\"RECORDS SAVED: 0\":\n"
    "     a pattern that matches no line, a binary log, a main variable never found), or the\n"
    "     summary reports an \"Error ...\" line (an input that could not be opened or read, an\n"
    "     input no file description matches, a pattern that does not compile) or a write\n"
    "     error of the table\n"
    "  2  a usage or loading error\n";

struct Exports {
  decltype(&VorlanePluginInit) init;
  decltype(&CreatePluginObject) create;
  decltype(&DeletePluginObject) remove;
  decltype(&GetPluginName) name;
  decltype(&GetPluginFilterString) filter;
  decltype(&GetErrorMessage) message;
  decltype(&SetProgressFunction) progress;
  decltype(&RunVorlanePlugin) run;
  decltype(&SetInputFiles) inputs;
  decltype(&SetOutputFile) output;
  decltype(&GetPluginInterfaces) interfaces;
  decltype(&GetInterfaceName) interfaceName;
  decltype(&GetInterfaceFilter) interfaceFilter;
  decltype(&SetLibFileName) libFileName;
  decltype(&SetInterface) chooseInterface;
  decltype(&OnEdit) onEdit;
};

template <class F>
bool Find(void* library, const char* symbol, F& function) {
  function = reinterpret_cast<F>(dlsym(library, symbol));
  if (!function) PrintText(stderr, "regexgrid-host: the library has no function %s\n", symbol);
  return function != nullptr;
}

bool FindAll(void* library, Exports& e) {
  bool ok = true;
  ok &= Find(library, "VorlanePluginInit", e.init);
  ok &= Find(library, "CreatePluginObject", e.create);
  ok &= Find(library, "DeletePluginObject", e.remove);
  ok &= Find(library, "GetPluginName", e.name);
  ok &= Find(library, "GetPluginFilterString", e.filter);
  ok &= Find(library, "GetErrorMessage", e.message);
  ok &= Find(library, "SetProgressFunction", e.progress);
  ok &= Find(library, "RunVorlanePlugin", e.run);
  ok &= Find(library, "SetInputFiles", e.inputs);
  ok &= Find(library, "SetOutputFile", e.output);
  ok &= Find(library, "GetPluginInterfaces", e.interfaces);
  ok &= Find(library, "GetInterfaceName", e.interfaceName);
  ok &= Find(library, "GetInterfaceFilter", e.interfaceFilter);
  ok &= Find(library, "SetLibFileName", e.libFileName);
  ok &= Find(library, "SetInterface", e.chooseInterface);
  ok &= Find(library, "OnEdit", e.onEdit);
  return ok;
}

// True when the summary's counted messages (the lines between the records line and the first
// empty line, each ending in " count N") report an input that gave nothing or a write error.
bool SummaryReportsLoss(const std::string& message) {
  std::size_t start = message.find('\n');
  while (start != std::string::npos && start + 1 < message.size()) {
    const std::size_t end = message.find('\n', start + 1);
    const std::string line = message.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    if (line.empty()) break;
    const std::size_t count = line.rfind(" count ");
    if (count != std::string::npos) {
      const std::string text = line.substr(0, count);
      if (text.compare(0, 6, "Error ") == 0 || text == "Cannot write output file") return true;
    }
    start = end;
  }
  return false;
}

// The number of the summary's "RECORDS SAVED: N" line; -1 when the message has none.
int RecordsSaved(const std::string& message) {
  const char* const prefix = "RECORDS SAVED: ";
  if (message.compare(0, std::strlen(prefix), prefix) != 0) return -1;
  return std::atoi(message.c_str() + std::strlen(prefix));
}

// Names every input that cannot be found on standard error; true when there is none.
bool AllInputsExist(const std::vector<std::string>& inputs) {
  bool all = true;
  for (const std::string& input : inputs) {
    struct stat info {};
    if (stat(input.c_str(), &info) == 0) continue;
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
      PrintText(stderr, "regexgrid-host: input file %s does not exist: nothing converted\n", input.c_str());
    else
      PrintText(stderr, "regexgrid-host: input file %s cannot be examined (%s): nothing converted\n",
                input.c_str(), std::strerror(error));
    all = false;
  }
  return all;
}

// The progress function is registered as the map program does; data points to the -v flag.
void PrintProgress(void* data, int percent, const char* text) {
  if (!data || !*static_cast<const bool*>(data)) return;
  PrintText(stdout, "progress %d %s\n", percent, text ? text : "");
  std::fflush(stdout);
}

// The run's message, however long.
std::string Message(const Exports& e, void* object) {
  std::vector<char> buffer(4096);
  while (true) {
    int rc = e.message(object, buffer.data(), static_cast<int>(buffer.size()));
    if (rc != 2 || buffer.size() > (1u << 26)) return rc < 0 ? std::string() : std::string(buffer.data());
    buffer.resize(buffer.size() * 2);
  }
}

struct Options {
  std::string library = REGEXGRID_DEFAULT_LIBRARY;
  std::string interfaceName;
  bool haveInterface = false;
  bool list = false;
  bool verbose = false;
  std::string output;
  std::vector<std::string> inputs;
};

int Usage(const char* problem) {
  if (problem) PrintText(stderr, "regexgrid-host: %s\n\n", problem);
  PrintText(problem ? stderr : stdout, "%s", kUsage);
  return problem ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) return nullptr;
      return argv[++i];
    };
    if (arg == "-h" || arg == "--help") return Usage(nullptr);
    if (arg == "--list") {
      options.list = true;
    } else if (arg == "-v") {
      options.verbose = true;
    } else if (arg == "-l" || arg == "-i" || arg == "-o") {
      const char* v = value();
      if (!v) return Usage(("option " + arg + " needs a value").c_str());
      if (arg == "-l") options.library = v;
      else if (arg == "-o") options.output = v;
      else {
        options.interfaceName = v;
        options.haveInterface = true;
      }
    } else if (arg == "--") {
      for (++i; i < argc; ++i) options.inputs.push_back(argv[i]);
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      options.inputs.push_back(arg);
    }
  }
  if (!options.list && options.output.empty()) return Usage("no output file (-o OUTPUT)");
  if (!options.list && options.inputs.empty()) return Usage("no input file");

  // The plug-in finds its task files next to the library, so it gets the full path.
  char* resolved = realpath(options.library.c_str(), nullptr);
  std::string libraryPath = resolved ? resolved : options.library;
  std::free(resolved);
  void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    PrintText(stderr, "regexgrid-host: cannot load %s: %s\n", libraryPath.c_str(), dlerror());
    return 2;
  }
  Exports e{};
  if (!FindAll(library, e)) {
    dlclose(library);
    return 2;
  }

  e.init();
  int scanned = e.libFileName(nullptr, libraryPath.c_str());
  const bool describe = options.list || options.verbose;
  char text[1024];
  if (describe) {
    e.name(nullptr, text, sizeof text);
    PrintText(stdout, "plug-in: %s\n", text);
    e.filter(nullptr, text, sizeof text);
    PrintText(stdout, "filter: %s\n", text);
    if (scanned != 0) PrintText(stdout, "no taskfiles folder next to the library\n");
  }
  int count = e.interfaces();
  bool known = false;
  for (int i = 0; i < count; ++i) {
    char name[1024];
    char filter[1024] = "";
    e.interfaceName(nullptr, i, name, sizeof name);
    e.interfaceFilter(nullptr, name, filter, sizeof filter);
    if (describe) PrintText(stdout, "interface %d: %s | %s\n", i, name, filter);
    if (options.haveInterface && options.interfaceName == name) known = true;
  }
  if (options.list) {
    dlclose(library);
    return 0;
  }
  if (options.haveInterface && !known) {
    PrintText(stderr, "regexgrid-host: no interface is named \"%s\" (see --list)\n",
              options.interfaceName.c_str());
    dlclose(library);
    return 2;
  }

  // A missing input ends the host before the run: the run would create the output first, and
  // an input of that name would then read as an empty file.
  if (!AllInputsExist(options.inputs)) {
    dlclose(library);
    return 1;
  }

  void* object = e.create();
  if (!object) {
    PrintText(stderr, "regexgrid-host: the plug-in cannot create its object\n");
    dlclose(library);
    return 2;
  }
  if (options.haveInterface) e.chooseInterface(object, options.interfaceName.c_str());
  std::vector<const char*> names;
  for (const std::string& input : options.inputs) names.push_back(input.c_str());
  e.inputs(object, names.data(), static_cast<int>(names.size()));
  e.output(object, options.output.c_str());
  e.progress(object, &options.verbose, PrintProgress);
  int result = e.run(object);
  std::string message = Message(e, object);
  if (options.verbose) {
    PrintText(stdout, "result: %d\n", result);
    PrintText(stdout, "message:\n");
  }
  PrintText(stdout, "%s", message.c_str());
  if (!message.empty() && message.back() != '\n') PrintText(stdout, "\n");
  e.remove(object);
  dlclose(library);
  // A run that saved no record converted nothing, whatever else its summary says.
  const bool converted = result == 0 && RecordsSaved(message) > 0;
  return converted && !SummaryReportsLoss(message) ? 0 : 1;
}
