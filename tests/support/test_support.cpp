#include "tests/support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "store/server.h"

extern char** environ;

namespace quarn::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("quarn-test-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

TestServer::TestServer() : folder(dir / "server") { store::Server::create(folder, login, password); }

ProgramResult runProgram(const fs::path& program, const std::vector<std::string>& args, const std::string& input) {
    // A program that ends without reading all of its input (a refused login) must not end
    // the test with SIGPIPE: the write fails instead and the rest of the input is dropped.
    // The program itself starts with the default action.
    static const bool pipeSignalIgnored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)pipeSignalIgnored;
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);

    std::vector<std::string> argvStore;
    argvStore.push_back(program.string());
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        throw std::runtime_error("cannot start " + program.string());
    }
    // Feed the input, then read both outputs until they close.
    std::size_t written = 0;
    while (written < input.size()) {
        ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    close(in[1]);
    ProgramResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

dts::Json storedPackage(const TestServer& server, const std::string& name) {
    return store::Server(server.folder).showPackage(name)["package"];
}

const dts::Json& prop(const dts::Json& object, const std::string& name) {
    static const dts::Json null;
    for (const auto& p : object.at("properties"))
        if (p.at("name") == name) return p.contains("value") ? p.at("value") : null;
    return null;
}

const dts::Json& items(const dts::Json& object, const std::string& collection) {
    for (const auto& c : object.at("collections"))
        if (c.at("name") == collection) return c.at("items");
    throw std::runtime_error("no collection " + collection);
}

const dts::Json& child(const dts::Json& object, const std::string& name) {
    for (const auto& c : object.at("children"))
        if (c.at("name") == name) return c.at("object");
    throw std::runtime_error("no child " + name);
}

std::vector<std::string> propertyNames(const dts::Json& object) {
    std::vector<std::string> out;
    for (const auto& p : object.at("properties")) out.push_back(p.at("name"));
    return out;
}

const dts::Json& itemNamed(const dts::Json& object, const std::string& collection, const std::string& name) {
    for (const auto& item : items(object, collection))
        if (prop(item, "Name") == name) return item;
    throw std::runtime_error("no item " + name + " in " + collection);
}

const dts::Json& customTask(const dts::Json& package, const std::string& taskName) {
    for (const auto& task : items(package, "Tasks")) {
        const auto& custom = child(task, "CustomTask");
        if (prop(custom, "Name") == taskName) return custom;
    }
    throw std::runtime_error("no task " + taskName);
}

std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = text.find("\r\n", start);
        if (pos == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, pos - start));
        start = pos + 2;
    }
}

}  // namespace quarn::testing
