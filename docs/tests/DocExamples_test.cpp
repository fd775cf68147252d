// Runs the worked examples of the pages under docs/ and compares their shown output.
//
// A page marks what is run in its fenced blocks' info strings:
//   ```sh example        lines "$ command" run in order (a command ending in " \" goes on in the
//                        next line); the lines below a command up to the next one are its shown
//                        output, which must equal what the command writes (standard output and
//                        standard error together), line for line; a line "..." stands for any
//                        number of lines, and trailing blanks do not count.
//   ```text file=NAME    the block's text is written to NAME before the blocks below it run.
// Each page runs in a folder of its own under the build folder, in which examples/ is the
// source tree's, and with the built programs first on PATH.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct DocCommand {
    int line = 0;  // page line of the "$" line
    std::string command;
    std::vector<std::string> shown;
};

struct DocStep {
    // A file to write (fileName set) or a command to run.
    std::string fileName;
    std::string fileText;
    DocCommand command;
};

std::string RightTrimmed(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.pop_back();
    return s;
}

std::vector<std::string> Words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The page's example steps in page order.
std::vector<DocStep> ReadSteps(const std::string& path)
{
    std::ifstream in(path);
    std::vector<DocStep> steps;
    std::string line;
    int number = 0;
    enum { kProse, kOther, kExample, kFile } state = kProse;
    DocStep file;
    while (std::getline(in, line)) {
        ++number;
        line = RightTrimmed(line);
        if (line.rfind("```", 0) == 0) {
            if (state != kProse) {
                if (state == kFile)
                    steps.push_back(file);
                state = kProse;
                continue;
            }
            state = kOther;
            for (const std::string& word : Words(line.substr(3))) {
                if (word == "example")
                    state = kExample;
                else if (word.rfind("file=", 0) == 0) {
                    state = kFile;
                    file = DocStep();
                    file.fileName = word.substr(5);
                }
            }
            continue;
        }
        if (state == kFile) {
            file.fileText += line + "\n";
        } else if (state == kExample) {
            if (line.rfind("$ ", 0) == 0) {
                DocStep step;
                step.command.line = number;
                step.command.command = line.substr(2);
                while (!step.command.command.empty() && step.command.command.back() == '\\' &&
                       std::getline(in, line)) {
                    ++number;
                    step.command.command += "\n" + RightTrimmed(line);
                }
                steps.push_back(step);
            } else if (!steps.empty() && steps.back().fileName.empty()) {
                steps.back().command.shown.push_back(line);
            }
        }
    }
    return steps;
}

// The command's standard output and standard error, one entry per line.
std::vector<std::string> RunCommand(const std::string& folder, const std::string& command)
{
    const std::string script = "cd '" + folder + "' && { " + command + "\n} 2>&1";
    std::vector<std::string> lines;
    FILE* pipe = popen(script.c_str(), "r");
    if (!pipe)
        return lines;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    pclose(pipe);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(RightTrimmed(line));
    return lines;
}

// Whether actual[a..] matches shown[s..], "..." standing for any run of lines.
bool Matches(const std::vector<std::string>& shown, size_t s, const std::vector<std::string>& actual,
             size_t a)
{
    if (s == shown.size())
        return a == actual.size();
    if (shown[s] == "...") {
        for (size_t k = a; k <= actual.size(); ++k)
            if (Matches(shown, s + 1, actual, k))
                return true;
        return false;
    }
    return a < actual.size() && actual[a] == shown[s] && Matches(shown, s + 1, actual, a + 1);
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "    " + line + "\n";
    return text;
}

class DocExamples : public testing::TestWithParam<const char*> {};

TEST_P(DocExamples, ShowWhatTheProgramsWrite)
{
    const std::string page = std::string(SUITE_SOURCE_DIR) + "/docs/" + GetParam();
    const std::vector<DocStep> steps = ReadSteps(page);
    int commands = 0;
    for (const DocStep& step : steps)
        commands += step.fileName.empty() ? 1 : 0;
    ASSERT_GT(commands, 0) << page << " holds no example command";

    std::string stem = GetParam();
    stem = stem.substr(0, stem.find('.'));
    const std::string folder = std::string(SUITE_BINARY_DIR) + "/docs/examples/" + stem;
    ASSERT_EQ(0, std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "' && ln -s '" +
                              SUITE_SOURCE_DIR + "/examples' '" + folder + "/examples'")
                                 .c_str()));
    setenv("PATH", (std::string(DOCS_PROGRAM_PATH) + ":" + std::getenv("PATH")).c_str(), 1);
    setenv("LC_ALL", "C", 1);

    for (const DocStep& step : steps) {
        if (!step.fileName.empty()) {
            std::ofstream out(folder + "/" + step.fileName);
            out << step.fileText;
            continue;
        }
        const std::vector<std::string> actual = RunCommand(folder, step.command.command);
        EXPECT_TRUE(Matches(step.command.shown, 0, actual, 0))
            << GetParam() << ":" << step.command.line << ": $ " << step.command.command
            << "\nshown:\n" << Joined(step.command.shown) << "written:\n" << Joined(actual);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, DocExamples, testing::Values("sourcefit.md", "arrayfit.md", "taskfiles.md", "polytrace.md"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
