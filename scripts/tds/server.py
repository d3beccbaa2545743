"""A TDS server on loopback over a sandbox server folder (test
infrastructure; see scripts/tds-server.sh for its command line)."""
import argparse
import os
import select
import signal
import socket
import sys
import threading
import time
import traceback

import wire
from session import Session, SqlError


class Faults:
    """Faults injected on request, counted over the server's life."""

    def __init__(self, faults):
        self.lock = threading.Lock()
        self.deadlock_fetches, self.errors, self.after_count = set(), [], []
        self.drops, self.drop_matches = set(), []
        self.fetches = 0
        for fault in faults:
            kind, _, args = fault.partition(":")
            fields = dict(item.split("=", 1) for item in args.split(",") if "=" in item)
            if kind == "deadlock" and "fetch" in fields:
                self.deadlock_fetches.add(int(fields["fetch"]))
            elif kind == "error" and "match" in fields and "number" in fields:
                self.errors.append((fields["match"], int(fields["number"])))
            elif kind == "error-after-count" and "match" in fields:
                self.after_count.append(fields["match"])
            elif kind == "drop" and "request" in fields:
                self.drops.add(int(fields["request"]))
            elif kind == "drop" and "match" in fields:
                self.drop_matches.append(fields["match"])
            else:
                raise ValueError("unknown fault: " + fault)

    def deadlock_now(self):
        with self.lock:
            self.fetches += 1
            return self.fetches in self.deadlock_fetches

    def error_for(self, text):
        return next((n for match, n in self.errors if match in text), 0)

    def drop(self, number, payload):
        """True when the connection is to close at this request (its number
        on the connection, its payload)."""
        if number in self.drops:
            return True
        text = payload.decode("utf-16-le", "replace")
        return any(match in text for match in self.drop_matches)

    def error_after_count(self, text):
        return any(match in text for match in self.after_count)


class Dropped(Exception):
    pass


class Stop(Exception):
    """Raised by SIGTERM and SIGINT in the main thread's accept()."""


