"""A simulated office network for whole-system runs of Parvane.

Each computer is a network namespace joined to one bridge (in a namespace of its own, so the
host's network stays untouched), with addresses in 198.18.0.0/15 and a hosts file that gives
every computer its forward and reverse name. Programs run inside their computer's namespace;
a client also gets its own process view (PID namespace) and its own X display (Xvfb).

Everything made here is recorded and removed again by Lab.close(), which also runs at exit and
on SIGTERM, SIGINT and SIGHUP. Every wait is bounded.
"""

import atexit
import ctypes
import os
import selectors
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SKIP = 77  # ctest's SKIP_RETURN_CODE for this test
# Slower programs (a sanitizer build) get slower typing: xdotool remaps a spare key for every
# character that the keyboard map lacks (Cyrillic here), and a client that is slow to read
# the new map can lose a character.
SLOWDOWN = max(1.0, float(os.environ.get("PARVANE_SYSTEM_SLOWDOWN", "1")))
SERVER_PORT = 50140
CLIENT_PORT = 50139
LAN_PREFIX = "198.18.0."
LAN_MASK = 15
ENCODING = "cp1251"


class Skip(Exception):
    """The machine cannot run the lab (not root, no namespaces, a tool missing)."""


def wire(text):
    return text.encode(ENCODING)


