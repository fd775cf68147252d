#include "ProgramRun.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

std::string SourcefitPath()
{
    return std::string(SUITE_BINARY_DIR) + "/sourcefit/sourcefit";
}

RunningProgram::RunningProgram(const std::string& argv0, const std::vector<std::string>& args)
{
    // A child that ends early must not take the test down with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        return;
    std::string path = SourcefitPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    m_in = in[1];
    m_out = out[0];
    m_errFd = err[0];
}

RunningProgram::~RunningProgram()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    for (int fd : {m_in, m_out, m_errFd})
        if (fd >= 0)
            close(fd);
}

void RunningProgram::Write(const std::string& text)
{
    std::size_t done = 0;
    while (m_in >= 0 && done < text.size()) {
        // Keep the outputs flowing, so a chatty child never blocks while we write.
        struct pollfd p[3] = {{m_in, POLLOUT, 0}, {m_out, POLLIN, 0}, {m_errFd, POLLIN, 0}};
        if (poll(p, 3, 10000) <= 0)
            return;
        if (p[0].revents & (POLLERR | POLLHUP))
            return;
        if (p[0].revents & POLLOUT) {
            ssize_t n = write(m_in, text.data() + done, text.size() - done);
            if (n < 0 && errno != EINTR)
                return;
            if (n > 0)
                done += static_cast<std::size_t>(n);
        }
        if ((p[1].revents | p[2].revents) & (POLLIN | POLLHUP))
            Pump(0);
    }
}

void RunningProgram::CloseInput()
{
    if (m_in >= 0) {
        close(m_in);
        m_in = -1;
    }
}

bool RunningProgram::Pump(int timeoutMs)
{
    struct pollfd p[2];
    int n = 0;
    if (m_out >= 0)
        p[n++] = {m_out, POLLIN, 0};
    if (m_errFd >= 0)
        p[n++] = {m_errFd, POLLIN, 0};
    if (n == 0 || poll(p, static_cast<nfds_t>(n), timeoutMs) <= 0)
        return false;
    for (int k = 0; k < n; ++k) {
        if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buf[4096];
        ssize_t got = read(p[k].fd, buf, sizeof buf);
        bool isOut = p[k].fd == m_out;
        if (got > 0) {
            (isOut ? m_outText : m_err).append(buf, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            close(p[k].fd);
            (isOut ? m_out : m_errFd) = -1;
        }
    }
    return true;
}

bool RunningProgram::WaitForError(const std::string& text, int timeoutMs)
{
    for (int waited = 0; m_err.find(text) == std::string::npos; waited += 50) {
        if (waited > timeoutMs || (m_errFd < 0 && m_out < 0))
            return false;
        Pump(50);
    }
    return true;
}

void RunningProgram::Signal(int sig)
{
    if (m_pid > 0)
        kill(m_pid, sig);
}

ProgramResult RunningProgram::Finish()
{
    CloseInput();
    // Only quiet spells count as waiting: a program that writes a long table is not hanging. A
    // spell may be long: one differenced Jacobian of a large survey takes tens of seconds in the
    // sanitizer build on a loaded machine.
    for (int waited = 0; (m_out >= 0 || m_errFd >= 0) && waited < 300000;)
        if (!Pump(100)) waited += 100;
    if (m_out >= 0 || m_errFd >= 0)
        kill(m_pid, SIGKILL);  // it hangs: end it, the checks on its output then fail
    ProgramResult r;
    r.out = m_outText;
    r.err = m_err;
    int status = 0;
    if (m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid) {
        r.exited = WIFEXITED(status);
        r.exitStatus = r.exited ? WEXITSTATUS(status) : -1;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    m_pid = -1;
    return r;
}

ProgramResult RunSourcefit(const std::vector<std::string>& args, const std::string& input,
                           const std::string& argv0)
{
    RunningProgram program(argv0, args);
    program.Write(input);
    return program.Finish();
}
