#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Several copies of vellumark-update-server behind a TCP load balancer: two servers on loopback
behind nginx's stream proxy; one of them is killed, and honest clients keep getting whole,
correct replies from the other. The server keeps nothing between conversations, so any copy can
answer any client.

Exits 77 (skipped) when nginx with its stream module is not installed.

Usage: scale_out_test.py --server BUILT_VELLUMARK_UPDATE_SERVER
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ARGUMENTS = None
SKIPPED = 77
INSTALLER_NAME = "VellumarkSctiptCreatorInstall.exe"
STREAM_MODULE = "/usr/lib/nginx/modules/ngx_stream_module.so"
BUILD = 7
MESSAGE = b"Hello from the update server"
INSTALLER = bytes((index * 7919 >> 8) & 0xFF for index in range(300_000))


def find_nginx():
    """The nginx program and the line that loads its stream module (empty when built in)."""
    program = shutil.which("nginx") or shutil.which("nginx", path="/usr/sbin:/sbin")
    if program is None:
        return None, None
    if os.path.exists(STREAM_MODULE):
        return program, f"load_module {STREAM_MODULE};"
    built = subprocess.run([program, "-V"], capture_output=True, text=True).stderr
    if "--with-stream" in built and "--with-stream=dynamic" not in built:
        return program, ""
    return None, None


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def converse(port, command, argument):
    """The whole reply to one conversation, up to the server's close."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        connection.sendall(b"VellumarkUpdate\r\n" + command + b"\r\n" + argument + b"\r\n")
        reply = bytearray()
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                return bytes(reply)
            reply += chunk


EXPECTED = {
    b"GETBUILD": b"YES\n%d\n" % BUILD,
    b"GETMESSAGE": b"YES\n" + MESSAGE + b"\n\n",
    b"GETFILE": b"YES\n%d\n" % len(INSTALLER) + INSTALLER,
}
ARGUMENT = {b"GETBUILD": b"app", b"GETMESSAGE": b"app", b"GETFILE": INSTALLER_NAME.encode()}


def wrong_replies(port, rounds):
    """The conversations, of `rounds` of each kind, whose reply was not the expected one."""
    wrong = []
    for _ in range(rounds):
        for command, expected in EXPECTED.items():
            try:
                reply = converse(port, command, ARGUMENT[command])
            except OSError as error:
                reply = repr(error).encode()
            if reply != expected:
                wrong.append((command, reply[:60]))
    return wrong


class UpdateServer:
    def __init__(self, folder, log_path):
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(
            [ARGUMENTS.server, "--port", "0", "--allow-unsigned", folder],
            stdout=subprocess.PIPE, stderr=self.log, stdin=subprocess.DEVNULL)
        line = self.process.stdout.readline().decode()
        if not line.startswith("listening on "):
            raise RuntimeError("the update server did not start: " + self.read_log())
        self.port = int(line.rsplit(":", 1)[1])

    def read_log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as file:
            return file.read()

    def conversations(self):
        return self.read_log().count(" -> ")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()
        self.log.close()


class Balancer:
    """nginx as a child with a prefix and configuration of its own, proxying to `ports`."""

    def __init__(self, program, load_module, prefix, ports):
        self.prefix = prefix
        backends = "\n".join(f"        server 127.0.0.1:{port};" for port in ports)
        for _ in range(5):
            self.port = free_port()
            config = os.path.join(prefix, "nginx.conf")
            with open(config, "w", encoding="utf-8") as file:
                file.write(f"""{load_module}
daemon off;
master_process off;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log warn;
events {{ worker_connections 1024; }}
stream {{
    upstream update_servers {{
{backends}
    }}
    server {{
        listen 127.0.0.1:{self.port};
        proxy_pass update_servers;
        proxy_connect_timeout 2s;
    }}
}}
""")
            self.process = subprocess.Popen(
                [program, "-p", prefix, "-c", config, "-e", os.path.join(prefix, "error.log")],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if self.wait_until_listening():
                return
            self.stop()
        raise RuntimeError("nginx did not start: " + self.error_log())

    def wait_until_listening(self):
        give_up = time.monotonic() + 10
        while time.monotonic() < give_up and self.process.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                time.sleep(0.05)
        return False

    def error_log(self):
        try:
            with open(os.path.join(self.prefix, "error.log"), encoding="utf-8") as file:
                return file.read()
        except OSError:
            return ""

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class ScaleOutTest(unittest.TestCase):
    def setUp(self):
        self.program, self.load_module = find_nginx()
        self.folder = tempfile.mkdtemp(prefix="vellumark-scale-out-")
        release = os.path.join(self.folder, "release")
        os.mkdir(release)
        with open(os.path.join(release, "build.txt"), "w", encoding="ascii") as file:
            file.write(f"{BUILD}\n")
        with open(os.path.join(release, "message.txt"), "wb") as file:
            file.write(MESSAGE + b"\n")
        with open(os.path.join(release, INSTALLER_NAME), "wb") as file:
            file.write(INSTALLER)
        self.servers = [UpdateServer(release, os.path.join(self.folder, f"server{index}.log"))
                        for index in range(2)]
        prefix = os.path.join(self.folder, "nginx")
        os.mkdir(prefix)
        self.balancer = Balancer(self.program, self.load_module, prefix,
                                 [server.port for server in self.servers])

    def tearDown(self):
        self.balancer.stop()
        for server in self.servers:
            server.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_clients_keep_getting_correct_replies_when_one_server_dies(self):
        port = self.balancer.port
        self.assertEqual(wrong_replies(port, 10), [])
        # The balancer shares the work: each copy has answered some of it.
        for server in self.servers:
            self.assertGreater(server.conversations(), 0, server.read_log())

        survivor = self.servers[1]
        answered_before = survivor.conversations()
        self.servers[0].process.send_signal(signal.SIGKILL)
        self.servers[0].process.wait()

        self.assertEqual(wrong_replies(port, 10), [])
        # Many clients at once, as after a release, all on the one copy left.
        results = [None] * 8
        workers = [threading.Thread(target=lambda at=at: results.__setitem__(
            at, wrong_replies(port, 5))) for at in range(len(results))]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join(timeout=120)
        self.assertEqual(results, [[]] * len(results))
        # The server logs a conversation once its connection has ended, which may come just
        # after the client has its reply: the count is waited for, up to a deadline.
        expected = answered_before + 3 * (10 + 8 * 5)
        deadline = time.monotonic() + 5
        while survivor.conversations() < expected and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertGreaterEqual(survivor.conversations() - answered_before, 3 * (10 + 8 * 5))


def main():
    global ARGUMENTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    ARGUMENTS, rest = parser.parse_known_args()
    if find_nginx()[0] is None:
        print("SKIPPED: nginx with its stream module is not installed "
              "(Debian: nginx-light libnginx-mod-stream, from scripts/install-dependencies.sh)")
        return SKIPPED
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