def sanitizer_env():
    """The sanitizers' settings of the test run, for the programs it starts."""
    return {key: value for key, value in os.environ.items()
            if key in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")}


def wait_until(what, predicate, timeout, interval=0.1):
    """Polls predicate until it gives a true value, which is returned; raises after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def run(args, check=True, timeout=20, **kwargs):
    return subprocess.run(args, check=check, timeout=timeout, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, **kwargs)


def check_machine(tools=("ip", "unshare", "nsenter", "Xvfb", "xdotool", "xwininfo", "xprop",
                         "dbus-daemon")):
    """Raises Skip when this machine cannot host the lab."""
    if os.geteuid() != 0:
        raise Skip("needs root for network namespaces")
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise Skip("missing tools: " + " ".join(missing))
    probe = f"pvprobe{os.getpid()}"
    try:
        run(["ip", "netns", "add", probe])
        run(["ip", "-n", probe, "link", "add", "br0", "type", "bridge"])
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as error:
        raise Skip("no network namespace or bridge support: " + str(error)) from None
    finally:
        run(["ip", "netns", "del", probe], check=False)


# ---- Sockets inside a namespace ------------------------------------------------------------

_libc = ctypes.CDLL(None, use_errno=True)
_CLONE_NEWNET = 0x40000000
_PR_SET_PDEATHSIG = 1


def in_netns(netns, action):
    """Runs action on a short-lived thread that has joined the network namespace; sockets
    made there stay in that namespace whichever thread uses them later."""
    outcome = {}

    def body():
        fd = os.open(f"/run/netns/{netns}", os.O_RDONLY)
        try:
            if _libc.setns(fd, _CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), f"setns {netns}")
            outcome["value"] = action()
        except BaseException as error:  # handed to the caller's thread
            outcome["error"] = error
        finally:
            os.close(fd)

    thread = threading.Thread(target=body)
    thread.start()
    thread.join()
    if "error" in outcome:
        raise outcome["error"]
    return outcome["value"]


def tcp_socket(netns):
    return in_netns(netns, lambda: socket.socket(socket.AF_INET, socket.SOCK_STREAM))


# ---- Wire protocol, as a fake workstation or a fake sender speaks it ------------------------

def frame(lines):
    return b"".join(line + b"\r\n" for line in lines)


def send_request(netns, address, lines, port=SERVER_PORT, timeout=5.0, source=None):
    """One request from the namespace: the lines, each ended by CR LF, on a new connection that
    is then closed. Raises OSError when the connection cannot be made."""
    conn = tcp_socket(netns)
    try:
        conn.settimeout(timeout)
        if source:
            conn.bind((source, 0))
        conn.connect((address, port))
        conn.sendall(frame(lines))
        conn.shutdown(socket.SHUT_WR)
    finally:
        conn.close()


def split_request(data):
    """The lines of one connection's data, up to the first empty line."""
    lines = []
    for line in data.split(b"\r\n"):
        if not line:
            break
        lines.append(line)
    return lines


# ---- The client's files ---------------------------------------------------------------------

def decode_unread(data):
    """The unread file: count M; per message line count L; per line length N and N bytes;
    all integers int32 little-endian. Returns a list of messages (lists of bytes)."""
    messages, at = [], 0

    def take_int():
        nonlocal at
        if at + 4 > len(data):
            raise ValueError("unread file ends inside a count")
        (value,) = struct.unpack_from("<i", data, at)
        at += 4
        return value

    count = take_int()
    for _ in range(count):
        lines = []
        for _ in range(take_int()):
            size = take_int()
            if size < 0 or at + size > len(data):
                raise ValueError("unread file ends inside a line")
            lines.append(data[at:at + size])
            at += size
        messages.append(lines)
    if at != len(data):
        raise ValueError(f"unread file has {len(data) - at} bytes after its last message")
    return messages


def serve_requests(selector, handle, running=lambda: True, interval=0.2):
    """Accepts and reads the connections of the listeners registered in selector with the data
    ("listen", tag), as a client's listener does, and calls handle(tag, lines) with each
    connection's request once its peer has closed it. Runs while running() is true."""
    buffers = {}
    while running():
        for key, _ in selector.select(interval):
            kind, tag = key.data
            if kind == "listen":
                try:
                    conn, _ = key.fileobj.accept()
                except BlockingIOError:
                    continue
                conn.setblocking(False)
                buffers[conn] = bytearray()
                selector.register(conn, selectors.EVENT_READ, ("read", tag))
                continue
            conn = key.fileobj
            try:
                chunk = conn.recv(65536)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                chunk = b""
            if chunk:
                buffers[conn] += chunk
                continue
            selector.unregister(conn)
            conn.close()
            handle(tag, split_request(bytes(buffers.pop(conn))))


def encode_unread(messages):
    out = [struct.pack("<i", len(messages))]
    for lines in messages:
        out.append(struct.pack("<i", len(lines)))
        for line in lines:
            out.append(struct.pack("<i", len(line)) + line)
    return b"".join(out)


def write_settings(path, user_name, server_name, minimized=False, encoding=ENCODING):
    text = (f"[main]\r\nUserName={user_name}\r\nServerName={server_name}\r\n"
            f"[misc]\r\nMinimized={1 if minimized else 0}\r\n")
    with open(path, "wb") as f:
        f.write(text.encode(encoding))


def read_settings(path):
    """{"section/key": value} of an INI file in Windows-1251."""
    values, section = {}, ""
    with open(path, "rb") as f:
        for raw in f.read().decode(ENCODING).splitlines():
            line = raw.strip()
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
            elif "=" in line:
                key, value = line.split("=", 1)
                values[f"{section}/{key.strip()}"] = value.strip()
    return values


# ---- Screens --------------------------------------------------------------------------------

class Frame:
    """One screenshot: width, height and 32-bit pixels (B, G, R, x) as Xvfb keeps them."""

    def __init__(self, width, height, stride, pixels):
        self.width, self.height, self.stride, self.pixels = width, height, stride, pixels

    def rgb(self, x, y):
        at = y * self.stride + x * 4
        b, g, r = self.pixels[at], self.pixels[at + 1], self.pixels[at + 2]
        return r, g, b

    def region(self, x0, y0, x1, y1):
        """Every pixel of the rectangle, row by row."""
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                yield x, y, self.rgb(x, y)

    def save_png(self, path):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)
            line = self.pixels[y * self.stride:y * self.stride + self.width * 4]
            rows += bytes(b for i in range(0, len(line), 4)
                          for b in (line[i + 2], line[i + 1], line[i]))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
            f.write(chunk(b"IEND", b""))


def read_xwd(path):
    """Reads the screen file that Xvfb keeps with -fbdir (XWD layout, header big-endian)."""
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack_from(">25I", data, 0)
    header_size, width, height = fields[0], fields[4], fields[5]
    bits_per_pixel, stride, ncolors = fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        raise ValueError(f"screen file has {bits_per_pixel} bits per pixel, not 32")
    start = header_size + ncolors * 12
    return Frame(width, height, stride, data[start:start + stride * height])


