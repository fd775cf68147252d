#include "OutputClash.h"

#include <vector>

#include "FileIdentity.h"
#include "NumberText.h"

namespace {

struct ReadFile {
    const char* what;  // how the message names it
    FileIdentity id;
};

struct WrittenFile {
    std::string name;
    const char* option;
    FileIdentity id;
};

}  // namespace

std::string OutputClash(const SourceFitOptions& options, int inputDescriptor)
{
    std::vector<ReadFile> inputs;
    inputs.push_back({"the survey table read on standard input",
                      FileIdentity::OfDescriptor(inputDescriptor)});
    if (options.pipeFlag)
        inputs.push_back({"the pipe line file read with -Pipe", FileIdentity::OfPath(options.pipeFile)});
    else if (!options.dipoleFile.empty())
        inputs.push_back({"the dipole list file read with -Dipoles",
                          FileIdentity::OfPath(options.dipoleFile)});

    std::vector<WrittenFile> outputs;
    if (!options.syntheticGridFile.empty())
        outputs.push_back({options.syntheticGridFile, "-SyntGrid",
                           FileIdentity::OfPath(options.syntheticGridFile)});
    if (options.pipeFlag && !options.overlayRoot.empty())
        for (const char* ending : {".line", ".pt"}) {
            const std::string name = options.overlayRoot + ending;
            outputs.push_back({name, "-Pipeout", FileIdentity::OfPath(name)});
        }

    for (const WrittenFile& output : outputs)
        for (const ReadFile& input : inputs)
            if (input.id.IsRegularFile() && output.id.SameFileAs(input.id))
                return FormatText("Output file %s (%s) is %s. Stop.\n", output.name.c_str(),
                                  output.option, input.what);
    return std::string();
}
