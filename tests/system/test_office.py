#!/usr/bin/env python3
"""Whole-system test: the real relay server and three real clients on a simulated office
network, driven as people drive them (mouse and keyboard on each client's own screen).

Computers (one network namespace each, on one bridge):
  srv.corp.local   198.18.0.1   the relay server (--headless, short sweep interval)
  pc1.corp.local   198.18.0.11  client "Анна Первая"
  pc2.corp.local   198.18.0.12  client "Борис Второй"
  pc3.other.local  198.18.0.13  client "Вера Третья" (another domain: a grey row elsewhere)
  fake.corp.local  198.18.0.20  fake workstations that record what the relay sends them,
  fake2.corp.local 198.18.0.21  to check the bytes on the wire and to send from a third party

Each client has a session bus of its own with a stand-in notification service
(fake_notifications.py) that records the notices; pc1 plays its sounds on a PulseAudio server
with a null sink, where the machine has PulseAudio; late in the run pc2 gets a window manager
and a tray (openbox, trayer), as a desktop whose panel starts after the client.

The steps build on each other and run in order. Exit code 77 (skipped) when the machine has
no root or no network namespaces.

  test_office.py --server PATH --client PATH [--keep DIR]   (DIR gets logs and screenshots)
"""

import argparse
import os
import shutil
import signal
import sqlite3
import stat
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import netlab  # noqa: E402
import office  # noqa: E402
from netlab import wait_until, wire  # noqa: E402

SWEEP = 3  # seconds between the relay's sweeps
CONNECT_TIMEOUT = 2  # the relay's delivery connect time-out
SCREEN = (1024, 768)
NOTICE_TITLE = wire("Сообщение сервера (не отвечать)")
NOTICE_TAIL = [wire("недоступен!"), wire("Ваше сообщение не доставлено, попробуйте позже")]

ARGS = None


def domain(entry):
    host = entry.split(b" (", 1)[1].rstrip(b")")
    return host.split(b".", 1)[1] if b"." in host else host


def notice(addressee, unreachable):
    return [addressee, NOTICE_TITLE, wire("Пользователь"), unreachable, *NOTICE_TAIL]


