"""Control-socket clients for ctl_resilience.sh: python3 ctl_clients.py CASE ARGS...

Each case exits non-zero with a message on standard error when the window
misbehaves; every wait is bounded.
"""
import os
import socket
import sys
import threading
import time

ANSWER_WAIT = 5  # seconds a single answer may take before the case fails


def fail(text):
    sys.stderr.write(text + "\n")
    sys.exit(1)


class Client:
    """One connection, read line by line."""

    def __init__(self, path):
        # A full queue refuses a connect at once: try again until the wait is up.
        deadline = time.monotonic() + ANSWER_WAIT
        while True:
            self.sock = socket.socket(socket.AF_UNIX)
            self.sock.settimeout(ANSWER_WAIT)
            try:
                self.sock.connect(path)
                break
            except BlockingIOError:
                self.sock.close()
                if time.monotonic() > deadline:
                    fail("no room to connect within %d s" % ANSWER_WAIT)
                time.sleep(0.05)
        self.buffer = b""

    def send(self, data):
        self.sock.sendall(data)

    def read_line(self):
        try:
            while b"\n" not in self.buffer:
                chunk = self.sock.recv(65536)
                if not chunk:
                    fail("connection closed before an answer; got %r" % self.buffer[:200])
                self.buffer += chunk
        except socket.timeout:
            fail("no answer within %d s; got %r" % (ANSWER_WAIT, self.buffer[:200]))
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()

    def ask(self, line):
        self.send(line.encode() + b"\n")
        return self.read_line()

    def close(self):
        self.sock.close()


def interleaved(path):
    """Two clients whose requests arrive in pieces and interleaved: each
    connection gets the answers to its own requests, in order."""
    one, two = Client(path), Client(path)
    for round_ in range(3):
        one.send(b'{"op":"first-')
        two.send(('{"op":"second-%d"}\n{"op":"second-%d-again"}\n' % (round_, round_)).encode())
        one.send(('%d"}\n' % round_).encode())
        got = [two.read_line(), one.read_line(), two.read_line()]
        want = ["second-%d" % round_, "first-%d" % round_, "second-%d-again" % round_]
        for answer, op in zip(got, want):
            if 'unknown op \\"%s\\"' % op not in answer:
                fail("answer %r is not the one for op %s" % (answer, op))
    # A client that shuts its side after its requests still gets every answer.
    last = Client(path)
    last.send(b'{"op":"third"}\n{"op":"resources"}\n')
    last.sock.shutdown(socket.SHUT_WR)
    if 'unknown op \\"third\\"' not in last.read_line() or '"ok":true' not in last.read_line():
        fail("answers lost after the client shut its side")
    try:
        if last.sock.recv(1) == b"":
            return
    except socket.timeout:
        pass
    fail("the connection stays open after the last answer")


def screen_digest():
    """A digest of the X screen's pixels (the window is all there is on it)."""
    import ctypes
    import hashlib

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                    ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]

    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        fail("cannot open the X display")
    image = x.XGetImage(display, x.XDefaultRootWindow(display), 0, 0, 1280, 800, 0xFFFFFFFF, 2).contents
    digest = hashlib.sha1(ctypes.string_at(image.data, image.bytes_per_line * image.height)).hexdigest()
    x.XCloseDisplay(display)
    return digest


def settled_screen():
    """The screen's digest once two looks 0.2 s apart agree."""
    deadline = time.monotonic() + ANSWER_WAIT
    before = screen_digest()
    while True:
        time.sleep(0.2)
        now = screen_digest()
        if now == before:
            return now
        if time.monotonic() > deadline:
            fail("the window never stops changing")
        before = now