class Display:
    """An Xvfb server on the host; clients in namespaces reach it by its socket file."""

    FIRST_NUMBER = 200  # far above the displays that desktops and other tests take

    def __init__(self, lab, name, size=(1024, 768)):
        self.fbdir = lab.make_dir(f"screen-{name}")
        self.size = size
        start = self.FIRST_NUMBER + (os.getpid() * 7 + len(lab.processes)) % 600
        for number in range(start, start + 40):
            if os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            process = lab.spawn(
                ["Xvfb", f":{number}", "-screen", "0", f"{size[0]}x{size[1]}x24",
                 "-fbdir", self.fbdir, "-nolisten", "tcp", "-noreset", "-ac"],
                name=f"xvfb-{name}")
            def up(number=number, process=process):
                # Ours once the lock names our server and its socket is there.
                try:
                    with open(f"/tmp/.X{number}-lock") as f:
                        locked = f.read().strip() == str(process.pid)
                except OSError:
                    locked = False
                return locked and os.path.exists(f"/tmp/.X11-unix/X{number}")
            try:
                wait_until(f"Xvfb :{number}", lambda: process.poll() is not None or up(), 15,
                           interval=0.02)
            except TimeoutError:
                lab.stop(process)
                continue
            if process.poll() is None:
                self.process, self.display = process, f":{number}"
                return
        raise RuntimeError(f"no free X display for {name}")

    def env(self):
        return {"DISPLAY": self.display, "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", **sanitizer_env()}

    def xdotool(self, *args, timeout=15):
        result = run(["xdotool", *map(str, args)], env=self.env(), timeout=timeout, check=False)
        if result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(map(str, args))}: "
                               f"{result.stderr.decode(errors='replace').strip()}")
        return result.stdout.decode()

    def has_keyboard(self, window):
        """Whether the window holds X's input focus, so that what is typed reaches it."""
        result = run(["xdotool", "getwindowfocus", "-f"], env=self.env(), check=False)
        return result.returncode == 0 and result.stdout.strip() == str(window).encode()

    def windows(self, name, visible=True):
        """Ids of windows (visible ones, or all) whose title matches the regular expression."""
        result = run(["xdotool", "search", *(["--onlyvisible"] if visible else []), "--name",
                      name], env=self.env(), check=False)
        return [int(w) for w in result.stdout.split()]

    def windows_of_class(self, wm_class):
        result = run(["xdotool", "search", "--class", wm_class], env=self.env(), check=False)
        return [int(w) for w in result.stdout.split()]

    def iconic(self, window):
        """Whether the window is minimised: ICCCM's iconic state."""
        result = run(["xprop", "-id", str(window), "WM_STATE"], env=self.env(), check=False)
        return b"window state: Iconic" in result.stdout

    def withdrawn(self, window):
        """Whether the window is off screen and unknown to the window manager (ICCCM's
        withdrawn state: no WM_STATE, or WM_STATE withdrawn), unlike a minimised window."""
        result = run(["xprop", "-id", str(window), "WM_STATE"], env=self.env(), check=False)
        return b"window state: Normal" not in result.stdout and \
            b"window state: Iconic" not in result.stdout

    def window_title(self, window):
        return self.xdotool("getwindowname", window).rstrip("\n")

    def inner_geometry(self, window):
        """The client area's place and size on the screen, as X knows it; unlike xdotool's
        geometry also right under a window manager's frame."""
        result = run(["xwininfo", "-id", str(window)], env=self.env(), check=False)
        values = {}
        for line in result.stdout.decode().splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def window_of_class_in(self, holder_class, wm_class):
        """A window of the class wm_class inside a window of the class holder_class (an icon
        docked in a tray), or None."""
        for holder in self.windows_of_class(holder_class):
            tree = run(["xwininfo", "-tree", "-id", str(holder)], env=self.env(), check=False)
            for line in tree.stdout.decode(errors="replace").splitlines():
                if f'("{wm_class}" ' in line:
                    return int(line.split()[0], 16)
        return None

    def holds_window_of_class(self, holder_class, wm_class):
        """Whether a window of the class holder_class has a window of the class wm_class inside
        it (a tray and the icons docked there)."""
        return self.window_of_class_in(holder_class, wm_class) is not None

    def geometry(self, window):
        """The client area's place and size (xdotool's place is off by the frame's size under a
        window manager)."""
        return self.inner_geometry(window)

    def wait_window(self, name, timeout=20):
        return wait_until(f"a window named {name!r} on {self.display}",
                          lambda: self.windows(name), timeout)[0]

    def wait_titled(self, title, timeout=20):
        """The visible window whose title is exactly this text."""
        def find():
            for window in self.windows("."):
                try:
                    if self.window_title(window) == title:
                        return window
                except RuntimeError:  # closed meanwhile
                    pass
            return None
        return wait_until(f"a window titled {title!r} on {self.display}", find, timeout)

    def titles(self):
        names = []
        for window in self.windows("."):
            try:
                names.append(self.window_title(window))
            except RuntimeError:
                pass
        return names

    def click(self, x, y, button=1, double=False):
        self.xdotool("mousemove", x, y)
        time.sleep(0.1)
        if double:
            self.xdotool("click", "--repeat", 2, "--delay", 60, button)
        else:
            self.xdotool("click", button)

    def type_lines(self, lines):
        """Types the lines with Enter between them, as a person writes a message. xdotool types
        a letter the keyboard lacks (every Cyrillic one) by binding it to a spare key, waiting
        the delay, striking the key and taking it back at once: a client that reads the new
        keyboard only after that gets nothing. At 40 ms letters went missing on a loaded
        machine, so the delay leaves a client far longer."""
        for i, line in enumerate(lines):
            if line:
                self.xdotool("type", "--delay", round(150 * SLOWDOWN), line,
                             timeout=120 * SLOWDOWN)
            if i + 1 < len(lines):
                self.key("Return")

    def key(self, *keys):
        self.xdotool("key", "--delay", 80, *keys)

    def screenshot(self):
        return read_xwd(os.path.join(self.fbdir, "Xvfb_screen0"))


