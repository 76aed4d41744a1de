"""A stand-in for speech-dispatcher: speaks the service's text protocol (SSIP) on a Unix socket,
keeps one voice that "speaks" each text for a time in proportion to its length, follows the
service's priority rules, and logs every text with its client's name, when it was queued, began
and ended, and whether it was spoken to the end or cut short (a text is logged again at each
step: "speaking", then "spoken" or "cancelled"; the last line of an id is its outcome).

The rules kept here are the service's own: "important" cuts everything else short; "message"
waits for speech of priority important and message and cuts short (and drops) text,
notification and progress; "text" waits for everything before it; "notification" is dropped
when anything else is speaking or queued. CANCEL and STOP act on the client's own speech.

Run: speechd_standin.py <socket-path> <log-path>; each log line is a JSON record."""

import html
import json
import os
import re
import socket
import sys
import threading
import time

SECONDS_PER_CHARACTER = 0.05
SHORTEST_UTTERANCE = 0.3
RANK = {"important": 0, "message": 1, "text": 2, "notification": 3, "progress": 3}


class Voice:
    def __init__(self, log_path):
        self.lock = threading.Condition()
        self.queue = []
        self.current = None
        self.ends_at = 0.0
        self.next_id = 1
        self.log = open(log_path, "a", encoding="utf-8", buffering=1)
        threading.Thread(target=self.run, daemon=True).start()

    def record(self, message, outcome):
        entry = {key: message[key] for key in ("id", "client", "priority", "text", "queued")}
        entry.update(started=message.get("started"), finished=time.time(), outcome=outcome)
        self.log.write(json.dumps(entry) + "\n")

    def finish(self, message, outcome):
        self.record(message, outcome)
        message["connection"].event(702 if outcome == "spoken" else 703, message)

    def new_id(self):
        with self.lock:
            self.next_id += 1
            return self.next_id - 1

    def add(self, message):
        with self.lock:
            rank = RANK[message["priority"]]
            busy = self.current is not None or self.queue
            if rank >= 3 and busy:
                self.queue.append(message)  # recorded below as dropped
                self.drop(lambda m: m is message)
                return
            if rank <= 1:
                self.drop(lambda m: RANK[m["priority"]] >= 2)
                if self.current and RANK[self.current["priority"]] > rank:
                    self.cut_current()
            elif rank == 2:
                self.drop(lambda m: RANK[m["priority"]] >= 3)
            self.queue.append(message)
            self.lock.notify_all()

    def drop(self, which):
        kept = []
        for message in self.queue:
            if which(message):
                self.finish(message, "cancelled")
            else:
                kept.append(message)
        self.queue = kept

    def cut_current(self):
        self.finish(self.current, "cancelled")
        self.current = None
        self.lock.notify_all()

    def cancel(self, connection, current_only=False):
        with self.lock:
            if self.current and self.current["connection"] is connection:
                self.cut_current()
            if not current_only:
                self.drop(lambda m: m["connection"] is connection)

    def run(self):
        with self.lock:
            while True:
                now = time.time()
                if self.current and now >= self.ends_at:
                    self.finish(self.current, "spoken")
                    self.current = None
                if self.current is None and self.queue:
                    self.queue.sort(key=lambda m: RANK[m["priority"]])  # stable: FIFO per rank
                    self.current = self.queue.pop(0)
                    self.current["started"] = now
                    length = max(SHORTEST_UTTERANCE,
                                 SECONDS_PER_CHARACTER * len(self.current["text"]))
                    self.ends_at = now + length
                    self.record(self.current, "speaking")
                    self.current["connection"].event(701, self.current)
                self.lock.wait(max(0.0, self.ends_at - now) if self.current else None)


def plain(text):
    """The words of an SSML text."""
    return html.unescape(re.sub(r"<[^>]*>", "", text)).strip()


