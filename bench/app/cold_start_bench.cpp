// SPDX-License-Identifier: GPL-3.0-or-later
// Cold start to a mapped window, side by side with a hello-world Qt Widgets window of the same
// size under the same X server. Starts its own Xvfb on a free display (and openbox with
// --window-manager), then starts each program in turn, alternating which goes first, and takes
// the time from the start of the process until the X server maps its first ordinary top-level
// window. Without a window manager it also takes the time until the window's first paint: the
// first drawing into it (a damage report) after which it no longer shows one flat colour.
// Prints every run and the medians.
//
// A second reference runs beside them: the hello-world window with a single text field in it,
// which, unlike a label, lays out its text before the window is mapped.
//
// Each program runs from a copy in a folder of its own, beside settings as a returning user's:
// a thumbnail and a picture folder, both empty, and no stored window position (the window is
// placed as the hello-world's). So no settings file left beside the build's program by an
// earlier run changes what is measured, and the first activation lists two real folders
// rather than report two missing ones in message boxes, as on the very first start.
//
//   cold_start_bench [--repetitions N] [--window-manager] [--also PROGRAM]...
//
// --also adds another build of the program (an older one, say) to the same runs.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill, not in <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "settings/profile_settings.h"
#include "settings/setting_keys.h"
#include "settings/window_inputs.h"

// POSIX leaves declaring it to the program; glibc does so only under _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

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
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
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
        if (null < 0 || dup2(null, STDERR_FILENO) < 0) _exit(127);
        const std::string fd = std::to_string(pipe_fds[1]);
        // A black root: a window not yet painted shows one flat colour.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-br",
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
    return std::stoi(number);
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits for an event `accept` takes, at most until 30 s after `start`.
template <typename Accept>
void WaitForEvent(Display* display, Clock::time_point start, const char* what, Accept accept) {
    const auto deadline = start + std::chrono::seconds(30);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (accept(event)) return;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) Fail(std::string("no ") + what + " within 30 s");
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1,
             static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
    }
}

struct MappedWindow {
    Window window;
    double milliseconds;
};

// Waits for the first ordinary top-level window mapped after `start`.
MappedWindow WaitForMappedWindow(Display* display, Clock::time_point start) {
    MappedWindow mapped{};
    WaitForEvent(display, start, "window mapped", [&](const XEvent& event) {
        if (event.type != MapNotify || event.xmap.override_redirect != 0) return false;
        mapped = {event.xmap.window, MillisecondsSince(start)};
        return true;
    });
    return mapped;
}

// Whether the window shows more than one colour. A window that went away counts as painted:
// its run is over either way.
bool ShowsAPicture(Display* display, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return true;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return true;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool varied = false;
    for (int y = 0; y < image->height && !varied; ++y) {
        for (int x = 0; x < image->width && !varied; ++x)
            varied = XGetPixel(image, x, y) != first;
    }
    XDestroyImage(image);
    return varied;
}

// Waits for the first paint of `window`: a drawing into it after which it shows a picture.
double WaitForFirstPaint(Display* display, int damage_events, Window window,
                         Clock::time_point start) {
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    // It may have been painted before the damage reports began.
    double painted = ShowsAPicture(display, window) ? MillisecondsSince(start) : -1;
    if (painted < 0) {
        WaitForEvent(display, start, "first paint", [&](const XEvent& event) {
            if (event.type != damage_events + XDamageNotify) return false;
            XDamageSubtract(display, damage, None, None);
            if (!ShowsAPicture(display, window)) return false;
            painted = MillisecondsSince(start);
            return true;
        });
    }
    XDamageDestroy(display, damage);
    return painted;
}

// A killed program's window may be gone before it is looked at: not a failure here.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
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
    std::string label;
    std::string path;
    std::vector<double> mapped;
    std::vector<double> painted;
};