# ---- A desktop session's bus -----------------------------------------------------------------

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    """A session bus of its own (dbus-daemon), on a socket file that programs in any network
    namespace reach. No service directory: nothing on the bus is started on demand, so a
    notification daemon installed on this machine never answers in the test's stead."""

    def __init__(self, lab, name):
        directory = lab.make_dir(f"bus-{name}")
        socket_path = os.path.join(directory, "socket")
        config = os.path.join(directory, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=socket_path))
        self.process = lab.spawn(["dbus-daemon", "--nofork", "--config-file", config],
                                 name=f"bus-{name}")
        wait_until(f"the session bus of {name}",
                   lambda: self.process.poll() is not None or os.path.exists(socket_path), 10,
                   interval=0.02)
        if self.process.poll() is not None:
            raise RuntimeError(f"dbus-daemon ended with {self.process.returncode}")
        self.address = f"unix:path={socket_path}"


class SoundServer:
    """A PulseAudio server with one null sink (no device), on a socket file that programs in any
    network namespace reach; it tells when a program starts to play a sound on it."""

    def __init__(self, lab):
        directory = lab.make_dir("sound")
        home, runtime = (lab.make_dir(f"sound/{name}") for name in ("home", "run"))
        os.chmod(runtime, 0o700)
        socket_path = os.path.join(directory, "socket")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                    "XDG_RUNTIME_DIR": runtime, "PULSE_SERVER": f"unix:{socket_path}"}
        self.process = lab.spawn(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
             "--disable-shm=yes", "--load=module-null-sink sink_name=lab",
             f"--load=module-native-protocol-unix socket={socket_path} auth-anonymous=1",
             "--log-target=stderr"], name="pulseaudio", env=self.env)
        wait_until("the sound server",
                   lambda: self.process.poll() is not None or run(
                       ["pactl", "info"], env=self.env, check=False).returncode == 0, 15)
        if self.process.poll() is not None:
            raise RuntimeError(f"pulseaudio ended with {self.process.returncode}")
        self.address = self.env["PULSE_SERVER"]

    def sound_starts(self, action, listen=1.5):
        """Runs action and returns the times (seconds, monotonic) at which sounds started to
        play within listen seconds of it."""
        watcher = subprocess.Popen(["pactl", "subscribe"], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True)
        starts = []

        def read():
            for line in watcher.stdout:
                if "'new' on sink-input" in line:
                    starts.append(time.monotonic())

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        try:
            # pactl subscribes before it prints anything; a moment lets it do so.
            time.sleep(0.3)
            action()
            time.sleep(listen)
        finally:
            watcher.terminate()
            watcher.wait(5)
            reader.join(5)
            watcher.stdout.close()
        return starts

    def samples(self):
        """The sound server's cached samples, as pactl describes them."""
        return run(["pactl", "list", "samples"], env=self.env, check=False).stdout.decode()