def repaints(path, *elements):
    """Each press through the socket shows on the screen: the window is
    repainted without any input from the X server."""
    before = settled_screen()
    client = Client(path)
    for element in elements:
        answer = client.ask('{"op":"press","id":"%s"}' % element)
        if '"ok":true' not in answer:
            fail("press %s: %r" % (element, answer))
        deadline = time.monotonic() + ANSWER_WAIT
        while screen_digest() == before:
            if time.monotonic() > deadline:
                fail("the window was not repainted after the press of %s" % element)
            time.sleep(0.05)
        before = settled_screen()


def flood(path):
    """A client that sends requests without ever reading its answers does not
    keep another client from its answers, and is dropped in the end."""
    greedy = socket.socket(socket.AF_UNIX)
    greedy.connect(path)
    dropped = threading.Event()
    stop = threading.Event()

    def send_forever():
        try:
            while not stop.is_set():
                greedy.sendall(b'{"op":"resources"}\n' * 64)
        except OSError:
            dropped.set()

    sender = threading.Thread(target=send_forever, daemon=True)
    sender.start()
    time.sleep(0.3)  # the window is busy with the flood from here on
    polite = Client(path)
    for _ in range(20):
        answer = polite.ask('{"op":"resources"}')
        if '"ok":true' not in answer:
            fail("the polite client got %r" % answer[:200])
    if not dropped.wait(30):
        stop.set()
        fail("the client that never reads was not dropped")
    if '"ok":true' not in polite.ask('{"op":"resources"}'):
        fail("no answer after the drop")


def exhaust(path, pid, limit):
    """Connections past the descriptor limit: the window stops accepting
    without spinning, and accepts again once connections close."""
    pid, limit = int(pid), int(limit)
    held = []

    def one_more():
        # A full queue may only mean the window has not caught up yet: it
        # counts as refused once it stays full for a second.
        for _ in range(20):
            s = socket.socket(socket.AF_UNIX)
            s.setblocking(False)
            try:
                s.connect(path)
                return s
            except BlockingIOError:
                s.close()
                time.sleep(0.05)
        return None

    while len(held) < 4 * limit:
        s = one_more()
        if s is None:
            break
        held.append(s)
    else:
        fail("the window accepted %d connections under a limit of %d" % (len(held), limit))
    time.sleep(0.3)
    open_fds = len(os.listdir("/proc/%d/fd" % pid))
    if open_fds < limit - 1:
        fail("only %d of %d descriptors in use: the limit was not reached" % (open_fds, limit))

    def cpu_ticks():
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime

    before = cpu_ticks()
    time.sleep(2)
    used = cpu_ticks() - before
    ticks_per_second = os.sysconf("SC_CLK_TCK")
    if used > ticks_per_second // 4:
        fail("the window used %d ticks of CPU in 2 s while out of descriptors" % used)
    for s in held[:20]:
        s.close()
    if '"ok":true' not in Client(path).ask('{"op":"resources"}'):
        fail("no answer once descriptors were free")
    for s in held[20:]:
        s.close()


def silent_servers(never_accepts, never_answers, ready):
    """Two sockets that never answer: one whose queue is full and which never
    accepts, one that accepts and keeps quiet. Runs until killed."""
    full = socket.socket(socket.AF_UNIX)
    full.bind(never_accepts)
    full.listen(0)
    filler = socket.socket(socket.AF_UNIX)
    filler.connect(never_accepts)  # takes the only place in its queue
    quiet = socket.socket(socket.AF_UNIX)
    quiet.bind(never_answers)
    quiet.listen(8)
    open(ready, "w").close()
    kept = []
    while True:
        kept.append(quiet.accept()[0])


def make_socket_file(path):
    """A socket file as a process that died would leave it."""
    s = socket.socket(socket.AF_UNIX)
    s.bind(path)
    s.close()


CASES = {
    "interleaved": interleaved,
    "repaints": repaints,
    "flood": flood,
    "exhaust": exhaust,
    "silent-servers": silent_servers,
    "make-socket-file": make_socket_file,
}

if __name__ == "__main__":
    CASES[sys.argv[1]](*sys.argv[2:])
