#include "ChildProgram.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

std::string ReadBack(FILE* f)
{
    std::string text;
    std::rewind(f);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    return text;
}

}  // namespace

ChildResult RunChildProgram(const std::string& path, const std::vector<std::string>& args,
                            const ChildSetup& setup)
{
    ChildResult result;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    if (!out || !err) return result;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int in = open(setup.inputPath.c_str(), O_RDONLY);
        if (in < 0) _exit(126);
        dup2(in, 0);
        close(in);
        if (setup.outputPath == kClosedOutput) {
            close(1);
        } else if (!setup.outputPath.empty()) {
            const int o = open(setup.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0) _exit(126);
            dup2(o, 1);
            close(o);
        } else {
            dup2(fileno(out), 1);
        }
        dup2(fileno(err), 2);
        if (setup.addressSpaceMegabytes > 0) {
            const rlim_t bytes = static_cast<rlim_t>(setup.addressSpaceMegabytes) << 20;
            struct rlimit limit = {bytes, bytes};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        result.exited = WIFEXITED(status);
        result.exitStatus = result.exited ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    result.out = ReadBack(out);
    result.err = ReadBack(err);
    std::fclose(out);
    std::fclose(err);
    return result;
}