# ---- The lab --------------------------------------------------------------------------------

class Computer:
    def __init__(self, lab, name, hostname, address):
        self.lab, self.name, self.hostname, self.address = lab, name, hostname, address
        self.netns = f"{lab.prefix}-{name}"
        self.names = [(address, hostname)]  # every address of the computer with its name
        self._dropping = None  # how drop_all_packets silenced it

    def add_address(self, address, hostname):
        run(["ip", "-n", self.netns, "addr", "add", f"{address}/{LAN_MASK}", "dev", "eth0"])
        self.names.append((address, hostname))

    def exec_args(self, args):
        return ["ip", "netns", "exec", self.netns, *args]

    def switch(self, on):
        """Switches the computer on or off the network: its link up or down."""
        run(["ip", "-n", self.netns, "link", "set", "eth0", "up" if on else "down"])

    def drop_all_packets(self, drop):
        """The computer silently drops every packet in and out, with nftables. Where that is
        missing, tc's netem drops every packet it sends, which silences its side of each
        connection just as well; without netem either, its link goes down."""
        if drop:
            self._dropping = self._start_dropping()
        elif self._dropping == "nft":
            run(self.exec_args(["nft", "delete", "table", "inet", "pvdrop"]))
        elif self._dropping == "tc":
            run(["tc", "-n", self.netns, "qdisc", "del", "dev", "eth0", "root"])
        else:
            self.switch(True)

    def _start_dropping(self):
        if shutil.which("nft"):
            rules = ("table inet pvdrop {\n"
                     " chain in { type filter hook input priority -300; policy drop; }\n"
                     " chain out { type filter hook output priority -300; policy drop; }\n}\n")
            if run(self.exec_args(["nft", "-f", "-"]), input=rules.encode(),
                   check=False).returncode == 0:
                return "nft"
        netem = run(["tc", "-n", self.netns, "qdisc", "add", "dev", "eth0", "root", "netem",
                     "loss", "100%"], check=False)
        if netem.returncode == 0:
            return "tc"
        self.switch(False)
        return "link"


