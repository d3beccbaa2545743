"""TLS for the login: a certificate made when the server starts (never
stored), the handshake carried in PRELOGIN packets, and then TLS records
on the connection itself, for the login packet only or for the whole
connection as agreed in the pre-login."""
import os
import shutil
import socket
import ssl
import subprocess
import tempfile

from framing import Dropped


def server_context(certificate=None):
    """A TLS server context with the certificate and key of the PEM file
    given, or else a fresh self-signed certificate."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    # SQL Server's TLS of the login handshake; 1.3 sends session tickets
    # after it, which clients that drop TLS after the login do not expect.
    context.maximum_version = ssl.TLSVersion.TLSv1_2
    if certificate:
        context.load_cert_chain(certificate)
        return context
    folder = tempfile.mkdtemp(prefix="zenowa-tds-cert-")
    try:
        key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=localhost", "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        context.load_cert_chain(cert, key)
        return context
    finally:
        shutil.rmtree(folder)


class Tls:
    """TLS over the socket through memory buffers, so that the handshake can
    travel inside TDS packets first."""

    def __init__(self, sock, context):
        self.sock = sock
        self.incoming, self.outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        self.tls = context.wrap_bio(self.incoming, self.outgoing, server_side=True)

    def handshake(self, read_prelogin, send_prelogin):
        """Runs the handshake with its records in PRELOGIN messages:
        read_prelogin() gives the next message's payload, send_prelogin(data)
        sends one."""
        while True:
            try:
                self.tls.do_handshake()
                done = True
            except ssl.SSLWantReadError:
                done = False
            data = self.outgoing.read()
            if data:
                send_prelogin(data)
            if done:
                return
            self.incoming.write(read_prelogin())

    def recv(self, n):
        while True:
            try:
                data = self.tls.read(n)
                if not data:
                    raise Dropped()
                return data
            except ssl.SSLWantReadError:
                try:
                    raw = self.sock.recv(16384)
                except socket.timeout:
                    raise Dropped()
                if not raw:
                    raise Dropped()
                self.incoming.write(raw)
            except ssl.SSLError:
                raise Dropped()

    def sendall(self, data):
        self.tls.write(data)
        self.sock.sendall(self.outgoing.read())

    def pending(self):
        return self.tls.pending() > 0
