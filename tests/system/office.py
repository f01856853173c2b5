"""The programs of the simulated office: the relay server, the clients as a person sees them,
and fake workstations that speak the protocol and record what the relay sends them."""

import json
import os
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

import netlab
from netlab import CLIENT_PORT, SERVER_PORT, run, sanitizer_env, wait_until, wire

HERE = os.path.dirname(os.path.abspath(__file__))


def is_listening(computer, port):
    """Looks at the namespace's socket table, so that no probe connection reaches the program
    (the relay would take an empty connection for a request)."""
    result = run(computer.exec_args(["cat", "/proc/net/tcp"]), check=False)
    wanted = f":{port:04X} "
    for line in result.stdout.decode().splitlines()[1:]:
        fields = line.split()
        if len(fields) > 3 and (fields[1] + " ").endswith(wanted) and fields[3] == "0A":
            return True
    return False


class RelayServer:
    def __init__(self, lab, computer, binary, sweep_interval=3, connect_timeout=2):
        self.lab, self.computer, self.binary = lab, computer, binary
        self.options = ["--headless", "--sweep-interval", str(sweep_interval),
                        "--connect-timeout", str(connect_timeout)]
        self.process = None

    def start(self, timeout=15):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "computername": "SRV",
               "LANG": "C.UTF-8", **sanitizer_env()}
        self.process = self.lab.spawn(self.computer.exec_args([self.binary, *self.options]),
                                      name="relay", env=env)
        wait_until("the relay server to listen",
                   lambda: self.process.poll() is not None or
                   is_listening(self.computer, SERVER_PORT), timeout)
        if self.process.poll() is not None:
            raise RuntimeError(f"relay server ended at start with {self.process.returncode}")

    def kill(self):
        self.lab.stop(self.process, signal.SIGKILL)

    def cpu_seconds(self):
        """User and system time the relay has used so far."""
        with open(f"/proc/{self.process.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def rss_kib(self):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0


class FakeNotifications:
    """The stand-in notification service (fake_notifications.py) on a session bus of its own:
    what the client sent it, and the user's click on a notice."""

    NAME = "org.freedesktop.Notifications"
    PATH = "/org/freedesktop/Notifications"

    def __init__(self, lab, name):
        import dbus  # python3-dbus: only this part of the lab needs it
        self.bus = netlab.SessionBus(lab, name)
        self.process = lab.spawn([sys.executable, os.path.join(HERE, "fake_notifications.py"),
                                  self.bus.address], name=f"notifications-{name}")
        self._connection = dbus.bus.BusConnection(self.bus.address)
        wait_until(f"the notification service of {name}",
                   lambda: self.process.poll() is not None or
                   self._connection.name_has_owner(self.NAME), 10, interval=0.05)
        if self.process.poll() is not None:
            raise RuntimeError(f"the fake notification service ended with "
                               f"{self.process.returncode}")
        self._test = dbus.Interface(self._connection.get_object(self.NAME, self.PATH),
                                    "org.parvane.Test")

    def record(self):
        """{"notices": [...], "closed": [ids]}: every Notify in order, every id closed."""
        return json.loads(str(self._test.Record()))

    def notices(self):
        return self.record()["notices"]

    def wait_notices(self, what, count, timeout=10):
        return wait_until(what, lambda: (lambda n: n if len(n) >= count else None)(
            self.notices()), timeout)

    def invoke(self, notice_id, action="default"):
        self._test.Invoke(notice_id, action)


class FakeWorkstations:
    """Listens on the client port of each address in the namespace, as workstations do, and
    records every request that arrives: (time, own address, lines)."""

    def __init__(self, netns, addresses):
        self.netns = netns
        self.addresses = list(addresses)
        self._lock = threading.Lock()
        self._arrived = threading.Condition(self._lock)
        self.received = []
        self._selector = selectors.DefaultSelector()
        self._stop = False
        for address in self.addresses:
            listener = netlab.tcp_socket(netns)
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind((address, CLIENT_PORT))
            listener.listen(256)
            listener.setblocking(False)
            self._selector.register(listener, selectors.EVENT_READ, ("listen", address))
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        netlab.serve_requests(self._selector, self._record, lambda: not self._stop)

    def _record(self, address, lines):
        with self._arrived:
            self.received.append((time.monotonic(), address, lines))
            self._arrived.notify_all()

    def close(self):
        self._stop = True
        self._thread.join(5)
        for key in list(self._selector.get_map().values()):
            key.fileobj.close()
        self._selector.close()

    def requests(self, address=None, since=0):
        with self._lock:
            return [(t, a, lines) for t, a, lines in self.received[since:]
                    if address is None or a == address]

    def wait_for(self, what, predicate, timeout, since=0):
        """The first recorded request from index since on for which predicate(address, lines)
        holds; raises TimeoutError after timeout seconds."""
        deadline = time.monotonic() + timeout
        with self._arrived:
            seen = since
            while True:
                for t, address, lines in self.received[seen:]:
                    if predicate(address, lines):
                        return t, address, lines
                seen = len(self.received)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"timed out after {timeout:.0f} s waiting for {what}")
                self._arrived.wait(left)

    def last_user_list(self, address):
        for _, a, lines in reversed(self.requests(address)):
            if a == address and lines[:1] == [b"USERLIST:"]:
                return lines[2:]
        return None

    def send(self, address, lines, timeout=5.0):
        """A request to the relay server from one of the addresses."""
        netlab.send_request(self.netns, SERVER_ADDRESS, lines, source=address, timeout=timeout)


