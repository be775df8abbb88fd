/*
 * Runs the built ukrtts program as a child process with given arguments, standard input text,
 * working directory and extra environment settings, then waits for it. It returns the exit code
 * and everything the child wrote to standard output and standard error. All three streams pass
 * through files in a temporary directory, which are read back only after the child has ended.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "fixtures.h"

namespace {
// Reads the whole file as bytes, in binary mode so nothing is translated.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}
}  // namespace

ToolRun RunTool(const std::vector<std::string>& arguments, std::string_view input, const std::string& directory,
                const std::vector<std::string>& environment)
{
    const TempDir streams;  // standard streams through files: no pipe can fill up
    const std::string in = streams.Write("stdin", input);
    const std::string out = streams.path + "/stdout";
    const std::string err = streams.path + "/stderr";
    // Without a given directory, the child runs in a fresh empty directory, so no stray default
    // dictionary is found.
    const TempDir empty_directory;
    const std::string& where = directory.empty() ? empty_directory.path : directory;

    // argv[0] is the program path. The pointers refer to the caller's strings, which outlive
    // execv.
    std::vector<char*> argv{const_cast<char*>(UKRTTS_PATH)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int in_fd = open(in.c_str(), O_RDONLY);
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Exit 126 marks a failure to set up the streams or the directory.
        if (in_fd < 0 || out_fd < 0 || err_fd < 0 || chdir(where.c_str()) != 0) _exit(126);
        dup2(in_fd, STDIN_FILENO);
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        // The locale variables are removed so the output does not depend on the caller's language
        // settings.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
        for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        execv(UKRTTS_PATH, argv.data());
        _exit(127);
    }
    ToolRun run;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return run;
    // Death by a signal is reported as 128 plus the signal number, so SIGSEGV (11) gives 139.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}
