// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/static_web_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/file_descriptor.h"
#include "tests/support/loopback_listener.h"

namespace vellumark::testing_support {
namespace {

// Finds nginx in a fixed list of folders, without PATH, and runs it in the background to serve one
// folder on loopback. The constructor makes up to five attempts, each of which picks a port,
// rewrites the configuration, starts nginx and waits until it accepts a connection or ends. The
// configuration and logs lie under prefix_. That member is declared before nginx_, so the process
// object is destroyed first, while its folder still exists.
std::string FindNginx() {
    for (const char* folder : {"/usr/sbin", "/usr/local/sbin", "/usr/bin", "/usr/local/bin"}) {
        std::string path = std::string(folder) + "/nginx";
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

bool Accepts(std::uint16_t port) {
    const FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// `root` and `locations` go into the text unchanged, so `locations` must be complete directives:
// the server block's closing brace follows it. Turning off the daemon and master modes keeps nginx
// in the one process that was started, so Running() tells of the server itself.
std::string Configuration(const std::string& prefix, std::uint16_t port, const std::string& root,
                          const std::string& locations) {
    // nginx makes the folders below this one at start but not this one, so the constructor has to
    // make it first.
    const std::string temp = prefix + "/temp";
    return "daemon off;\n"
           "master_process off;\n"
           "worker_processes 1;\n"
           "pid " +
           prefix +
           "/nginx.pid;\n"
           "error_log " +
           prefix +
           "/error.log warn;\n"
           "events { worker_connections 1024; }\n"
           "http {\n"
           "    log_format connections '$connection $status $request_method $request_uri';\n"
           "    access_log " +
           prefix +
           "/access.log connections;\n"
           "    client_body_temp_path " +
           temp +
           "/body;\n"
           "    proxy_temp_path " +
           temp +
           "/proxy;\n"
           "    fastcgi_temp_path " +
           temp +
           "/fastcgi;\n"
           "    uwsgi_temp_path " +
           temp +
           "/uwsgi;\n"
           "    scgi_temp_path " +
           temp +
           "/scgi;\n"
           // A client may keep its connections for the whole test.
           "    keepalive_requests 1000000;\n"
           "    types { image/jpeg jpg; text/html html; }\n"
           "    server {\n"
           "        listen 127.0.0.1:" +
           std::to_string(port) +
           ";\n"
           "        root " +
           root + ";\n" + locations +
           "    }\n"
           "}\n";
}

}  // namespace

StaticWebServer::StaticWebServer(const std::string& root, const std::string& locations) {
    const std::string nginx = FindNginx();
    if (nginx.empty()) throw std::runtime_error("nginx is not installed");
    prefix_.MakeFolder("temp");
    const std::string config = prefix_.Child("nginx.conf");
    const std::string error_log = prefix_.Child("error.log");
    // The port is free when looked at; another program may take it before nginx does.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = 0;
        { const FileDescriptor probe(BindLoopback(LoopbackFamily::kIPv4, port_)); }
        // The probe socket is closed by now, as nginx could not bind the port while it was held.
        // The unnamed stream closes with this statement, so nginx reads a complete file.
        std::ofstream(config, std::ios::trunc)
            << Configuration(prefix_.path(), port_, root, locations);
        // The -e option covers messages from before the configuration is read, so an error in the
        // configuration reaches the same log.
        nginx_ = std::make_unique<BackgroundProcess>(BackgroundProcessOptions{
            .argv = {nginx, "-p", prefix_.path(), "-c", config, "-e", error_log},
            .output_path = prefix_.Child("output.log")});
        // The wait also ends as soon as nginx has died, which saves the rest of the ten seconds.
        // That is why Running() is asked once more: only a live server ends the attempts.
        if (WaitUntil([&] { return Accepts(port_) || !nginx_->Running(); },
                      std::chrono::seconds(10)) &&
            nginx_->Running())
            return;
        nginx_.reset();
    }
    // Reached after five failed attempts. The configuration was rewritten each time, but the
    // folder and its logs are the same for all of them.
    throw std::runtime_error("nginx did not start: " + ReadWhole(error_log) +
                             ReadWhole(prefix_.Child("output.log")));
}

std::string StaticWebServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string StaticWebServer::AccessLog() const {
    // nginx logs a request when it has finished with it, so the line may appear shortly after the
    // client has its response.
    return ReadWhole(prefix_.Child("access.log"));
}

}  // namespace vellumark::testing_support
