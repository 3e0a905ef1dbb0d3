// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/nginx_dav_server.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "tests/support/run_process.h"

namespace vellumark::testing_support {

// Writes a password file and an nginx configuration into the rig's folder, then starts nginx on
// two free loopback ports that serve the same files. The first takes WebDAV requests with a login,
// over TLS if asked; the second has neither login nor WebDAV methods. Both files must be complete
// before StartServer runs, because nginx reads its configuration at startup.
NginxDavServer::NginxDavServer(bool tls)
    : SiteServerRig("www/site"), dav_port_(FreeLoopbackPort()), visitor_port_(FreeLoopbackPort()) {
    const ProcessResult hash = RunProcess(
        {"/usr/bin/openssl", "passwd", "-apr1", std::string(kPassword)}, std::chrono::seconds(30));
    if (hash.exit_code != 0) throw std::runtime_error("openssl passwd failed: " + hash.err);
    {
        std::ofstream users(Own("htpasswd"));
        // The hash still carries the newline openssl printed, which ends this line of the file.
        users << kUser << ':' << hash.out;
    }
    temp().MakeFolder("nginx-temp");
    temp().MakeFolder("logs");

    std::ofstream config(Own("nginx.conf"));
    config << "load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;\n"
              "worker_processes 1;\n"
              "daemon off;\n"
              "pid "
           << Own("nginx.pid") << ";\nerror_log " << Own("logs/error.log") << " info;\n";
    // nginx can switch its workers to another user only when started as root; otherwise it ignores
    // the directive with a warning.
    if (::geteuid() == 0)
        config << "user " << ServerUserName() << ' ' << ServerGroupName() << ";\n";
    config << "events { worker_connections 64; }\n"
              "http {\n"
              "  log_format dav '$request_method $uri $status';\n"
              "  access_log "
           << Own("logs/access.log") << " dav;\n";
    // Each of these modules has its own temporary folder, by default in a place fixed when nginx
    // was built, which an ordinary user may be unable to write to.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        config << "  " << kind << "_temp_path " << Own("nginx-temp/") << kind << ";\n";
    // A size of 0 turns off the body limit, which would otherwise refuse uploads above 1 MB.
    config << "  client_max_body_size 0;\n"
              "  server {\n"
              "    listen 127.0.0.1:"
           << dav_port_ << (tls ? " ssl" : "") << ";\n";
    if (tls) {
        config << "    ssl_certificate " << certificate() << ";\n"
               << "    ssl_certificate_key " << key() << ";\n";
    }
    // With create_full_put_path off, a PUT into a missing folder fails, so a client has to create
    // folders with MKCOL first.
    config << "    root " << temp().Child("www") << ";\n"
           << "    dav_methods PUT DELETE MKCOL COPY MOVE;\n"
              "    dav_ext_methods PROPFIND OPTIONS;\n"
              "    create_full_put_path off;\n"
              "    dav_access user:rw group:r all:r;\n"
              "    auth_basic \"site\";\n"
              "    auth_basic_user_file "
           << Own("htpasswd") << ";\n"
           << "  }\n"
              "  server {\n"
              "    listen 127.0.0.1:"
           << visitor_port_ << ";\n"
           << "    access_log off;\n"
              "    root "
           << temp().Child("www") << ";\n"
           << "  }\n"
              "}\n";
    // Closing flushes the buffer, so the check below also catches a write that fails only then.
    config.close();
    if (!config) throw std::runtime_error("cannot write the nginx configuration");
    StartServer({"/usr/sbin/nginx", "-p", temp().path(), "-c", Own("nginx.conf"), "-e",
                 Own("logs/error.log")},
                "nginx.log", {dav_port_, visitor_port_});
}

// Holds no visitor requests, since the second server switches its access log off.
std::string NginxDavServer::RequestLog() const {
    return ReadFileOrNothing(Own("logs/access.log"));
}

}  // namespace vellumark::testing_support
