#!/usr/bin/env python3
"""The HTTPS host for the WinHTTP tests, started and stopped from the ctest side: a program
under Wine cannot start the Linux python3 itself.

  https_host.py start DIR SERVER   a throwaway CA (DIR/ca.pem), another (DIR/other_ca.pem), a certificate for 127.0.0.1,
                                   DIR/www/hello.txt, and SERVER (release_server.py) serving
                                   DIR/www; its port in DIR/port, its pid in DIR/pid; and
                                   a CONNECT proxy that logs to DIR/proxy.log (DIR/proxy_port)
  https_host.py stop DIR           ends that server
The server also ends by itself after ten minutes."""
import os
import shutil
import signal
import subprocess
import sys
import time


def openssl(folder, *args):
    subprocess.run(["openssl", *args], cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def start(folder, server):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "www"))
    with open(os.path.join(folder, "www", "hello.txt"), "w") as f:
        f.write("hello from the host\n")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        # Wine's crypt32 matches a host only against DNS names of the alternative names,
        # Windows against the IP entry: both are there.
        f.write("subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl(folder, "req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=korvane-test-ca",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl(folder, "req", "-x509", *key, "-keyout", "other.key", "-out", "other_ca.pem", "-days", "2",
            "-subj", "/CN=korvane-other-ca")
    openssl(folder, "req", *key, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    openssl(folder, "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    # The server stops when its stdin closes; it holds the pipe's other end itself, so that it
    # outlives this script (until stop, or its own ten minutes). No output of ours stays open:
    # ctest waits for those.
    read_end, write_end = os.pipe()
    port_file = os.path.join(folder, "port")
    process = subprocess.Popen(
        [sys.executable, server, os.path.join(folder, "www"), os.path.join(folder, "server.pem"),
         os.path.join(folder, "server.key"), port_file],
        stdin=read_end, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,),
        start_new_session=True)
    # Beside it, an HTTP proxy that tunnels CONNECT and logs each request line
    # (DIR/proxy.log), at the port in DIR/proxy_port, when its script lies beside SERVER.
    proxy_script = os.path.join(os.path.dirname(server), "connect_proxy.py")
    proxy = None
    if os.path.exists(proxy_script):
        proxy = subprocess.Popen(
            [sys.executable, proxy_script, os.path.join(folder, "proxy_port"),
             os.path.join(folder, "proxy.log")],
            stdin=read_end, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            pass_fds=(write_end,), start_new_session=True)
    os.close(read_end)
    os.close(write_end)
    with open(os.path.join(folder, "pid"), "w") as f:
        f.write(str(process.pid) + ("" if proxy is None else " " + str(proxy.pid)))
    for _ in range(500):
        if os.path.exists(port_file) and (
                proxy is None or os.path.exists(os.path.join(folder, "proxy_port"))):
            return 0
        if process.poll() is not None:
            break
        time.sleep(0.02)
    print("the HTTPS host did not start", file=sys.stderr)
    return 1


def stop(folder):
    try:
        with open(os.path.join(folder, "pid")) as f:
            pids = f.read().split()
    except OSError:
        return 0
    for pid in pids:
        try:
            os.kill(int(pid), signal.SIGKILL)
        except (OSError, ValueError):
            pass
    return 0


if __name__ == "__main__":
    sys.exit(start(sys.argv[2], sys.argv[3]) if sys.argv[1] == "start" else stop(sys.argv[2]))
