#!/usr/bin/env python3
"""The colleagues of a company's chat, for the benchmarks: rosters that have
been in use for a while, and colleagues who are online.

  chatcolleagues.py prefill DATABASE DOMAIN USER ACCOUNTS_FILE
      Writes, into a prosody SQL store (SQLite, before the server's first use
      of it), the user's roster with every
      colleague of ACCOUNTS_FILE and each colleague's roster with the user,
      all subscribed both ways, as prosody itself stores a subscription that
      both sides accepted.

  chatcolleagues.py online HOST PORT DOMAIN ACCOUNTS_FILE COUNT
      Logs COUNT colleagues of ACCOUNTS_FILE in (spread over the file: every
      n-th), as plain XMPP clients over one connection each (STARTTLS, SASL
      PLAIN, a bound resource, their presence sent), prints "online N" once
      they all are, and stays until its standard input closes. Each answers
      what a colleague's client answers by itself: a subscription request is
      accepted and asked back, a ping gets its result, any other request is
      refused. Messages are taken and dropped.

ACCOUNTS_FILE holds one "node password" a line. Written from RFC 6120 and
6121; standard library only.
"""

import asyncio
import base64
import sqlite3
import ssl
import sys
import xml.etree.ElementTree as ET

STREAM_NS = "http://etherx.jabber.org/streams"
TLS_NS = "urn:ietf:params:xml:ns:xmpp-tls"
SASL_NS = "urn:ietf:params:xml:ns:xmpp-sasl"
BIND_NS = "urn:ietf:params:xml:ns:xmpp-bind"
CLIENT_NS = "jabber:client"
PING_NS = "urn:xmpp:ping"
# A colleague whose server does not answer within this long has failed.
STEP_TIMEOUT_S = 60
# Logins under way at once.
CONCURRENT_LOGINS = 40


def read_accounts(path):
    accounts = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2:
                accounts.append((parts[0], parts[1]))
    return accounts


def prefill(database, domain, user, accounts_file):
    colleagues = [node for node, _ in read_accounts(accounts_file) if node != user]
    both = '{"subscription":"both","groups":{}}'
    version = '{"__hash":[false,{"version":1,"pending":{}}]}'
    rows = [(domain, user, "roster", "", "json", version)]
    rows += [(domain, user, "roster", f"{node}@{domain}", "json", both) for node in colleagues]
    for node in colleagues:
        rows.append((domain, node, "roster", "", "json", version))
        rows.append((domain, node, "roster", f"{user}@{domain}", "json", both))
    db = sqlite3.connect(database, timeout=30)
    with db:
        # The table as prosody makes it at its first use of the store (it
        # keeps one that is there).
        db.execute('CREATE TABLE IF NOT EXISTS "prosody" ("host" TEXT NOT NULL, "user" TEXT NOT NULL, '
                   '"store" TEXT NOT NULL, "key" TEXT NOT NULL, "type" TEXT NOT NULL, "value" MEDIUMTEXT NOT NULL)')
        db.execute('CREATE INDEX IF NOT EXISTS "prosody_index" ON "prosody" ("host", "user", "store", "key")')
        db.executemany('INSERT INTO "prosody" ("host", "user", "store", "key", "type", "value") '
                       "VALUES (?, ?, ?, ?, ?, ?)", rows)
    db.close()
    print(f"prefilled {len(colleagues)}", flush=True)


