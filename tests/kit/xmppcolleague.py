#!/usr/bin/python3
"""A colleague's chat client that nobody here wrote: slixmpp (Debian's
python3-slixmpp) with its own plugins for receipts, chat states, group chat,
stream initiation and in-band bytestreams, so the stanzas are the ones a
standard client sends.

Driven by the tests through lines: commands on stdin, events on stdout (one
line each, fields separated by single spaces, a free text last). Loopback
only; the server's certificate is checked against the given CA file.

Commands
  presence <show|available> [status]
  msg <to> <text>                 chat message asking for a receipt, state active
  state <to> <active|composing|paused|inactive|gone>
  receipts <none|chat|off>        how requests are answered (none: without a type, as slixmpp does)
  join <room@service> <nick>
  groupmsg <room@service> <text>
  invite <room@service> <jid>
  ibb <to-full-jid> <file>        stream-initiation offer with in-band bytestreams only
  socks5 <to-full-jid> <file>     stream-initiation offer with SOCKS5 bytestreams only; the
                                  stream host is this client itself, on a loopback port
  quit
Events
  ready <own full jid>
  presence <from> <type-or-show>
  message <from> <type> <id> <body>
  receipt <from> <id>
  state <from> <state>
  error <from> <id> <condition>
  groupmsg <room> <nick> <body>
  occupant <room> <nick> | join-error <room> <condition>
  invited <room> <from>
  sent <id>                       id of the message just sent by msg
  offer-accepted <sid> <method> | offer-refused <sid> <condition>
  stream-used <sid> <jid> | file-sent <sid> <bytes> | stream-closed <sid> | stream-failed <sid> <why>
"""

import argparse
import asyncio
import hashlib
import os
import ssl
import sys
import uuid

import slixmpp
from slixmpp.exceptions import IqError, IqTimeout

SI_FT = 'http://jabber.org/protocol/si/profile/file-transfer'
IBB = 'http://jabber.org/protocol/ibb'
BYTESTREAMS = 'http://jabber.org/protocol/bytestreams'
STATES = ('active', 'composing', 'paused', 'inactive', 'gone')
# The date a standard client puts in the offer: the file's modification time (XEP-0082).
OFFER_DATE = '2026-12-28T11:59:00Z'


def say(*fields):
    line = ' '.join(str(f).replace('\n', ' ').replace('\r', ' ') for f in fields)
    sys.stdout.write(line + '\n')
    sys.stdout.flush()


