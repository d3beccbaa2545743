#!/usr/bin/env bash
# A TDS test server in front of a sandbox server folder (test infrastructure,
# never shipped; the server is tds-server/, described in its README.md):
#   tds-server.sh --dir DIR --port PORT [--tds-version V] [--encrypt E] [--certificate PEM]
#                 [--latency-ms MS] [--stats FILE] [--fault FAULT]...
# Serves DIR (<ZENOWA_SANDBOX>/<server>) on 127.0.0.1:PORT until SIGTERM or
# SIGINT, or until DIR is removed or the process whose id the environment
# variable ZENOWA_TDS_OWNER names (when set) has ended; prints "listening on 127.0.0.1:PORT" once
# it accepts connections (PORT 0 picks a free port, printed there).
# It answers as the SQL Server named in DIR's master.server_info (the text
# @@VERSION gives; without one, as the newest): its version in the pre-login
# answer and LOGINACK, and its TDS version (2000: 7.1, 2005: 7.2, 2008 and
# 2008 R2: 7.3, 2012 and later: 7.4) unless the client asks for less.
#   --tds-version V  7.1, 7.2, 7.3 or 7.4 (the default): the highest TDS version answered
#   --encrypt E      off (the default: TLS for the login only, unless the client asks for
#                    more), on (the whole connection of a client that can) or required
#   --certificate PEM  TLS with the certificate and key in PEM (a client that checks the
#                    server's certificate trusts it); without it, a fresh self-signed one
#   --latency-ms MS  every answer waits MS milliseconds
#   --stats FILE     one line per ended connection: "connection N requests R rows_sent S"
#                    (requests: SQL batches, RPC and transaction-manager messages
#                    after the login)
#   --fault FAULT    deadlock:fetch=N          the Nth cursor fetch of the server's life fails
#                                              with 1205 and rolls the transaction back
#                    deadlock:match=TEXT       the same for a statement containing TEXT
#                    error:match=TEXT,number=N a batch or statement containing TEXT fails
#                                              with N and changes nothing (a COMMIT or
#                                              ROLLBACK so refused leaves the transaction open)
#                    error:request=KIND,number=N  the same for every request of the kind:
#                                              batch, rpc, a procedure (sp_cursorfetch...),
#                                              or begin, commit, rollback, save (as T-SQL in
#                                              a batch or as a transaction-manager request)
#                    error:request=N,number=M  the same for each connection's Nth request
#                    error-after-count:match=TEXT  such a statement makes its changes, reports
#                                              its row count, then fails with 50000 and rolls
#                                              the transaction back
#                    drop:request=N            the connection closes at its Nth request
#                    drop:match=TEXT           the connection closes at a batch containing TEXT
#                    drop:request=KIND         ... at the first request of the kind
#                    drop-after:request=KIND   a request of the kind runs to its end (a COMMIT,
#                                              in T-SQL or from the transaction manager,
#                                              commits), then the connection closes with its
#                                              answer unsent
#                    drop-after:match=TEXT     the same for a batch containing TEXT
#                    hold:request=N            the Nth request of the server's life (counted
#                                              over all connections, as --stats counts them)
#                                              neither runs nor is answered: the server prints
#                                              "holding request N" and keeps the connection
#                                              until the client goes away, then rolls back its
#                                              open transaction
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../tds-server/server.py" "$@"