class Channel:
    """Messages in and out of one socket. Answers go out in packets of the
    negotiated size, after the configured latency; while one streams, an
    attention from the client is noticed and marks it cancelled."""

    def __init__(self, sock, latency, spid):
        self.sock, self.latency, self.spid = sock, latency, spid
        self.size = 4096
        self.buf = bytearray()
        self.started = False
        self.cancelled = False
        self.packet_id = 1

    def _recv(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise Dropped()
            data += chunk
        return data

    def read_message(self):
        """(type, payload) of the next message."""
        payload = b""
        while True:
            kind, status, length, _, _, _ = wire.HEADER.unpack(self._recv(8))
            payload += self._recv(length - 8)
            if status & 0x01:
                return kind, payload

    def put(self, data):
        self.buf += data
        if len(self.buf) >= self.size:
            self._send(final=False)

    def end(self):
        self._send(final=True)
        self.started = False
        self.cancelled = False

    def _send(self, final):
        if not self.started:
            self.started = True
            if self.latency:
                time.sleep(self.latency)
        room = self.size - 8
        while final or len(self.buf) > room:
            chunk = bytes(self.buf[:room])
            del self.buf[:room]
            last = final and not self.buf
            header = wire.HEADER.pack(wire.TABULAR, 1 if last else 0, len(chunk) + 8, self.spid,
                                      self.packet_id, 0)
            self.packet_id = (self.packet_id + 1) % 256
            self.sock.sendall(header + chunk)
            if last:
                return
            if not self.cancelled:
                self._watch_attention()

    def _watch_attention(self):
        readable, _, _ = select.select([self.sock], [], [], 0)
        if readable:
            kind, _ = self.read_message()
            if kind == wire.ATTENTION:
                self.cancelled = True


class Server:
    def __init__(self, args):
        self.folder = args.dir
        self.latency = args.latency_ms / 1000.0
        self.stats = args.stats
        self.faults = Faults(args.fault)
        self.lock = threading.Lock()
        self.connections = 0
        self.sockets = set()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", args.port))
        self.listener.listen(16)
        self.listener.settimeout(1.0)
        owner = os.environ.get("ZENOWA_TDS_OWNER", "")
        self.owner = "/proc/%s/stat" % owner if owner.isdigit() else None

    def run(self):
        print("listening on 127.0.0.1:%d" % self.listener.getsockname()[1], flush=True)
        try:
            while True:
                try:
                    sock, _ = self.listener.accept()
                except socket.timeout:
                    # A server never outlives the folder it serves nor its
                    # owner: a test that ended without stopping it.
                    if not os.path.isdir(self.folder) or not self.owner_alive():
                        break
                    continue
                except OSError:
                    break
                with self.lock:
                    self.connections += 1
                    number = self.connections
                    self.sockets.add(sock)
                threading.Thread(target=self.serve, args=(sock, number), daemon=True).start()
        except Stop:
            pass
        self.stop()

    def owner_alive(self):
        if not self.owner:
            return True
        try:
            with open(self.owner) as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            return False

    def stop(self):
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        self.listener.close()
        with self.lock:
            for sock in self.sockets:
                try:
                    sock.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        deadline = time.time() + 5
        while self.sockets and time.time() < deadline:
            time.sleep(0.05)

    def serve(self, sock, number):
        # Signals go to the main thread, which wakes from accept() at once.
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        channel = Channel(sock, self.latency, 50 + number)
        session = None
        requests = rows = 0
        try:
            kind, payload = channel.read_message()
            if kind == wire.PRELOGIN:
                channel.put(wire.prelogin_answer())
                channel.end()
                kind, payload = channel.read_message()
            if kind != wire.LOGIN7:
                return
            session = self.login(channel, payload, number)
            if session is None:
                return
            while True:
                kind, payload = channel.read_message()
                if kind == wire.ATTENTION:
                    channel.put(wire.done(status=wire.DONE_ATTN))
                    channel.end()
                    continue
                requests += 1
                if self.faults.drop(requests, payload if kind == wire.SQL_BATCH else b""):
                    return
                if kind == wire.SQL_BATCH:
                    rows += session.batch(payload.decode("utf-16-le"), channel, self.faults)
                elif kind == wire.RPC:
                    for name, flags, values in wire.parse_rpcs(payload):
                        rows += session.rpc(name, flags, values, channel, self.faults)
                        if channel.cancelled:
                            break
                else:
                    channel.put(wire.message(50000, "Request type %d is not supported by the "
                                             "test server." % kind, 16))
                    channel.put(wire.done(status=wire.DONE_ERROR))
                channel.end()
        except (Dropped, OSError):
            pass
        except Exception:
            # A fault of the server itself: the connection ends, the
            # server goes on serving the others.
            traceback.print_exc()
        finally:
            if session:
                session.close()
            sock.close()
            with self.lock:
                self.sockets.discard(sock)
                if self.stats:
                    with open(self.stats, "a") as f:
                        f.write("connection %d requests %d rows_sent %d\n" % (number, requests, rows))

    def login(self, channel, payload, number):
        login = wire.Login(payload)
        try:
            session = Session(self.folder, login, 50 + number)
        except SqlError as e:
            channel.put(wire.message(e.number, e.text, e.severity))
            if e.number != 18456:
                # SQL Server adds the failed login to the reason.
                channel.put(wire.message(18456, "Login failed for user '%s'." % login.user, 14))
            channel.put(wire.done(status=wire.DONE_ERROR))
            channel.end()
            return None
        size = min(max(login.packet_size or 4096, 512), 32767)
        database = login.database or "master"
        channel.put(wire.envchange(1, database, "master"))
        channel.put(wire.message(5701, "Changed database context to '%s'." % database, 0))
        channel.put(wire.envchange(7, wire.COLLATION, b""))
        channel.put(wire.loginack())
        channel.put(wire.envchange(4, str(size), "4096"))
        channel.put(wire.done())
        channel.end()
        channel.size = size
        return session


def main():
    parser = argparse.ArgumentParser(prog="tds-server.sh",
                                     description="Serves a sandbox server folder over TDS.")
    parser.add_argument("--dir", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--latency-ms", type=int, default=0)
    parser.add_argument("--stats")
    parser.add_argument("--fault", action="append", default=[])
    args = parser.parse_args()
    try:
        server = Server(args)
    except (ValueError, OSError) as e:
        print("tds-server: %s" % e, file=sys.stderr)
        return 2

    def stop(signum, frame):
        raise Stop()
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    server.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