SERVER_ADDRESS = netlab.LAN_PREFIX + "1"

# The main window's layout (pixels, relative to the window): top panel, banners, list rows.
TOP_PANEL = 57
BANNER = 16
ROW = 16
LIST_LEFT = 9
UNREAD_BUTTON = (145, 28)
RED = (255, 0, 0)
ORANGE = (255, 153, 0)


def is_bluish(rgb):
    r, g, b = rgb
    return b - max(r, g) > 80


def is_dark_grey(rgb):
    r, g, b = rgb
    return max(r, g, b) - min(r, g, b) < 12 and max(r, g, b) < 170


class Client:
    """A real client on its own computer and screen, with its own directory and process view."""

    def __init__(self, lab, computer, binary, user_name, server_name="srv.corp.local",
                 sound=None):
        self.lab, self.computer, self.user_name = lab, computer, user_name
        self.server_name = server_name
        self.sound = sound  # a netlab.SoundServer to play on, or none
        self.dir = lab.make_dir(f"client-{computer.name}")
        self.exe = os.path.join(self.dir, "parvane")
        shutil.copy2(binary, self.exe)
        self.settings_path = self.exe + ".ini"
        self.unread_path = self.exe + ".unr"
        self.history_path = self.exe + ".history.db"
        self.screen = netlab.Display(lab, computer.name)
        self.notifications = FakeNotifications(lab, computer.name)
        self.process = None
        self.home = lab.make_dir(f"home-{computer.name}")
        self.runtime = lab.make_dir(f"run-{computer.name}")
        os.chmod(self.runtime, 0o700)
        netlab.write_settings(self.settings_path, user_name, server_name)

    @property
    def entry(self):
        return wire(f"{self.user_name} ({self.computer.hostname})")

    def env(self):
        env = self.screen.env()
        env.update({"HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
                    "XDG_CONFIG_DIRS": os.path.join(self.home, "etc-xdg"),
                    "DBUS_SESSION_BUS_ADDRESS": self.notifications.bus.address,
                    "QT_QPA_PLATFORM": "xcb", "LANG": "C.UTF-8"})
        if self.sound:
            env["PULSE_SERVER"] = self.sound.address
        return env

    def spawn(self, with_argument=True):
        """Starts the program, in a process view of its own, and returns at once."""
        args = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child", self.exe]
        if with_argument:
            args.append(self.server_name)
        self.process = self.lab.spawn(self.computer.exec_args(args),
                                      name=f"client-{self.computer.name}", env=self.env())

    def start(self, with_argument=True, timeout=30):
        """Starts the program and waits for its window."""
        self.spawn(with_argument)
        self.window = self.screen.wait_window("^Parvane$", timeout)
        return self.window

    def program_pid(self):
        """The client's own process id (as the host sees it): unshare's only child."""
        with open(f"/proc/{self.process.pid}/task/{self.process.pid}/children") as f:
            children = f.read().split()
        return int(children[0]) if children else None

    def start_again(self, timeout=20):
        """Starts the same program once more inside this client's process view and network;
        returns (exit code, seconds it ran)."""
        pid = self.program_pid()
        args = ["nsenter", "-t", str(pid), "-n", "-m", "-p", "--", self.exe, self.server_name]
        began = time.monotonic()
        result = subprocess.run(args, env=self.env(), timeout=timeout, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        return result.returncode, time.monotonic() - began, result.stdout

    def run_to_end(self, args, without_display=False, timeout=20):
        """Runs the program with these arguments on this computer and waits for its end:
        (exit code, stdout, stderr)."""
        env = self.env()
        if without_display:
            for name in ("DISPLAY", "QT_QPA_PLATFORM"):
                env.pop(name, None)
        result = subprocess.run(self.computer.exec_args([self.exe, *args]), env=env,
                                timeout=timeout, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return result.returncode, result.stdout, result.stderr

    def start_tray(self):
        """A window manager, then a tray on this client's screen, as a panel that starts late."""
        self.lab.spawn(["openbox"], name=f"openbox-{self.computer.name}", env=self.screen.env())
        wait_until("openbox", lambda: self.screen.windows(".") and run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.screen.env(),
            check=False).stdout.count(b"window id") > 0, 15)
        self.start_panel()

    def start_panel(self):
        """The tray (again, as a panel that restarts)."""
        self.panel = self.lab.spawn(
            ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
             "--height", "24", "--SetDockType", "true"],
            name=f"trayer-{self.computer.name}", env=self.screen.env())

    def stop_panel(self):
        self.lab.stop(self.panel)
        wait_until("the tray gone", lambda: not self.screen.windows_of_class("trayer"), 10)

    def tray_holds_icon(self):
        return self.screen.holds_window_of_class("trayer", "parvane")

    def click_tray_icon(self):
        """A left click in the middle of the client's icon in the tray."""
        icon = wait_until("the client's icon in the tray", lambda: self.screen.window_of_class_in(
            "trayer", "parvane"), 20)
        x, y, width, height = self.screen.inner_geometry(icon)
        self.screen.click(x + width // 2, y + height // 2)

    def minimised(self):
        """The window is minimised (iconic): listed by the window manager, not on screen."""
        return any(self.screen.iconic(w) for w in self.screen.windows("^Parvane$", visible=False))

    def settled_geometry(self):
        """The client area's place and size, once it stands still."""
        def settled():
            first = self.screen.inner_geometry(self.window)
            time.sleep(0.3)
            return first if self.screen.inner_geometry(self.window) == first else None
        return wait_until("the window standing still", settled, 10)

    def hidden_to_tray(self):
        """The window is in the tray: withdrawn, not merely minimised. The client notices a new
        tray at its next check, so a window hidden just before that is minimised first."""
        return not self.screen.windows("^Parvane$") and self.screen.withdrawn(self.window)

    def click_hide_button(self):
        """The hide button at the top right, found by the client area (there may be a frame),
        once the window stands still: a window just shown is placed by the window manager and
        then moved to the right edge by the client, and a click between the two misses."""
        x, y, width, _ = self.settled_geometry()
        self.screen.click(x + width - 14, y + 14)

    def hide_to_tray(self):
        """The hide button, clicked once more if the first click missed: a window that changed
        its kind (the tray came) is framed anew, and a click meanwhile can reach the old frame."""
        self.click_hide_button()
        try:
            wait_until("the window hidden to the tray", self.hidden_to_tray, 10)
        except TimeoutError:
            self.window = self.screen.wait_window("^Parvane$")
            self.click_hide_button()
            wait_until("the window hidden to the tray", self.hidden_to_tray, 10)

    def terminate(self, timeout=15):
        """The end of the session: SIGTERM to the program runs its close sequence."""
        os.kill(self.program_pid(), signal.SIGTERM)
        self.process.wait(timeout)

    def kill(self):
        os.kill(self.program_pid(), signal.SIGKILL)
        self.process.wait(10)

    def wait_ended(self, timeout=15):
        self.process.wait(timeout)

    # ---- What the person sees -------------------------------------------------------------

    def geometry(self):
        return self.screen.geometry(self.window)

    def shot(self):
        return self.screen.screenshot()

    def save_shot(self, name):
        path = os.path.join(self.lab.dir, f"{self.computer.name}-{name}.png")
        self.shot().save_png(path)
        return path

    def banners(self, frame=None):
        """The colours of the visible banners, top to bottom."""
        frame = frame or self.shot()
        x, y, _, _ = self.geometry()
        colours = []
        top = y + TOP_PANEL
        while True:
            rgb = frame.rgb(x + 1, top + len(colours) * BANNER + BANNER // 2)
            if rgb not in (RED, ORANGE):
                return colours
            colours.append("red" if rgb == RED else "orange")

    def rows(self, frame=None):
        """Per list row: "blue" (name in blue, own domain), "grey" (another domain) or
        "selected"; the list ends at the first empty row."""
        frame = frame or self.shot()
        x, y, width, height = self.geometry()
        top = y + TOP_PANEL + BANNER * len(self.banners(frame))
        kinds = []
        while top + ROW * (len(kinds) + 1) < y + height - 19:
            band = list(frame.region(x + LIST_LEFT, top + ROW * len(kinds), x + width,
                                     top + ROW * (len(kinds) + 1)))
            colours = [rgb for _, _, rgb in band if rgb != (255, 255, 255)]
            if not colours:
                break
            if sum(is_bluish(c) for c in colours) > 20 and sum(
                    c == (255, 255, 255) for _, _, c in band) < len(band) // 3:
                kinds.append("selected")
            elif sum(is_bluish(c) for c in colours) > 5:
                kinds.append("blue")
            elif sum(is_dark_grey(c) for c in colours) > 5:
                kinds.append("grey")
            else:
                kinds.append("other")
        return kinds

    def row_point(self, index, frame=None):
        x, y, _, _ = self.geometry()
        top = y + TOP_PANEL + BANNER * len(self.banners(frame))
        return x + LIST_LEFT + 30, top + ROW * index + ROW // 2

    def unread_button_shown(self, frame=None):
        frame = frame or self.shot()
        x, y, width, _ = self.geometry()
        left = x + (width - UNREAD_BUTTON[0]) // 2
        colours = {rgb for _, _, rgb in frame.region(left + 4, y + 30, left + UNREAD_BUTTON[0] - 4,
                                                      y + 28 + UNREAD_BUTTON[1] - 2)}
        return len(colours) > 8

    def click_unread_button(self):
        x, y, width, _ = self.geometry()
        self.screen.click(x + width // 2, y + 28 + UNREAD_BUTTON[1] // 2)

    def open_menu(self):
        x, y, _, _ = self.geometry()
        self.screen.click(x + 14, y + 14)
        time.sleep(0.4)

    def unread(self):
        """The messages in the unread file now ([] when there is none)."""
        try:
            with open(self.unread_path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return []
        return netlab.decode_unread(data)

    def wait_unread(self, what, predicate, timeout=20):
        def check():
            try:
                messages = self.unread()
            except ValueError:  # caught between the message and its count
                return None
            return messages if predicate(messages) else None
        return wait_until(f"{what} in {self.computer.name}'s unread file", check, timeout)

    # ---- What the person does -------------------------------------------------------------

    def click_in(self, window, x, y):
        left, top, _, _ = self.screen.geometry(window)
        self.screen.click(left + x, top + y)

    def compose_to_row(self, row, title, lines, before_send=None):
        """Double-clicks the row, checks the compose dialog is addressed to title, types the
        lines (Enter between them) and presses "Послать". Returns the time of the press."""
        self.screen.click(*self.row_point(row), double=True)
        dialog = self.screen.wait_titled(title)
        # A dialog is shown before it takes the keyboard; a letter typed between goes elsewhere.
        wait_until("the compose dialog to take the keyboard",
                   lambda: self.screen.has_keyboard(dialog), 10)
        time.sleep(0.3)
        self.screen.type_lines(lines)
        if before_send:
            before_send()
        left, top, _, _ = self.screen.geometry(dialog)
        self.screen.xdotool("mousemove", left + SEND_BUTTON[0], top + SEND_BUTTON[1])
        time.sleep(0.1)
        pressed = time.monotonic()
        self.screen.xdotool("click", 1)
        wait_until("the compose dialog to close", lambda: dialog not in self.screen.windows("."),
                   10)
        return pressed

    def beep_row(self, row):
        """Selects the row, opens the list's menu on it and chooses "Просигналить"."""
        self.screen.click(*self.row_point(row))
        time.sleep(0.3)
        self.screen.click(*self.row_point(row), button=3)
        time.sleep(0.5)
        self.screen.key("Down", "Down", "Return")

    def read_oldest(self):
        """Clicks the unread button; returns the reading dialog's window and title."""
        self.click_unread_button()
        dialog = wait_until("the reading dialog", lambda: [
            w for w in self.screen.windows(".") if w != self.window], 10)[0]
        time.sleep(0.3)
        return dialog, self.screen.window_title(dialog)

    def read_oldest_from_notice(self):
        """Chooses the newest notice, as a click on it does; returns the reading dialog's window
        and title."""
        notice = self.notifications.notices()[-1]
        self.notifications.invoke(notice["id"])
        dialog = wait_until("the reading dialog from the notice", lambda: [
            w for w in self.screen.windows(".") if w != self.window], 10)[0]
        time.sleep(0.3)
        return dialog, self.screen.window_title(dialog), notice

    def menu_refresh(self):
        """Main menu, "Сервис", "Обновить список пользователей"."""
        self.open_menu()
        self.screen.key("Down", "Right")
        time.sleep(0.3)
        self.screen.key("Down", "Down", "Down", "Return")

    def menu_close(self):
        """Main menu, "Закрыть программу" (its last item)."""
        self.open_menu()
        self.screen.key("Up", "Return")


# Buttons of the dialogs, relative to the dialog (centre of each button).
SEND_BUTTON = (448 + 45, 192 + 12)
WRITE_BUTTON = (256 + 45, 192 + 12)
QUOTE_BUTTON = (352 + 45, 192 + 12)
CANCEL_BUTTON = (448 + 45, 192 + 12)
DELIVER_WHEN_BACK_BUTTON = (8 + 120, 192 + 12)  # on the relay's notice only
