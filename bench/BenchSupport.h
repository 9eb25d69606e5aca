#pragma once

// What the benchmarks share: the folder of the shared test images, and running a peer program
// the way a user would, its output thrown away.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace lumorabench {

// The file at a path inside the shared test images, or empty when it cannot be found. The
// folder is $LUMORA_TEST_IMAGES, else ../shared/testimages from the working folder or from the
// project folder above the build folder.
inline std::string testImage(const std::string &relative)
{
    std::vector<std::string> roots;
    if (const char *env = std::getenv("LUMORA_TEST_IMAGES"))
        roots.emplace_back(env);
    roots.emplace_back("../shared/testimages");
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string folder(exe, std::size_t(n));
        folder.erase(folder.rfind('/'));
        roots.push_back(folder + "/../../../shared/testimages");
    }
    for (const std::string &root : roots) {
        const std::string path = root + '/' + relative;
        if (std::ifstream(path).good())
            return path;
    }
    return {};
}

// Runs the program (found on PATH) with the arguments, its standard output and error going to
// /dev/null, and waits for it; true when it ran and exited with status 0.
inline bool runQuietly(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = 0;
    const bool spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return spawned && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace lumorabench
