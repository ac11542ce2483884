/*
 * Runs a program through fork and execve, and collects how it ended. A setup step that fails in
 * the child shows up as exit status 126, and a failed execve as 127, not as an exception.
 */
#include "tests/e2e/faults/Launcher.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

#include "tests/support/TempDir.h"

extern char** environ;

namespace Ombrix::Test {

pid_t start(const Launch& launch) {
    // Everything the child needs is made before the fork: it may only call async-signal-safe functions.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        // Comparing five characters includes the equals sign, so HOMEPAGE=x is kept.
        if (std::strncmp(*entry, "HOME=", 5) != 0) environment.emplace_back(*entry);
    }
    environment.push_back("HOME=" + launch.home);
    // These pointers lead into the strings of `environment` and `arguments`, which must not change
    // or grow from here on.
    std::vector<char*> envp, argv;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = launch.arguments;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Equal soft and hard limits keep the program from simply raising its soft one.
    const rlimit limit{launch.fileSizeLimit.value_or(RLIM_INFINITY), launch.fileSizeLimit.value_or(RLIM_INFINITY)};

    int pipe[2] = {-1, -1};
    // Close-on-exec drops both original ends at execve, so the program does not keep its own
    // pipe's reader open; the dup2 copies survive.
    if (launch.logReaderGone && ::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out =
            launch.logReaderGone ? pipe[1] : ::open(launch.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
        if (launch.fileSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (launch.logReaderGone) {
        ::close(pipe[0]);
        ::close(pipe[1]);
    }
    return child;
}

int waitFor(pid_t process) {
    int status = 0;
    // A signal may interrupt the wait, which is then repeated.
    while (::waitpid(process, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    // An exit with 3 gives 3; a death by SIGKILL gives -9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

Outcome run(const Launch& launch) {
    Outcome result;
    // Waiting comes first, so that the log holds all that the process wrote.
    result.status = waitFor(start(launch));
    if (!launch.logReaderGone) result.output = readFile(launch.log);
    return result;
}

}  // namespace Ombrix::Test