class Colleague(slixmpp.ClientXMPP):
    def __init__(self, jid, password, ca):
        super().__init__(jid, password)
        self.ssl_context = ssl.create_default_context(cafile=ca)
        for plugin in ('xep_0030', 'xep_0045', 'xep_0047', 'xep_0065', 'xep_0085', 'xep_0095',
                       'xep_0096', 'xep_0184', 'xep_0199', 'xep_0249'):
            self.register_plugin(plugin)
        self['xep_0184'].auto_ack = False
        self['xep_0065'].auto_accept = False
        self.receipt_mode = 'none'
        self.rooms = {}
        self.add_event_handler('session_start', self.on_start)
        # slixmpp's "message" event is for messages with a body; receipts
        # and chat states come as events of their own.
        self.add_event_handler('message', self.on_message)
        self.add_event_handler('receipt_received', self.on_receipt)
        self.add_event_handler('chatstate', self.on_chat_state)
        self.add_event_handler('message_error', self.on_message_error)
        self.add_event_handler('presence', self.on_presence)
        self.add_event_handler('groupchat_message', self.on_groupmsg)
        self.add_event_handler('groupchat_invite', self.on_invite)
        self.add_event_handler('groupchat_direct_invite', self.on_invite)
        self.add_event_handler('disconnected', self.on_disconnected)

    async def on_start(self, _):
        self.send_presence()
        await self.get_roster()
        say('ready', self.boundjid.full)

    def on_disconnected(self, _):
        say('disconnected')

    def on_presence(self, pres):
        if pres['type'] in ('subscribe', 'subscribed', 'unsubscribe', 'unsubscribed'):
            return  # the roster answers requests (slixmpp's auto_authorize)
        if pres['from'].bare in self.rooms:
            if pres['type'] == 'error':
                say('join-error', pres['from'].bare, pres['error']['condition'])
            elif pres['type'] != 'unavailable':
                say('occupant', pres['from'].bare, pres['from'].resource)
            return
        kind = pres['type'] if pres['type'] in ('unavailable', 'error') else (pres['show'] or 'available')
        say('presence', pres['from'].full, kind)

    def on_message(self, msg):
        if msg['type'] in ('groupchat', 'error'):
            return
        if msg.xml.find('{http://jabber.org/protocol/muc#user}x') is not None:
            return  # an invitation: groupchat_invite
        if msg['body']:
            say('message', msg['from'].full, msg['type'], msg['id'] or '-', msg['body'])
        if msg['request_receipt'] and msg['body'] and self.receipt_mode != 'off':
            ack = self.Message()
            ack['to'] = msg['from']
            if self.receipt_mode == 'chat':
                ack['type'] = 'chat'
            ack['receipt'] = msg['id']
            ack.send()

    def on_receipt(self, msg):
        say('receipt', msg['from'].full, msg['receipt'])

    def on_chat_state(self, msg):
        if msg['type'] != 'groupchat':
            say('state', msg['from'].full, msg['chat_state'])

    def on_message_error(self, msg):
        say('error', msg['from'].full, msg['id'] or '-', msg['error']['condition'])

    def on_groupmsg(self, msg):
        say('groupmsg', msg['from'].bare, msg['mucnick'] or '-', msg['body'])

    def on_invite(self, msg):
        direct = msg.xml.find('{jabber:x:conference}x')
        if direct is not None:
            say('invited', direct.get('jid', ''), msg['from'])
            return
        invite = msg.xml.find('{http://jabber.org/protocol/muc#user}x/{http://jabber.org/protocol/muc#user}invite')
        say('invited', msg['from'].bare, invite.get('from', '') if invite is not None else '-')

    # --- commands ---

    def send_chat(self, to, text):
        msg = self.make_message(mto=to, mbody=text, mtype='chat')
        msg['id'] = uuid.uuid4().hex[:12]
        msg['request_receipt'] = True
        msg['chat_state'] = 'active'
        msg.send()
        say('sent', msg['id'])

    def send_state(self, to, state):
        msg = self.make_message(mto=to, mtype='chat')
        msg['chat_state'] = state
        msg.send()

    async def offer(self, to, path, method):
        data = open(path, 'rb').read()
        sid = uuid.uuid4().hex[:16]
        try:
            iq = self['xep_0095'].offer(
                to, sid=sid, mime_type='application/octet-stream', profile=SI_FT, methods=[{'value': method}],
                payload=self.file_payload(path, data))
            result = await iq
        except IqError as err:
            say('offer-refused', sid, err.iq['error']['condition'])
            return
        except IqTimeout:
            say('offer-refused', sid, 'timeout')
            return
        chosen = result['si']['feature_neg']['form'].get_values().get('stream-method', '')
        say('offer-accepted', sid, chosen)
        if chosen == IBB:
            await self.send_ibb(result['from'], sid, data)
        elif chosen == BYTESTREAMS:
            await self.send_socks5(result['from'], sid, data)

    def file_payload(self, path, data):
        from slixmpp.plugins.xep_0096.stanza import File
        item = File()
        item['name'] = os.path.basename(path)
        item['size'] = len(data)
        item['date'] = OFFER_DATE
        item['hash'] = hashlib.md5(data).hexdigest()
        return item

    async def send_ibb(self, to, sid, data):
        try:
            stream = await self['xep_0047'].open_stream(to, sid=sid, block_size=4096)
            await stream.sendall(data)
            say('file-sent', sid, len(data))
            await stream.close()
            say('stream-closed', sid)
        except (IqError, IqTimeout) as err:
            cond = err.iq['error']['condition'] if isinstance(err, IqError) else 'timeout'
            say('stream-failed', sid, cond)

    async def send_socks5(self, to, sid, data):
        # The stream host is this client: a SOCKS5 listener on loopback
        # that accepts the connection whose address hash belongs to the
        # session (XEP-0065 section 5.3.2) and then writes the file.
        digest = hashlib.sha1((sid + self.boundjid.full + to.full).encode()).hexdigest()
        connected = asyncio.get_running_loop().create_future()

        async def serve(reader, writer):
            try:
                head = await reader.readexactly(2)
                await reader.readexactly(head[1])
                writer.write(b'\x05\x00')
                req = await reader.readexactly(5)
                addr = await reader.readexactly(req[4])
                await reader.readexactly(2)
                if addr.decode(errors='replace') != digest:
                    writer.close()
                    return
                writer.write(b'\x05\x00\x00\x03' + bytes([len(addr)]) + addr + b'\x00\x00')
                await writer.drain()
                if not connected.done():
                    connected.set_result((reader, writer))
            except (asyncio.IncompleteReadError, ConnectionError):
                writer.close()

        server = await asyncio.start_server(serve, '127.0.0.1', 0)
        port = server.sockets[0].getsockname()[1]
        iq = self.make_iq_set(ito=to)
        iq['socks']['sid'] = sid
        iq['socks'].add_streamhost(self.boundjid.full, '127.0.0.1', port)
        try:
            result = await iq.send(timeout=60)
        except (IqError, IqTimeout) as err:
            cond = err.iq['error']['condition'] if isinstance(err, IqError) else 'timeout'
            say('stream-failed', sid, cond)
            server.close()
            return
        say('stream-used', sid, result['socks']['streamhost_used']['jid'])
        try:
            _, writer = await asyncio.wait_for(connected, 30)
        except asyncio.TimeoutError:
            say('stream-failed', sid, 'no-connection')
            server.close()
            return
        writer.write(data)
        await writer.drain()
        writer.close()
        server.close()
        say('file-sent', sid, len(data))

    async def command(self, line):
        parts = line.rstrip('\n').split(' ', 2)
        verb = parts[0]
        if verb == 'presence':
            show = parts[1] if len(parts) > 1 else 'available'
            self.send_presence(pshow=None if show == 'available' else show,
                               pstatus=parts[2] if len(parts) > 2 else None)
        elif verb == 'msg':
            self.send_chat(parts[1], parts[2])
        elif verb == 'state' and parts[2] in STATES:
            self.send_state(parts[1], parts[2])
        elif verb == 'receipts':
            self.receipt_mode = parts[1]
        elif verb == 'join':
            self.rooms[parts[1]] = parts[2]
            self['xep_0045'].join_muc(parts[1], parts[2])
        elif verb == 'groupmsg':
            self.send_message(mto=parts[1], mbody=parts[2], mtype='groupchat')
        elif verb == 'invite':
            self['xep_0045'].invite(parts[1], parts[2])
        elif verb == 'ibb':
            asyncio.ensure_future(self.offer(slixmpp.JID(parts[1]), parts[2], IBB))
        elif verb == 'socks5':
            asyncio.ensure_future(self.offer(slixmpp.JID(parts[1]), parts[2], BYTESTREAMS))
        elif verb == 'quit':
            self.disconnect()
        else:
            say('unknown', line.strip())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--port', type=int, required=True)
    parser.add_argument('--jid', required=True)
    parser.add_argument('--password', required=True)
    parser.add_argument('--ca', required=True)
    args = parser.parse_args()

    client = Colleague(args.jid, args.password, args.ca)
    loop = asyncio.get_event_loop()

    pending = bytearray()

    def on_stdin():
        # Raw reads: lines that arrive together must not wait in a buffer
        # the event loop does not watch.
        chunk = os.read(sys.stdin.fileno(), 65536)
        if not chunk:
            loop.remove_reader(sys.stdin.fileno())
            client.disconnect()
            loop.call_later(2, loop.stop)
            return
        pending.extend(chunk)
        while b'\n' in pending:
            end = pending.index(b'\n')
            line = pending[:end].decode('utf-8', errors='replace')
            del pending[:end + 1]
            if line.strip():
                asyncio.ensure_future(client.command(line))
        if len(pending) > 1 << 20:
            pending.clear()

    loop.add_reader(sys.stdin.fileno(), on_stdin)
    client.add_event_handler('disconnected', lambda _: loop.call_soon(loop.stop))
    client.connect(address=('127.0.0.1', args.port), force_starttls=True)
    loop.run_forever()


if __name__ == '__main__':
    main()
