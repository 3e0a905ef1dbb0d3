// SPDX-License-Identifier: GPL-3.0-or-later
// Cold start to a mapped window, side by side with a hello-world Qt Widgets window of the same
// size under the same X server. Starts its own Xvfb on a free display (and openbox with
// --window-manager), then starts each program in turn, alternating which goes first, and takes
// the time from the start of the process until the X server maps its first ordinary top-level
// window. Prints every run and the medians.
//
//   cold_start_bench [--repetitions N] [--window-manager] [--also PROGRAM]...
//
// --also adds another build of the program (an older one, say) to the same runs.

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "cold_start_bench: %s\n", what.c_str());
    std::exit(1);
}

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extra_env) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        const bool replaced = std::any_of(extra_env.begin(), extra_env.end(), [&](const auto& e) {
            return entry.substr(0, entry.find('=') + 1) == e.substr(0, e.find('=') + 1);
        });
        if (!replaced) environment.emplace_back(entry);
    }
    environment.insert(environment.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The programs' own output would only interleave with the figures.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) Fail("cannot start " + arguments[0] + ": " + std::strerror(error));
    return pid;
}

void Stop(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Xvfb on the first free display it finds itself; returns its number.
int StartXvfb(pid_t& server) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) Fail("pipe");
    const pid_t pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        close(pipe_fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        const std::string fd = std::to_string(pipe_fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    server = pid;
    std::string number;
    char c = 0;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    close(pipe_fds[0]);
    if (number.empty()) Fail("Xvfb did not start (is the xvfb package installed?)");
    return std::atoi(number.c_str());
}

// Waits for the first ordinary top-level window mapped after `start`; the time it took.
double WaitForMappedWindow(Display* display, Clock::time_point start) {
    const auto deadline = start + std::chrono::seconds(30);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) Fail("no window was mapped within 30 s");
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1,
             static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
    }
}

// Lets the X server tidy up after a killed program, then forgets its events.
void DiscardEvents(Display* display) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XSync(display, True);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Program {
    const char* label;
    std::string path;
    std::vector<double> times;
};

}  // namespace

int main(int argc, char* argv[]) {
    int repetitions = 15;
    bool window_manager = false;
    std::vector<std::string> also;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--repetitions" && i + 1 < argc) {
            repetitions = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--window-manager") {
            window_manager = true;
        } else if (argument == "--also" && i + 1 < argc) {
            also.emplace_back(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--repetitions N] [--window-manager] [--also PROGRAM]...\n",
                         argv[0]);
            return 2;
        }
    }

    pid_t server = 0;
    const std::string display_name = ":" + std::to_string(StartXvfb(server));
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) Fail("cannot open display " + display_name);
    char home_template[] = "/tmp/cold-start-XXXXXX";
    const char* home = mkdtemp(home_template);
    if (home == nullptr) Fail("mkdtemp");
    // A fresh home: no settings from a real run, the same for both programs.
    const std::vector<std::string> environment = {
        "DISPLAY=" + display_name, "QT_QPA_PLATFORM=xcb", std::string("HOME=") + home,
        std::string("XDG_CONFIG_HOME=") + home + "/.config",
        std::string("XDG_RUNTIME_DIR=") + home};

    pid_t manager = 0;
    if (window_manager) {
        manager = Spawn({"/usr/bin/openbox"}, environment);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);

    std::vector<Program> programs = {{"hello-world Qt Widgets window", VELLUMARK_HELLO_WINDOW, {}},
                                     {"vellumark-script-creator", VELLUMARK_SCRIPT_CREATOR, {}}};
    for (const std::string& path : also)
        programs.push_back({path.c_str(), path, {}});
    // One unmeasured start of each first: the first start of all reads every library from disk.
    for (Program& program : programs) {
        const auto start = Clock::now();
        const pid_t pid = Spawn({program.path}, environment);
        WaitForMappedWindow(display, start);
        Stop(pid);
        DiscardEvents(display);
    }
    for (int round = 0; round < repetitions; ++round) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            Program& program = programs[(static_cast<std::size_t>(round) + k) % programs.size()];
            const auto start = Clock::now();
            const pid_t pid = Spawn({program.path}, environment);
            program.times.push_back(WaitForMappedWindow(display, start));
            Stop(pid);
            DiscardEvents(display);
        }
    }

    if (manager != 0) Stop(manager);
    XCloseDisplay(display);
    Stop(server);
    std::string remove = std::string("rm -rf '") + home + "'";
    if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", home);

    std::printf("Cold start to mapped window under Xvfb%s, %d runs each (ms)\n",
                window_manager ? " with openbox" : "", repetitions);
    for (const Program& program : programs) {
        std::printf("  %-32s median %7.1f  ratio %.2f  runs:", program.label, Median(program.times),
                    Median(program.times) / Median(programs[0].times));
        for (const double time : program.times)
            std::printf(" %.0f", time);
        std::printf("\n");
    }
    return 0;
}