def _die_with_parent():
    """A lab's processes end with it, even when it is killed and cannot clean up."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


class Lab:
    def __init__(self, keep_dir=None):
        self.prefix = f"pvst{os.getpid()}"
        self.dir = tempfile.mkdtemp(prefix=f"{self.prefix}-")
        self.keep_dir = keep_dir
        self.computers = {}
        self.processes = []  # (name, Popen), newest last
        self._closed = False
        self._netns = []
        self._hosts_dirs = []
        self._made_etc_netns = not os.path.exists("/etc/netns")
        atexit.register(self.close)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, self._on_signal)
        self.lan = f"{self.prefix}-lan"
        self._add_netns(self.lan)
        run(["ip", "-n", self.lan, "link", "add", "br0", "type", "bridge"])
        run(["ip", "-n", self.lan, "link", "set", "br0", "up"])

    def _on_signal(self, signum, _frame):
        # Ends at once: a test framework would take SystemExit for one failed test and go on.
        self.close()
        print(f"netlab: ended by signal {signum}, everything removed", file=sys.stderr)
        sys.stderr.flush()
        os._exit(128 + signum)

    def _add_netns(self, name):
        run(["ip", "netns", "add", name])
        self._netns.append(name)
        run(["ip", "-n", name, "link", "set", "lo", "up"])

    def make_dir(self, name):
        path = os.path.join(self.dir, name)
        os.makedirs(path, exist_ok=True)
        return path

    def add_computer(self, name, hostname, host_number=None, address=None):
        """A computer at LAN_PREFIX + host_number, or at the address given."""
        computer = Computer(self, name, hostname, address or f"{LAN_PREFIX}{host_number}")
        self._add_netns(computer.netns)
        port = f"p-{name}"[:15]
        run(["ip", "-n", self.lan, "link", "add", port, "type", "veth", "peer", "name", "eth0",
             "netns", computer.netns])
        run(["ip", "-n", self.lan, "link", "set", port, "master", "br0", "up"])
        run(["ip", "-n", computer.netns, "addr", "add", f"{computer.address}/{LAN_MASK}",
             "dev", "eth0"])
        run(["ip", "-n", computer.netns, "link", "set", "eth0", "up"])
        self.computers[name] = computer
        return computer

    def write_hosts_files(self):
        """Every computer gets the same hosts file: forward and reverse names of all."""
        lines = ["127.0.0.1 localhost"]
        lines += [f"{address} {hostname}" for c in self.computers.values()
                  for address, hostname in c.names]
        for computer in self.computers.values():
            path = f"/etc/netns/{computer.netns}"
            os.makedirs(path, exist_ok=True)
            self._hosts_dirs.append(path)
            with open(os.path.join(path, "hosts"), "w") as f:
                f.write("\n".join(lines) + "\n")
            # No name server: a name that is not in the hosts file fails at once.
            with open(os.path.join(path, "resolv.conf"), "w") as f:
                f.write("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n")

    def spawn(self, args, name, env=None, cwd=None, log=True, pass_fds=()):
        out = open(os.path.join(self.dir, f"{name}.log"), "ab") if log else subprocess.DEVNULL
        process = subprocess.Popen(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.STDOUT, start_new_session=True,
                                   pass_fds=pass_fds, preexec_fn=_die_with_parent)
        if log:
            out.close()
        self.processes.append((name, process))
        return process

    def stop(self, process, sig=signal.SIGTERM, timeout=10):
        """Ends one of our processes (its whole process group) and waits for it."""
        if process.poll() is None:
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait(5)
        return process.returncode

    def close(self):
        if self._closed:
            return
        self._closed = True
        for _, process in reversed(self.processes):
            try:
                self.stop(process, timeout=5)
            except Exception:  # keep cleaning up whatever happened to one process
                pass
        # Anything still running inside our namespaces was started by us.
        for netns in self._netns:
            result = run(["ip", "netns", "pids", netns], check=False)
            for pid in result.stdout.split():
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except (ProcessLookupError, ValueError):
                    pass
        for netns in reversed(self._netns):
            run(["ip", "netns", "del", netns], check=False)
        for path in self._hosts_dirs:
            shutil.rmtree(path, ignore_errors=True)
        if self._made_etc_netns:
            try:
                os.rmdir("/etc/netns")
            except OSError:  # another run's files are in it
                pass
        if self.keep_dir:
            shutil.rmtree(self.keep_dir, ignore_errors=True)
            shutil.copytree(self.dir, self.keep_dir,
                            ignore=shutil.ignore_patterns("Xvfb_screen*", "parvane", "*socket"))
        shutil.rmtree(self.dir, ignore_errors=True)


def remove_stale_labs():
    """Namespaces and hosts directories left by earlier runs whose process has gone."""
    result = run(["ip", "netns", "list"], check=False)
    for line in result.stdout.decode().splitlines():
        name = line.split()[0] if line.split() else ""
        if not name.startswith("pvst") or "-" not in name:
            continue
        pid = name[4:].split("-", 1)[0]
        if pid.isdigit() and not os.path.exists(f"/proc/{pid}"):
            run(["ip", "netns", "del", name], check=False)
            shutil.rmtree(f"/etc/netns/{name}", ignore_errors=True)