class Colleague:
    """One colleague's client: a connection, its stream and its answers."""

    def __init__(self, host, port, domain, node, password, context):
        self.host, self.port, self.domain = host, port, domain
        self.node, self.password, self.context = node, password, context
        self.reader = self.writer = None
        self.parser = None
        self.depth = 0
        self.pending = []

    def send(self, text):
        self.writer.write(text.encode("utf-8"))

    def open_stream(self):
        self.parser = ET.XMLPullParser(events=("start", "end"))
        self.depth = 0
        self.pending = []
        self.send(f"<?xml version='1.0'?><stream:stream to='{self.domain}' xmlns='{CLIENT_NS}' "
                  f"xmlns:stream='{STREAM_NS}' version='1.0'>")

    async def element(self):
        """The next top-level element of the stream (a child of the stream)."""
        while not self.pending:
            data = await self.reader.read(65536)
            if not data:
                raise ConnectionError("the server closed the stream")
            self.parser.feed(data)
            for event, elem in self.parser.read_events():
                if event == "start":
                    self.depth += 1
                else:
                    self.depth -= 1
                    if self.depth == 1:
                        self.pending.append(elem)
        return self.pending.pop(0)

    async def expect(self, tag):
        elem = await asyncio.wait_for(self.element(), STEP_TIMEOUT_S)
        if elem.tag != tag:
            raise ConnectionError(f"{self.node}: expected {tag}, got {elem.tag}")
        return elem

    async def log_in(self):
        self.reader, self.writer = await asyncio.open_connection(self.host, self.port)
        self.open_stream()
        await self.expect(f"{{{STREAM_NS}}}features")
        self.send(f"<starttls xmlns='{TLS_NS}'/>")
        await self.expect(f"{{{TLS_NS}}}proceed")
        await self.writer.start_tls(self.context, server_hostname=self.domain)
        self.open_stream()
        await self.expect(f"{{{STREAM_NS}}}features")
        token = base64.b64encode(f"\0{self.node}\0{self.password}".encode("utf-8")).decode("ascii")
        self.send(f"<auth xmlns='{SASL_NS}' mechanism='PLAIN'>{token}</auth>")
        await self.expect(f"{{{SASL_NS}}}success")
        self.open_stream()
        await self.expect(f"{{{STREAM_NS}}}features")
        self.send(f"<iq type='set' id='bind'><bind xmlns='{BIND_NS}'><resource>desk</resource></bind></iq>")
        await self.expect(f"{{{CLIENT_NS}}}iq")
        self.send("<presence/>")

    async def answer(self):
        """What a colleague's client answers by itself, until the stream ends."""
        try:
            while True:
                elem = await self.element()
                kind = elem.get("type", "")
                sender = elem.get("from", "")
                if elem.tag == f"{{{CLIENT_NS}}}presence" and kind == "subscribe" and sender:
                    bare = sender.split("/")[0]
                    self.send(f"<presence to='{bare}' type='subscribed'/><presence to='{bare}' type='subscribe'/>")
                elif elem.tag == f"{{{CLIENT_NS}}}iq" and kind in ("get", "set"):
                    ident = elem.get("id", "")
                    if elem.find(f"{{{PING_NS}}}ping") is not None:
                        self.send(f"<iq type='result' to='{sender}' id='{ident}'/>")
                    else:
                        self.send(f"<iq type='error' to='{sender}' id='{ident}'><error type='cancel'>"
                                  "<service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
                                  "</error></iq>")
        except (ConnectionError, OSError, ET.ParseError):
            pass


async def online(host, port, domain, accounts_file, count):
    accounts = read_accounts(accounts_file)
    count = max(0, min(count, len(accounts)))
    step = len(accounts) / count if count else 1
    chosen = [accounts[int(i * step)] for i in range(count)]
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    colleagues = [Colleague(host, port, domain, node, password, context) for node, password in chosen]
    gate = asyncio.Semaphore(CONCURRENT_LOGINS)

    async def one(colleague):
        async with gate:
            await colleague.log_in()

    results = await asyncio.gather(*(one(c) for c in colleagues), return_exceptions=True)
    failed = [r for r in results if isinstance(r, BaseException)]
    if failed:
        print(f"failed {len(failed)}: {failed[0]}", file=sys.stderr, flush=True)
        return 1
    answers = [asyncio.ensure_future(c.answer()) for c in colleagues]
    print(f"online {len(colleagues)}", flush=True)
    loop = asyncio.get_running_loop()
    # Until the benchmark closes the standard input.
    await loop.run_in_executor(None, sys.stdin.read)
    for c in colleagues:
        c.writer.write(b"</stream:stream>")
        c.writer.close()
    for a in answers:
        a.cancel()
    return 0


def main(argv):
    if len(argv) == 6 and argv[1] == "prefill":
        prefill(argv[2], argv[3], argv[4], argv[5])
        return 0
    if len(argv) == 7 and argv[1] == "online":
        return asyncio.run(online(argv[2], int(argv[3]), argv[4], argv[5], int(argv[6])))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
