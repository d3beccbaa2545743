"""Reads ROWS rows of QUERY through a static cursor of the TDS test server,
PER rows per fetch, and prints the seconds it took (open to close):
    tds_cursor_bench.py PORT QUERY ROWS PER"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tds-server",
                                "tests"))
from tds_client import Client, rows  # noqa: E402

port, query, total, per = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
client = Client(port)
start = time.perf_counter()
handle, _ = client.cursor_open(query)
read = 0
while read < total:
    got = len(rows(client.cursor_fetch(handle, min(per, total - read))))
    if got == 0:
        break
    read += got
client.cursor_close(handle)
took = time.perf_counter() - start
client.close()
if read != total:
    sys.exit("read %d rows of %d" % (read, total))
print("%.3f" % took)