// A copy of `program` in a new `folder`, with a returning user's settings beside it.
std::string CopyInto(const std::string& program, const std::string& folder) {
    const std::string thumbnails = folder + "/thumbnails";
    const std::string pictures = folder + "/pictures";
    std::filesystem::create_directories(thumbnails);
    std::filesystem::create_directories(pictures);
    vellumark::ProfileSettings settings{std::string(vellumark::kSettingsSection)};
    settings.SetPath(folder + "/" + std::string(vellumark::kSettingsFileName));
    const auto key = [](std::size_t input) { return vellumark::kWindowInputs[input].key; };
    if (settings.WriteString(key(vellumark::kThumbnailFolderInput), thumbnails) !=
            vellumark::ProfileWriteResult::kWritten ||
        settings.WriteString(key(vellumark::kPictureFolderInput), pictures) !=
            vellumark::ProfileWriteResult::kWritten) {
        Fail("cannot write " + settings.path());
    }
    std::string copy = folder + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy);
    return copy;
}

}  // namespace

int main(int argc, char* argv[]) {
    int repetitions = 15;
    bool window_manager = false;
    std::vector<std::string> also;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--repetitions" && i + 1 < argc) {
            repetitions = std::max(1, std::stoi(argv[++i]));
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
    XSetErrorHandler(IgnoreXError);
    int damage_events = 0;
    int damage_errors = 0;
    if (XDamageQueryExtension(display, &damage_events, &damage_errors) == 0) {
        Fail("the X server has no damage extension");
    }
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

    std::vector<Program> programs = {
        {"hello-world Qt Widgets window", VELLUMARK_HELLO_WINDOW, {}, {}},
        {"hello-world with one text field", VELLUMARK_TEXT_FIELD_WINDOW, {}, {}},
        {"vellumark-script-creator", VELLUMARK_SCRIPT_CREATOR, {}, {}}};
    for (const std::string& path : also)
        programs.push_back({path, path, {}, {}});
    for (std::size_t k = 0; k < programs.size(); ++k) {
        const std::string folder = std::string(home) + "/program" + std::to_string(k);
        programs[k].path = CopyInto(programs[k].path, folder);
    }
    // The window manager's frame is drawn at once: the first paint is timed without one.
    const bool time_paint = !window_manager;
    // One unmeasured start of each first: the first start of all reads every library from disk.
    for (Program& program : programs) {
        const auto start = Clock::now();
        const pid_t pid = Spawn({program.path}, environment);
        const MappedWindow mapped = WaitForMappedWindow(display, start);
        if (time_paint) WaitForFirstPaint(display, damage_events, mapped.window, start);
        Stop(pid);
        DiscardEvents(display);
    }
    for (int round = 0; round < repetitions; ++round) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            Program& program = programs[(static_cast<std::size_t>(round) + k) % programs.size()];
            const auto start = Clock::now();
            const pid_t pid = Spawn({program.path}, environment);
            const MappedWindow mapped = WaitForMappedWindow(display, start);
            program.mapped.push_back(mapped.milliseconds);
            if (time_paint) {
                program.painted.push_back(
                    WaitForFirstPaint(display, damage_events, mapped.window, start));
            }
            Stop(pid);
            DiscardEvents(display);
        }
    }

    if (manager != 0) Stop(manager);
    XCloseDisplay(display);
    Stop(server);
    std::error_code removal;
    std::filesystem::remove_all(home, removal);
    if (removal) std::fprintf(stderr, "could not remove %s\n", home);

    const auto print = [&](const char* what, std::vector<double> Program::*times) {
        std::printf("Cold start to %s under Xvfb%s, %d runs each (ms)\n", what,
                    window_manager ? " with openbox" : "", repetitions);
        for (const Program& program : programs) {
            const double median = Median(program.*times);
            std::printf("  %-32s median %7.1f  ratio %.2f  runs:", program.label.c_str(), median,
                        median / Median(programs[0].*times));
            for (const double time : program.*times)
                std::printf(" %.0f", time);
            std::printf("\n");
        }
    };
    print("mapped window", &Program::mapped);
    if (time_paint) print("first paint", &Program::painted);
    return 0;
}