class Office(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        netlab.remove_stale_labs()
        cls.lab = lab = netlab.Lab(keep_dir=ARGS.keep)
        srv = lab.add_computer("srv", "srv.corp.local", 1)
        pcs = [lab.add_computer("pc1", "pc1.corp.local", 11),
               lab.add_computer("pc2", "pc2.corp.local", 12),
               lab.add_computer("pc3", "pc3.other.local", 13)]
        fk = lab.add_computer("fk", "fake.corp.local", 20)
        fk.add_address(netlab.LAN_PREFIX + "21", "fake2.corp.local")
        lab.write_hosts_files()

        cls.relay = office.RelayServer(lab, srv, ARGS.server, SWEEP, CONNECT_TIMEOUT)
        cls.relay.start()
        cls.fake_address, cls.fake2_address = fk.address, netlab.LAN_PREFIX + "21"
        cls.fake = office.FakeWorkstations(fk.netns, [cls.fake_address, cls.fake2_address])
        cls.fake_entry = wire("Яков Фейков (fake.corp.local)")
        cls.fake2_entry = wire("Ян Подставной (fake2.corp.local)")
        cls.register_fakes()

        # pc1 plays its sounds on a sound server of the lab, where the machine has one.
        cls.sound = (netlab.SoundServer(lab) if shutil.which("pulseaudio") and
                     shutil.which("pactl") else None)
        names = ["Анна Первая", "Борис Второй", "Вера Третья"]
        cls.clients = [office.Client(lab, pc, ARGS.client, name,
                                     sound=cls.sound if pc is pcs[0] else None)
                       for pc, name in zip(pcs, names)]
        cls.c1, cls.c2, cls.c3 = cls.clients
        for client in cls.clients:
            # The server comes from the command line and must be saved over the stored one.
            netlab.write_settings(client.settings_path, client.user_name, "127.0.0.1")

    @classmethod
    def tearDownClass(cls):
        cls.fake.close()
        if cls.failed and not cls.lab.keep_dir:
            # Logs and screenshots of a failed run stay beside the build, for a look.
            cls.lab.keep_dir = os.path.abspath("system-office-output")
            print(f"\nlogs and screenshots of the failed run: {cls.lab.keep_dir}")
        cls.lab.close()

    failed = False

    def tearDown(self):
        result = getattr(self._outcome, "result", None)
        problems = (result.failures + result.errors) if result else []
        # A failed subTest is listed as the subtest, whose test_case is this step.
        if any(getattr(test, "test_case", test) is self for test, _ in problems):
            type(self).failed = True
            for client in self.clients:
                try:
                    client.save_shot(f"failed-{self._testMethodName}")
                except OSError:  # its screen is gone
                    pass

    @classmethod
    def register_fakes(cls):
        since = len(cls.fake.requests())
        for address, entry in ((cls.fake_address, cls.fake_entry),
                               (cls.fake2_address, cls.fake2_entry)):
            cls.fake.send(address, [entry.split(b" (")[0], b"USERLIST?"])
            cls.fake.wait_for("the fake's list reply",
                              lambda a, lines, address=address: a == address and
                              lines[:1] == [b"USERLIST:"], 10, since)

    # ---- helpers ----------------------------------------------------------------------------

    def registry(self):
        """The relay's registry as the last list sent to the fake workstation shows it."""
        return self.fake.last_user_list(self.fake_address) or []

    def wait_registry(self, what, predicate, timeout=SWEEP * 4 + 10):
        return wait_until(f"the relay's list {what}", lambda: predicate(self.registry()),
                          timeout)

    def row_of(self, entry):
        return self.registry().index(entry)

    def wait_rows(self, client, count, timeout=SWEEP * 4 + 10):
        return wait_until(f"{count} rows in {client.computer.name}'s list",
                          lambda: (lambda rows: rows if len(rows) == count else None)(
                              client.rows()), timeout)

    def shot(self, client, name):
        if ARGS.keep:
            client.save_shot(name)

    def everyone(self):
        return [c.entry for c in self.clients] + [self.fake_entry, self.fake2_entry]

    # ---- the steps --------------------------------------------------------------------------

    def test_01_start_up_and_first_lists(self):
        for client in self.clients:
            client.start()
        expected = set(self.everyone())
        self.wait_registry("with every user", lambda r: set(r) == expected and len(r) == 5)
        for client in self.clients:
            with self.subTest(client=client.computer.name):
                x, y, width, height = client.geometry()
                self.assertEqual((x + width, y), (SCREEN[0], 50), "right edge, top 50")
                self.assertEqual(height, SCREEN[1] - 2 * 50)
                settings = netlab.read_settings(client.settings_path)
                self.assertEqual(settings["main/ServerName"], "srv.corp.local")
                self.assertEqual(settings["main/UserName"], client.user_name)
                self.assertEqual(settings["misc/Minimized"], "1")  # saved before it was shown
                self.wait_rows(client, len(expected))
                self.assertEqual(client.banners(), [])

    def test_02_other_domain_is_grey(self):
        registry = self.registry()
        for client in self.clients:
            with self.subTest(client=client.computer.name):
                own = domain(client.entry)
                expected = ["blue" if domain(e) == own else "grey" for e in registry]
                self.assertEqual(client.rows(), expected)
        self.shot(self.c1, "domains")

    def test_03_message_reaches_the_recipient(self):
        body = ["Привет, Борис!", "", "Ёлки: «ёжик» — №5"]
        self.c1.compose_to_row(self.row_of(self.c2.entry), self.c2.entry.decode("cp1251"), body)
        expected = [[self.c1.entry, self.c2.entry, wire(body[0]), b" ", wire(body[2])]]
        self.c2.wait_unread("the message", lambda m: m == expected)
        wait_until("the unread button on pc2", self.c2.unread_button_shown, 10)
        self.assertFalse(self.c1.unread_button_shown())
        self.shot(self.c2, "unread")
        # The desktop's notice: the sender's nickname over the text, plain, in the client's
        # name, with the action that reads it.
        notice = self.c2.notifications.wait_notices("the notice on pc2", 1)[-1]
        self.assertEqual(notice["summary"], "Анна Первая")
        self.assertEqual(notice["body"], "Привет, Борис!\n \nЁлки: «ёжик» — №5")
        self.assertEqual((notice["app_name"], notice["app_icon"]), ("Parvane", "parvane"))
        self.assertEqual(notice["hints"]["desktop-entry"], "parvane")
        self.assertEqual(notice["actions"], ["default", "Прочитать"])
        self.assertEqual(self.c1.notifications.notices(), [], "the sender is told nothing")

    def test_04_the_wire_carries_displayed_lines(self):
        # A line longer than the text area is sent as the lines the area shows.
        words = "Длинная строка без переносов, которую поле ввода само разобьёт на части " * 2
        self.c3.compose_to_row(self.row_of(self.fake_entry), self.fake_entry.decode("cp1251"),
                               [words.strip()])
        _, _, lines = self.fake.wait_for("the long message", lambda a, lines: lines[:1] == [
            self.c3.entry], 20)
        self.assertEqual(lines[1], self.fake_entry)
        body = lines[2:]
        self.assertGreaterEqual(len(body), 2, "a wrapped line goes out as several lines")
        self.assertEqual(b"".join(body).replace(b" ", b""), wire(words).replace(b" ", b""))

    def test_05_beep_adds_nothing_to_the_queue(self):
        since = len(self.fake.requests())
        self.c2.beep_row(self.row_of(self.c1.entry))
        time.sleep(0.5)
        self.c2.beep_row(self.row_of(self.fake_entry))
        self.fake.wait_for("the beep", lambda a, lines: lines == [
            self.c2.entry, self.fake_entry, b"BEEP"], 15, since)
        # A message behind the beeps: once it is queued, the beep has long been handled.
        marker = [self.fake_entry.split(b" (")[0], self.c1.entry, wire("после сигнала")]
        self.fake.send(self.fake_address, marker)
        messages = self.c1.wait_unread("the message after the beep", lambda m: len(m) >= 1)
        time.sleep(1)
        self.assertEqual(self.c1.unread(), [[self.fake_entry, *marker[1:]]])
        self.assertEqual(messages, [[self.fake_entry, *marker[1:]]])

    def test_05b_a_beep_sounds_three_bells_the_pause_apart(self):
        if not self.sound:
            self.skipTest("no PulseAudio on this machine")
        # pc1 has played a beep already (step 5): its sound server is known and the bell is
        # cached, so only the timing of this one counts.
        beep = [wire("Яков Фейков"), self.c1.entry, b"BEEP"]
        starts = self.sound.sound_starts(lambda: self.fake.send(self.fake_address, beep))
        self.assertEqual(len(starts), 3, "three alerts, each a sound of its own")
        for earlier, later in zip(starts, starts[1:]):
            self.assertAlmostEqual(later - earlier, 0.2, delta=0.1)
        samples = self.sound.samples()
        self.assertIn('event.id = "bell"', samples)
        self.assertIn('application.id = "parvane"', samples)
        self.assertEqual(self.c1.notifications.notices()[-1]["summary"], "Яков Фейков")

    def test_06_read_and_quote(self):
        # The notice of the message opens it, as the unread button would.
        dialog, title, notice = self.c2.read_oldest_from_notice()
        self.assertEqual(wire(title), self.c1.entry)
        self.assertEqual(self.c2.unread(), [], "read: left the queue and its file")
        wait_until("the notice taken away once all is read",
                   lambda: notice["id"] in self.c2.notifications.record()["closed"], 10)
        self.shot(self.c2, "reading")
        self.c2.click_in(dialog, *office.QUOTE_BUTTON)
        compose = self.c2.screen.wait_titled(title)
        time.sleep(0.3)
        self.c2.screen.type_lines(["Ответ"])
        self.shot(self.c2, "quote")
        self.c2.click_in(compose, *office.SEND_BUTTON)
        quoted = [wire("> Привет, Борис!"), b">  ", wire("> Ёлки: «ёжик» — №5")]
        expected = [self.c2.entry, self.c1.entry, wire("Ответ"), b" ", *quoted]
        self.c1.wait_unread("the quoted reply", lambda m: m[-1:] == [expected])
        self.assertFalse(self.c2.unread_button_shown())

    def test_06b_from_the_list_to_a_reply_with_the_keyboard_alone(self):
        # A message and its reply with keys only: the list's arrows and Enter, Tab to "Послать",
        # Ctrl+R for the unread message, Enter in it to quote. Without a window manager the
        # desktop's own switch to a window (Alt+Tab) is X's input focus, given by xdotool.
        def keyboard_to(client, window):
            if not client.screen.has_keyboard(window):
                client.screen.xdotool("windowfocus", "--sync", window)
            wait_until("the keyboard in the window", lambda: client.screen.has_keyboard(window),
                       10)

        sender, recipient = self.c3, self.c2
        keyboard_to(sender, sender.window)
        sender.screen.key("Home", *["Down"] * self.row_of(recipient.entry), "Return")
        compose = sender.screen.wait_titled(recipient.entry.decode("cp1251"))
        keyboard_to(sender, compose)
        sender.screen.type_lines(["Клавишами"])
        sender.screen.key("Tab", "Return")  # "Послать"
        wait_until("the compose dialog to close",
                   lambda: compose not in sender.screen.windows("."), 10)
        recipient.wait_unread("the keyboard's message", lambda m: m == [
            [sender.entry, recipient.entry, wire("Клавишами")]])

        keyboard_to(recipient, recipient.window)
        recipient.screen.key("ctrl+r")
        reading = recipient.screen.wait_titled(sender.entry.decode("cp1251"))
        keyboard_to(recipient, reading)
        recipient.screen.key("Return")  # the message has the focus: Enter quotes it
        answer = wait_until("the compose dialog of the reply", lambda: [
            w for w in recipient.screen.windows(".")
            if w not in (recipient.window, reading)], 10)[0]
        keyboard_to(recipient, answer)
        recipient.screen.type_lines(["Ответ клавишами"])
        recipient.screen.key("Tab", "Return")
        expected = [recipient.entry, sender.entry, wire("Ответ клавишами"), b" ",
                    wire("> Клавишами")]
        sender.wait_unread("the reply", lambda m: m[-1:] == [expected])

    def test_07_notice_when_the_recipient_is_switched_off(self):
        pc2 = self.c2.computer
        try:
            self.c1.compose_to_row(self.row_of(self.c2.entry), self.c2.entry.decode("cp1251"),
                                   ["Ты тут?"], before_send=lambda: pc2.switch(False))
            self.c1.wait_unread("the server's notice", lambda m: m[-1:] == [
                notice(self.c1.entry, self.c2.entry)], 20)
            self.wait_registry("without pc2", lambda r: r and self.c2.entry not in r)
            self.wait_rows(self.c1, len(self.everyone()) - 1)
        finally:
            pc2.switch(True)
        # Back on the network, the user asks for the list and is registered again.
        self.c2.menu_refresh()
        self.wait_registry("with pc2 again", lambda r: self.c2.entry in r)
        self.wait_rows(self.c1, len(self.everyone()))

    def test_08_restart_shows_unread_messages_in_order(self):
        c2 = self.c2
        self.fake.send(self.fake_address, [wire("Яков Фейков"), c2.entry, wire("первое")])
        c2.wait_unread("the first message", lambda m: len(m) == 1)
        self.c1.compose_to_row(self.row_of(c2.entry), c2.entry.decode("cp1251"), ["второе"])
        c2.wait_unread("the second message", lambda m: len(m) == 2)
        self.fake.send(self.fake2_address, [wire("Ян Подставной"), c2.entry, wire("третье")])
        expected = [[self.fake_entry, c2.entry, wire("первое")],
                    [self.c1.entry, c2.entry, wire("второе")],
                    [self.fake2_entry, c2.entry, wire("третье")]]
        c2.wait_unread("three messages", lambda m: m == expected)

        c2.menu_close()
        c2.wait_ended()
        self.assertEqual(c2.process.returncode, 0)
        with open(c2.unread_path, "rb") as f:
            self.assertEqual(f.read(), netlab.encode_unread(expected), "byte for byte")
        self.assertEqual(netlab.read_settings(c2.settings_path)["misc/Minimized"], "0")

        c2.start(with_argument=False)  # the saved server
        wait_until("the unread button after the restart", c2.unread_button_shown, 15)
        self.assertEqual(c2.unread(), expected)
        senders = []
        for _ in expected:
            dialog, title = c2.read_oldest()
            senders.append(wire(title))
            c2.click_in(dialog, *office.CANCEL_BUTTON)
            wait_until("the reading dialog to close",
                       lambda: dialog not in c2.screen.windows("."), 10)
        self.assertEqual(senders, [m[0] for m in expected])
        self.assertFalse(os.path.exists(c2.unread_path), "no file once all are read")
        self.wait_registry("with pc2 after its restart", lambda r: c2.entry in r)

    def test_09_second_start_touches_nothing(self):
        c1 = self.c1
        files = {}
        for path in (c1.settings_path, c1.unread_path):
            with open(path, "rb") as f:
                files[path] = (f.read(), os.stat(path).st_mtime_ns)
        since = len(self.fake.requests())
        code, seconds, output = c1.start_again()
        self.assertEqual((code, output), (0, b""))
        self.assertLess(seconds, 5)
        self.assertEqual(c1.screen.titles().count("Parvane"), 1, "no second window")
        for path, (data, mtime) in files.items():
            with open(path, "rb") as f:
                self.assertEqual(f.read(), data, path)
            self.assertEqual(os.stat(path).st_mtime_ns, mtime, path)
        time.sleep(SWEEP + 1)  # a request of the second copy would register or list: none
        self.assertFalse([1 for _, _, lines in self.fake.requests(since=since)
                          if lines[:1] == [b"USERLIST:"]])
        self.assertIsNone(c1.process.poll(), "the first copy runs on")

    def test_10_computer_dropping_every_packet_during_a_sweep(self):
        pc3 = self.c3.computer
        pc3.drop_all_packets(True)
        try:
            self.wait_registry("without the silent pc3", lambda r: r and self.c3.entry not in r)
            self.wait_rows(self.c1, len(self.everyone()) - 1)
            self.assertNotIn("grey", self.c1.rows())
            # Deliveries still flow while the sweeps wait for the silent computer.
            began = time.monotonic()
            self.fake.send(self.fake_address, [wire("Яков Фейков"), self.c1.entry, wire("идёт")])
            self.c1.wait_unread("a message during the drop",
                                lambda m: m[-1][2:] == [wire("идёт")], 10)
            self.assertLess(time.monotonic() - began, CONNECT_TIMEOUT + 3)
        finally:
            pc3.drop_all_packets(False)
        self.c3.menu_refresh()
        self.wait_registry("with pc3 again", lambda r: self.c3.entry in r)
        self.wait_rows(self.c1, len(self.everyone()))

    def test_11_list_after_a_client_quits(self):
        self.c3.menu_close()
        self.c3.wait_ended()
        self.assertEqual(self.c3.process.returncode, 0)
        self.wait_registry("without pc3", lambda r: r and self.c3.entry not in r)
        for client in (self.c1, self.c2):
            with self.subTest(client=client.computer.name):
                rows = self.wait_rows(client, len(self.everyone()) - 1)
                self.assertNotIn("grey", rows)

    def test_12_sigkill_loses_no_message(self):
        c1 = self.c1
        before = c1.unread()
        self.assertGreaterEqual(len(before), 3)
        c1.kill()
        self.assertEqual(c1.unread(), before)
        # While it is away, a message to it is noticed back to its sender, not lost.
        since = len(self.fake.requests())
        self.fake.send(self.fake_address, [wire("Яков Фейков"), c1.entry, wire("ты где?")])
        self.fake.wait_for("the notice about pc1", lambda a, lines: lines == notice(
            self.fake_entry, c1.entry), 15, since)

        c1.start()
        wait_until("the unread button after the kill", c1.unread_button_shown, 20)
        self.assertEqual(c1.unread(), before)
        dialog, title = c1.read_oldest()
        self.assertEqual(wire(title), before[0][0])
        c1.click_in(dialog, *office.CANCEL_BUTTON)
        self.assertEqual(c1.unread(), before[1:])

    def test_13_relay_killed_and_restarted(self):
        running = (self.c1, self.c2)
        self.relay.kill()
        self.c1.menu_refresh()
        wait_until("the unreachable banner on pc1", lambda: self.c1.banners() == ["red"], 15)
        # The minute's poll fails (banner 2) and its watchdog fires (banner 6).
        for client in running:
            wait_until(f"both banners on {client.computer.name}",
                       lambda client=client: client.banners() == ["red", "red"], 90)
        self.shot(self.c1, "relay-down")

        self.relay.start()
        self.register_fakes()
        for client in running:
            wait_until(f"the banners gone on {client.computer.name}",
                       lambda client=client: client.banners() == [], 75)
        self.wait_registry("with the clients again",
                           lambda r: self.c1.entry in r and self.c2.entry in r, 30)
        for client in running:
            self.assertIsNone(client.process.poll(), "no client was restarted")
        self.c2.compose_to_row(self.row_of(self.c1.entry), self.c1.entry.decode("cp1251"),
                               ["снова на связи"])
        self.c1.wait_unread("a message after the relay's restart",
                            lambda m: m[-1][2:] == [wire("снова на связи")])

    def test_14_a_tray_that_appears_later_takes_the_icon_and_a_second_start_raises(self):
        c2 = self.c2
        if not all(shutil.which(tool) for tool in ("openbox", "trayer")):
            self.skipTest("no openbox or trayer on this machine")
        self.assertFalse(c2.tray_holds_icon())
        c2.start_tray()  # the panel of a session whose autostart was quicker
        wait_until("the client's icon in the tray", c2.tray_holds_icon, 20)
        # The window became a tool window that hides to the tray: a window of its own.
        c2.window = c2.screen.wait_window("^Parvane$")
        self.shot(c2, "tray")
        c2.hide_to_tray()
        code, seconds, output = c2.start_again()
        self.assertEqual((code, output), (0, b""))
        self.assertLess(seconds, 5)
        c2.window = c2.screen.wait_window("^Parvane$", 10)  # brought up by the second start
        self.assertEqual(c2.screen.titles().count("Parvane"), 1)
        self.assertTrue(c2.tray_holds_icon())

    def test_14b_a_message_leaves_the_keyboard_where_the_user_types(self):
        c2 = self.c2  # the window manager and the tray of step 14 run
        if not all(shutil.which(tool) for tool in ("openbox", "trayer", "xev")):
            self.skipTest("no openbox, trayer or xev on this machine")
        c2.hide_to_tray()
        # Another X program, which the user is typing in when the message arrives.
        typer = self.lab.spawn(["stdbuf", "-oL", "xev", "-name", "typer"], name="xev-pc2",
                               env=c2.screen.env())
        window = c2.screen.wait_window("^typer$")
        c2.screen.xdotool("windowactivate", "--sync", window)
        letters = 20
        for i in range(letters):
            if i == 5:
                self.fake.send(self.fake_address, [wire("Яков Фейков"), c2.entry, wire("эй")])
            c2.screen.xdotool("key", "--window", "0", "a")
            time.sleep(0.1)
        c2.window = c2.screen.wait_window("^Parvane$", 10)  # brought up, without the keyboard
        time.sleep(0.5)
        self.assertEqual(int(c2.screen.xdotool("getactivewindow")), window)
        self.lab.stop(typer, signal.SIGTERM)
        with open(os.path.join(self.lab.dir, "xev-pc2.log"), "rb") as f:
            typed = f.read().count(b"KeyPress event")
        self.assertEqual(typed, letters, "every letter reached the program typed in")

    def test_14c_the_window_keeps_its_place_as_the_tray_goes_and_comes(self):
        c2 = self.c2  # the window manager and the tray of step 14 run
        if not all(shutil.which(tool) for tool in ("openbox", "trayer")):
            self.skipTest("no openbox or trayer on this machine")
        c2.window = c2.screen.wait_window("^Parvane$")
        # Messages that wait bring the window up every ten seconds: read them first.
        while c2.unread():
            sender = c2.unread()[0][0].decode("cp1251")
            c2.click_unread_button()
            dialog = c2.screen.wait_titled(sender, 10)
            c2.click_in(dialog, *office.CANCEL_BUTTON)
            wait_until("the reading dialog to close",
                       lambda: dialog not in c2.screen.windows("."), 10)
        placed = c2.settled_geometry()

        def back_in_place(what):
            c2.window = c2.screen.wait_window("^Parvane$", 10)
            now = c2.settled_geometry()
            self.assertLessEqual(max(abs(a - b) for a, b in zip(now, placed)), 1,
                                 f"{what}: {now} after {placed}")

        for cycle in range(3):
            # Hidden when the tray goes: minimised, so that the taskbar reaches it; behind the
            # tray again when it comes back; one click on the icon shows it, where it was.
            c2.hide_to_tray()
            c2.stop_panel()
            wait_until("the window minimised", c2.minimised, 15)
            self.assertFalse(c2.screen.windows("^Parvane$"), f"cycle {cycle}: shown")
            c2.start_panel()
            wait_until("the window behind the tray again", lambda: c2.tray_holds_icon() and
                       not c2.minimised(), 20)
            c2.click_tray_icon()
            back_in_place(f"cycle {cycle}, from the tray")
        # Shown while the panel restarts: the window stays where it is.
        c2.stop_panel()
        time.sleep(3)
        c2.start_panel()
        wait_until("the client's icon in the tray", c2.tray_holds_icon, 20)
        time.sleep(3)
        back_in_place("through a panel restart")

    def test_14d_the_window_managers_close_hides_the_window(self):
        c2 = self.c2
        if not all(shutil.which(tool) for tool in ("openbox", "trayer")):
            self.skipTest("no openbox or trayer on this machine")
        closes = {  # the close box openbox draws at the title bar's right end, and Alt+F4
            "close box": lambda x, y, width: c2.screen.click(x + width - 11, y - 11),
            "Alt+F4": lambda x, y, width: c2.screen.key("alt+F4"),
        }
        for what, close in closes.items():
            with self.subTest(what):
                c2.window = c2.screen.wait_window("^Parvane$")
                x, y, width, _ = c2.settled_geometry()
                c2.screen.xdotool("windowactivate", "--sync", c2.window)
                close(x, y, width)
                wait_until("the window hidden to the tray", c2.hidden_to_tray, 10)
                self.assertIsNone(c2.process.poll(), "the program runs on")
                c2.click_tray_icon()
                c2.window = c2.screen.wait_window("^Parvane$", 10)

    def test_14e_the_warning_about_characters_the_code_page_lacks_paints(self):
        c2 = self.c2
        if not all(shutil.which(tool) for tool in ("openbox", "trayer")):
            self.skipTest("no openbox or trayer on this machine")
        c2.window = c2.screen.wait_window("^Parvane$")
        c2.settled_geometry()
        c2.screen.click(*c2.row_point(self.row_of(self.fake_entry)), double=True)
        dialog = c2.screen.wait_titled(self.fake_entry.decode("cp1251"))
        wait_until("the compose dialog to take the keyboard",
                   lambda: c2.screen.has_keyboard(dialog), 10)
        time.sleep(0.3)
        c2.screen.type_lines(["Zoë"])
        c2.click_in(dialog, *office.SEND_BUTTON)
        warning = c2.screen.wait_titled("Warning", 10)
        time.sleep(1)
        x, y, width, height = c2.screen.inner_geometry(warning)
        frame = c2.shot()
        pixels = list(frame.region(x, y, x + width, y + height))
        black = sum(rgb == (0, 0, 0) for _, _, rgb in pixels)
        self.shot(c2, "warning")
        self.assertLess(black, len(pixels) // 10, "the warning is painted")
        c2.screen.key("Escape")  # back to the text; the compose dialog's close box cancels
        wait_until("the warning gone", lambda: warning not in c2.screen.windows("."), 10)
        c2.screen.xdotool("windowactivate", "--sync", dialog)
        c2.screen.key("alt+F4")
        wait_until("the compose dialog closed", lambda: dialog not in c2.screen.windows("."), 10)

    def test_15_command_line_and_the_files_of_an_installed_copy(self):
        c3 = self.c3  # ended in step 11: its computer is free
        with open(c3.settings_path, "rb") as f:
            settings = f.read()
        cases = [  # arguments, without a display, exit code, stdout begins, stderr lines
            (["--help"], True, 0, "Использование".encode(), 0),
            (["--version"], True, 0, b"parvane 0.", 0),
            (["--bogus"], False, 2, b"", 1),
            (["srv.corp.local"], True, 1, b"", 1),
        ]
        for args, no_display, code, out, error_lines in cases:
            with self.subTest(args=args, without_display=no_display):
                result = c3.run_to_end(args, without_display=no_display)
                self.assertEqual(result[0], code)
                self.assertTrue(result[1].startswith(out), result[1])
                self.assertEqual(bool(result[1]), bool(out))
                self.assertEqual(result[2].count(b"\n"), error_lines, result[2])
                with open(c3.settings_path, "rb") as f:
                    self.assertEqual(f.read(), settings, "nothing saved")

        # A copy in a directory that is not the user's, as an installed one: its settings come
        # from the administrator's preset and lie under XDG_CONFIG_HOME, its unread messages
        # under XDG_STATE_HOME, for the user alone; nothing is written beside the program.
        installed = self.lab.make_dir("installed")
        shutil.copy2(ARGS.client, os.path.join(installed, "parvane"))
        os.chown(installed, 65534, 65534)
        env = c3.env()
        preset = os.path.join(env["XDG_CONFIG_DIRS"], "parvane", "parvane.ini")
        os.makedirs(os.path.dirname(preset))
        # Written in UTF-8, as an administrator's editor writes every file in /etc.
        netlab.write_settings(preset, c3.user_name, "srv.corp.local", encoding="utf-8")
        c3.exe = os.path.join(installed, "parvane")
        c3.settings_path = os.path.join(env["XDG_CONFIG_HOME"], "parvane", "parvane.ini")
        c3.unread_path = os.path.join(env["XDG_STATE_HOME"], "parvane", "parvane.unr")
        c3.start(with_argument=False)
        self.wait_registry("with the installed pc3", lambda r: c3.entry in r)
        settings = netlab.read_settings(c3.settings_path)  # written back in Windows-1251
        self.assertEqual(settings["main/ServerName"], "srv.corp.local")
        self.assertEqual(settings["main/UserName"], c3.user_name)
        self.fake.send(self.fake_address, [wire("Яков Фейков"), c3.entry, wire("тайна")])
        c3.wait_unread("the message", lambda m: m == [[self.fake_entry, c3.entry, wire("тайна")]])
        self.assertEqual(stat.S_IMODE(os.stat(c3.unread_path).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(c3.unread_path)).st_mode), 0o700)
        # The history is the user's data, under XDG_DATA_HOME (here its default).
        history = os.path.join(c3.home, ".local", "share", "parvane", "parvane.history.db")
        wait_until("the history of the installed copy", lambda: os.path.exists(history), 10)
        self.assertEqual(stat.S_IMODE(os.stat(history).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(history)).st_mode), 0o700)
        self.assertEqual(os.listdir(installed), ["parvane"])
        c3.menu_close()
        c3.wait_ended()
        self.assertEqual(c3.process.returncode, 0)

    def test_16_a_message_to_a_switched_off_client_is_delivered_when_it_is_back(self):
        c1, c2 = self.c1, self.c2
        pc2 = c2.computer
        text = "Доставь, когда вернёшься"
        try:
            c1.compose_to_row(self.row_of(c2.entry), c2.entry.decode("cp1251"), [text],
                              before_send=lambda: pc2.switch(False))
            c1.wait_unread("the server's notice", lambda m: m[-1:] == [
                notice(c1.entry, c2.entry)], 20)
            c2.kill()  # the computer is off: its client ends without a word
        finally:
            pc2.switch(True)
        # The messages before the notice are read first; the notice offers the delivery.
        while len(c1.unread()) > 1:
            dialog, _ = c1.read_oldest()
            c1.click_in(dialog, *office.CANCEL_BUTTON)
            wait_until("the reading dialog to close",
                       lambda: dialog not in c1.screen.windows("."), 10)
        dialog, title = c1.read_oldest()
        self.assertEqual(wire(title), c1.entry)
        self.shot(c1, "deliver-when-back")
        c1.click_in(dialog, *office.DELIVER_WHEN_BACK_BUTTON)
        wait_until("the reading dialog to close", lambda: dialog not in c1.screen.windows("."), 10)
        self.wait_registry("without pc2's client", lambda r: r and c2.entry not in r)
        time.sleep(SWEEP + 1)
        self.assertFalse([m for m in c2.unread() if m[2:] == [wire(text)]], "not before")

        c2.spawn(with_argument=False)
        arrived = c2.wait_unread("the pending message", lambda m: any(
            x[2:] == [wire(text)] for x in m), SWEEP * 4 + 20)
        self.assertIn([c1.entry, c2.entry, wire(text)], arrived)
        went = wait_until("the notice that it went", lambda: [
            n for n in c1.notifications.notices()
            if n["body"].startswith("Отложенное сообщение отправлено")], 10)
        self.assertEqual([n["summary"] for n in went], ["Борис Второй"])
        time.sleep(SWEEP * 3)  # later lists send nothing more
        self.assertEqual(sum(m[2:] == [wire(text)] for m in c2.unread()), 1, "once")

        # The history of pc1 keeps the message, delivered later, for its user alone.
        self.assertEqual(stat.S_IMODE(os.stat(c1.history_path).st_mode), 0o600)
        history = sqlite3.connect(f"file:{c1.history_path}?mode=ro", uri=True)
        try:
            states = history.execute(
                "SELECT p.state FROM parties p JOIN messages m ON m.id = p.message"
                " WHERE p.peer = ? AND m.direction = 1 AND m.wire = ?",
                (c2.entry, wire(text) + b"\r\n")).fetchall()
        finally:
            history.close()
        self.assertEqual(states, [(4,)], "delivered later")


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--keep", help="copy logs and screenshots here at the end")
    ARGS, rest = parser.parse_known_args()
    try:
        netlab.check_machine()
        try:
            import dbus  # noqa: F401  the fake notification service and its reader
            from gi.repository import GLib  # noqa: F401
        except ImportError as error:
            raise netlab.Skip(f"python3-dbus or python3-gi missing: {error}") from None
    except netlab.Skip as reason:
        print(f"SKIPPED: {reason}")
        return netlab.SKIP
    program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False, failfast=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
