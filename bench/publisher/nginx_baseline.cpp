// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/publisher/nginx_baseline.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vellumark::bench {
namespace {

// Runs nginx as a child process that answers loopback connections with one fixed reply. The
// constructor finds the program, picks a free port, writes a configuration into the prefix folder
// and starts nginx through ChildProcess, then tries the port until a connection succeeds. A failed
// start is repeated with a newly picked port, five attempts in all, before it throws with the logs
// as the reason. The prefix folder must exist and be writable, as the configuration, pid file and
// logs go there.
constexpr const char* kStreamModule = "/usr/lib/nginx/modules/ngx_stream_module.so";

// A full path is needed because posix_spawn, which ChildProcess uses, does not search PATH.
std::string FindNginx() {
    for (const char* folder : {"/usr/sbin", "/usr/local/sbin", "/usr/bin", "/usr/local/bin"}) {
        std::string path = std::string(folder) + "/nginx";
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

std::uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("cannot open a socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(fd);
    if (!bound) throw std::runtime_error("cannot find a free loopback port");
    return ntohs(address.sin_port);
}

bool Accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// The reply as an nginx string: quoted, with its line ends escaped.
std::string Quoted(std::string_view reply) {
    std::string text = "\"";
    for (const char c : reply) {
        if (c == '\n') {
            text += "\\n";
        } else if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else {
            text += c;
        }
    }
    return text + "\"";
}

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

NginxBaseline::NginxBaseline(const std::string& prefix, std::string_view reply) {
    const std::string nginx = FindNginx();
    if (nginx.empty()) throw std::runtime_error("nginx is not installed");
    // The load_module line is written only if the file is there, since nginx refuses to start when
    // a named module is missing.
    const bool module_file = std::filesystem::exists(kStreamModule);
    const std::string error_log = prefix + "/error.log";
    const std::string config = prefix + "/nginx.conf";
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeLoopbackPort();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before nginx reads it. "daemon off" keeps nginx as the direct child; otherwise the
        // process started would exit and Running would report it gone.
        std::ofstream(config, std::ios::trunc)
            << (module_file ? "load_module " + std::string(kStreamModule) + ";\n" : "")
            << "daemon off;\n"
            << "worker_processes 1;\n"
            << "worker_rlimit_nofile 65536;\n"
            << "pid " << prefix << "/nginx.pid;\n"
            << "error_log " << error_log << " warn;\n"
            << "events { worker_connections 16384; }\n"
            << "stream {\n"
            << "    server {\n"
            << "        listen 127.0.0.1:" << port_
            << " backlog=65535;\n"
            // Read what the client sent before answering, as the update server does: closing
            // over an unread request would reset the connection and lose the reply.
            << "        ssl_preread on;\n"
            << "        return " << Quoted(reply) << ";\n"
            << "    }\n"
            << "}\n";
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{nginx, "-p", prefix, "-c", config, "-e", error_log},
            prefix + "/stderr.log");
        // Up to about five seconds, cut short when nginx exits, for instance because the port was
        // taken.
        for (int turn = 0; turn < 100 && process_->Running(); ++turn) {
            if (Accepts(port_)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Stops an nginx that still runs but never accepted, before the next attempt rewrites its
        // configuration.
        process_.reset();
    }
    throw std::runtime_error("nginx did not start: " + ReadWhole(error_log) +
                             ReadWhole(prefix + "/stderr.log"));
}

}  // namespace vellumark::bench