class Connection:
    def __init__(self, sock, voice, number):
        self.sock, self.voice, self.number = sock, voice, number
        self.name = ""
        self.priority = "message"
        self.notify = set()  # event names the client asked for
        self.write_lock = threading.Lock()

    def send(self, text):
        with self.write_lock:
            try:
                self.sock.sendall(text.encode("utf-8"))
            except OSError:
                pass

    def event(self, code, message):
        kind = {701: "BEGIN", 702: "END", 703: "CANCELED"}[code]
        if {701: "begin", 702: "end", 703: "cancel"}[code] in self.notify:
            self.send("%d-%d\r\n%d-%d\r\n%d %s\r\n" % (code, message["id"], code, self.number,
                                                      code, kind))

    def queue_text(self, text):
        message = {"id": self.voice.new_id(), "client": self.name, "priority": self.priority,
                   "text": text, "queued": time.time(), "connection": self}
        self.send("225-%d\r\n225 OK MESSAGE QUEUED\r\n" % message["id"])
        self.voice.add(message)

    def command(self, line):
        words = line.split()
        verb = words[0].upper() if words else ""
        if verb == "SET" and len(words) >= 4:
            what, value = words[2].upper(), " ".join(words[3:])
            if what == "CLIENT_NAME":
                self.name = value.strip('"')
            elif what == "PRIORITY":
                self.priority = value.lower()
            elif what == "NOTIFICATION" and len(words) >= 5:
                kinds = ({"begin", "end", "cancel"} if words[3].lower() == "all"
                         else {words[3].lower()})
                if words[4].lower() == "on":
                    self.notify |= kinds
                else:
                    self.notify -= kinds
            return "200 OK\r\n"
        if verb in ("CHAR", "KEY", "SOUND_ICON"):
            self.queue_text(" ".join(words[1:]))
            return None
        if verb == "CANCEL":
            self.voice.cancel(self)
            return "210 OK CANCELED\r\n"
        if verb == "STOP":
            self.voice.cancel(self, current_only=True)
            return "210 OK STOPPED\r\n"
        if verb == "HISTORY" and line.upper().endswith("CLIENT_ID"):
            return "245-%d\r\n245 OK CLIENT ID SENT\r\n" % self.number
        if verb == "LIST":
            what = words[1].upper() if len(words) > 1 else ""
            if what == "OUTPUT_MODULES":
                return "250-espeak-ng\r\n250 OK MODULE LIST SENT\r\n"
            if what == "SYNTHESIS_VOICES":
                return "249-English\ten\tnone\r\n249 OK VOICE LIST SENT\r\n"
            return "249-MALE1\r\n249 OK VOICE LIST SENT\r\n"
        if verb == "GET":
            what = words[1].upper() if len(words) > 1 else ""
            value = {"OUTPUT_MODULE": "espeak-ng", "LANGUAGE": "en", "VOLUME": "100"}.get(what,
                                                                                           "0")
            return "251-%s\r\n251 OK GET RETURNED\r\n" % value
        return "200 OK\r\n"

    def serve(self):
        buffer, data = b"", None
        try:
            while True:
                chunk = self.sock.recv(4096)
                if not chunk:
                    break
                buffer += chunk
                while b"\r\n" in buffer:
                    raw, buffer = buffer.split(b"\r\n", 1)
                    line = raw.decode("utf-8", "replace")
                    if data is not None:
                        if line == ".":
                            self.queue_text(plain("\n".join(data)))
                            data = None
                        else:
                            data.append(line[1:] if line.startswith("..") else line)
                        continue
                    if line.upper() == "SPEAK":
                        data = []
                        self.send("230 OK RECEIVING DATA\r\n")
                    elif line.upper() == "QUIT":
                        self.send("231 HAPPY HACKING\r\n")
                        return
                    else:
                        reply = self.command(line)
                        if reply:
                            self.send(reply)
        except OSError:
            pass
        finally:
            self.voice.cancel(self)
            self.sock.close()


def main():
    socket_path, log_path = sys.argv[1], sys.argv[2]
    voice = Voice(log_path)
    if os.path.exists(socket_path):
        os.unlink(socket_path)
    os.makedirs(os.path.dirname(socket_path), exist_ok=True)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(socket_path)
    listener.listen(8)
    number = 0
    while True:
        client, _ = listener.accept()
        number += 1
        threading.Thread(target=Connection(client, voice, number).serve, daemon=True).start()


if __name__ == "__main__":
    main()
