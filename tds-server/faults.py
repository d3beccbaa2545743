"""The fault options (--fault): each one parsed when the server starts, and
whether one fires at a request, a statement or a cursor fetch."""
import threading


class Faults:
    """Faults injected on request, counted over the server's life. A fault
    selects the requests it hits by text (match=TEXT) or by kind
    (request=KIND: batch, rpc, a procedure's name, or begin, commit,
    rollback and save, whether sent as T-SQL or as transaction-manager
    requests) or by number on its connection (request=N); a held request
    by its number over the server's life."""

    def __init__(self, faults):
        self.lock = threading.Lock()
        self.deadlock_fetches, self.deadlock_matches = set(), []
        self.errors, self.after_count = [], []
        self.drops, self.drop_selectors, self.drops_after = set(), [], []
        self.holds = set()
        self.fetches = self.requests = 0
        for fault in faults:
            kind, _, args = fault.partition(":")
            fields = dict(item.split("=", 1) for item in args.split(",") if "=" in item)
            selector = ("match", fields["match"]) if "match" in fields else \
                ("request", fields["request"].lower()) if "request" in fields else None
            # request=N counts requests; a match=TEXT of digits is still text.
            numbered = selector is not None and selector[0] == "request" and \
                selector[1].isdigit()
            if kind == "deadlock" and "fetch" in fields:
                self.deadlock_fetches.add(int(fields["fetch"]))
            elif kind == "deadlock" and "match" in fields:
                self.deadlock_matches.append(fields["match"])
            elif kind == "error" and numbered and "number" in fields:
                self.errors.append((("number", int(selector[1])), int(fields["number"])))
            elif kind == "error" and selector and "number" in fields:
                self.errors.append((selector, int(fields["number"])))
            elif kind == "error-after-count" and "match" in fields:
                self.after_count.append(fields["match"])
            elif kind == "drop" and "request" in fields and fields["request"].isdigit():
                self.drops.add(int(fields["request"]))
            elif kind == "drop" and selector:
                self.drop_selectors.append(selector)
            elif kind == "drop-after" and selector and not numbered:
                self.drops_after.append(selector)
            elif kind == "hold" and fields.get("request", "").isdigit():
                self.holds.add(int(fields["request"]))
            else:
                raise ValueError("unknown fault: " + fault)

    @staticmethod
    def _hits(selector, kinds, text, number=0):
        how, value = selector
        if how == "number":
            return value == number
        return value in text if how == "match" else value in kinds

    def deadlock_now(self):
        with self.lock:
            self.fetches += 1
            return self.fetches in self.deadlock_fetches

    def deadlock_for(self, text):
        return any(match in text for match in self.deadlock_matches)

    def error_for(self, kinds, text, number=0):
        """The error number of the request (its kinds, text and number on the
        connection) or of a statement (number 0); 0 for none."""
        return next((n for selector, n in self.errors
                     if self._hits(selector, kinds, text, number)), 0)

    def drop(self, number, kinds, text):
        """True when the connection is to close at this request (its number
        on the connection, its kinds and text)."""
        return number in self.drops or \
            any(self._hits(selector, kinds, text) for selector in self.drop_selectors)

    def drop_after(self, kinds, text):
        """True when the connection is to close once the request has run,
        its answer unsent."""
        return any(self._hits(selector, kinds, text) for selector in self.drops_after)

    def held(self):
        """Counts a request over the server's life; its number when it is to
        be held, else 0."""
        with self.lock:
            self.requests += 1
            return self.requests if self.requests in self.holds else 0

    def error_after_count(self, text):
        return any(match in text for match in self.after_count)
