#!/usr/bin/env python3
"""System figures on the simulated office network (see tests/system/netlab.py); prints them.

1. Client start-up: from the start of the program to its first user-list request arriving at
   the relay, and to that list shown on its screen. A fake relay on srv.corp.local records the
   request's arrival and answers at once; "shown" is the first screenshot with the rows drawn.
2. End-to-end latency, three roads:
   a. real client to real client: the press of "Послать" (xdotool) on pc1 until the message is
      in pc2's unread file (which the client writes on every arrival);
   b. fake sender to real client: the fake opens its connection to the relay until the message
      is in pc2's unread file;
   c. fake sender to fake recipient: the relay alone on the network.
3. The relay under 200 workstations (fake, 4 processes, one address each in 198.18.1.0/24,
   all answering on 50139) sending at once: every message is accounted for (delivered to its
   recipient, or an unavailability notice back to its sender for the tenth addressed to a
   computer whose client does not run), with throughput, latency under load and relay RSS.

  bench_office.py --server PATH --client PATH [--quick]
"""

import argparse
import json
import os
import selectors
import signal
import socket
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "system"))

import netlab  # noqa: E402
import office  # noqa: E402
from netlab import CLIENT_PORT, SERVER_PORT, wait_until, wire  # noqa: E402

WORKSTATIONS = 200
WORKERS = 4
WINDOW_WIDTH = 257  # the client's main window at start-up
GHOST = wire("Призрак (ghost.corp.local)")  # its computer is on, its client does not run


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def describe(values_s):
    ms = [v * 1000 for v in values_s]
    return (f"n={len(ms)} p50={percentile(ms, 50):.1f} ms p99={percentile(ms, 99):.1f} ms "
            f"max={max(ms):.1f} ms")


def workstation_address(i):
    return f"198.18.1.{i + 1}"


def workstation_entry(i):
    return wire(f"Станция {i:03d} (ws{i:03d}.corp.local)")


# ---- 1. start-up ------------------------------------------------------------------------------

class FakeRelay:
    """Listens on the relay's port; answers each user-list request with a list of two users."""

    def __init__(self, netns, address):
        self.netns = netns
        self.listener = netlab.tcp_socket(netns)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, SERVER_PORT))
        self.listener.listen(16)
        self.listener.settimeout(0.2)
        self.requests = []  # (time, peer, lines)
        self._stop = False
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stop:
            try:
                conn, (peer, _) = self.listener.accept()
            except socket.timeout:
                continue
            with conn:
                conn.settimeout(5)
                data = b""
                while b"\r\n\r\n" not in data:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    data += chunk
            arrived = time.monotonic()
            lines = netlab.split_request(data)
            self.requests.append((arrived, peer, lines))
            if lines[1:2] == [b"USERLIST?"]:
                own = lines[0] + b" (pc1.corp.local)"
                reply = [b"USERLIST:", own, own, wire("Борис Второй (pc2.corp.local)")]
                netlab.send_request(self.netns, peer, reply, port=CLIENT_PORT)

    def close(self):
        self._stop = True
        self._thread.join(2)
        self.listener.close()


def list_drawn(client, rows):
    """Whether the first rows of the list are drawn, each with its blue name, reading only the
    screen: the window stands at its start-up place (right edge, top 50, no banner above the
    list once a list is there), so no window query slows the polling down."""
    frame = client.shot()
    left = client.screen.size[0] - WINDOW_WIDTH + office.LIST_LEFT
    top = 50 + office.TOP_PANEL
    for row in range(rows):
        y0 = top + row * office.ROW
        if not any(office.is_bluish(rgb) for _, _, rgb in frame.region(left, y0, left + 120,
                                                                         y0 + office.ROW)):
            return False
    return True


def bench_start_up(lab, srv, client, runs):
    relay = FakeRelay(srv.netns, srv.address)
    to_request, to_list = [], []
    try:
        for _ in range(runs):
            seen = len(relay.requests)
            began = time.monotonic()
            client.spawn()
            shown = wait_until("the first list on screen",
                               lambda: list_drawn(client, 2) and time.monotonic(), 30,
                               interval=0.002)
            wait_until("the start-up request", lambda: len(relay.requests) > seen, 5)
            to_request.append(relay.requests[seen][0] - began)
            to_list.append(shown - began)
            client.window = client.screen.wait_window("^Parvane$", 10)
            client.terminate()
    finally:
        relay.close()
    print("1. client start-up (program started -> ...), first run included:")
    print(f"   first user-list request at the relay: {describe(to_request)}"
          f" (first run {to_request[0] * 1000:.0f} ms)")
    print(f"   first list shown on screen:           {describe(to_list)}"
          f" (first run {to_list[0] * 1000:.0f} ms)")


# ---- 2. end-to-end latency ----------------------------------------------------------------------

class UnreadWatcher:
    """Watches a client's unread file from a thread of its own and notes when each count of
    messages was first seen, so that no wait of the caller delays the measurement."""

    def __init__(self, client):
        self.client = client
        self.seen = {}  # count -> time first seen
        self._stop = False
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        last = 0
        while not self._stop:
            try:
                with open(self.client.unread_path, "rb") as f:
                    count = len(netlab.decode_unread(f.read()))
            except (FileNotFoundError, ValueError):
                count = last
            if count != last:
                now = time.monotonic()
                for n in range(last + 1, count + 1):
                    self.seen.setdefault(n, now)
                last = count
            time.sleep(0.0005)

    def arrival(self, count, timeout=10):
        return wait_until(f"{count} messages in the unread file",
                          lambda: self.seen.get(count), timeout, interval=0.001)

    def close(self):
        self._stop = True
        self._thread.join(2)


def bench_latency(c1, c2, fake, fake_address, gui_samples, fake_samples):
    registry = fake.last_user_list(fake_address)
    row = registry.index(c2.entry)
    title = c2.entry.decode("cp1251")

    watcher = UnreadWatcher(c2)
    gui = []
    for i in range(gui_samples):
        pressed = c1.compose_to_row(row, title, [f"задержка {i}"])
        gui.append(watcher.arrival(i + 1) - pressed)
    queued = gui_samples

    via_relay = []
    nickname = wire("Яков Фейков")
    for i in range(fake_samples):
        began = time.monotonic()
        fake.send(fake_address, [nickname, c2.entry, wire(f"замер {i}")])
        via_relay.append(watcher.arrival(queued + i + 1) - began)
    watcher.close()

    relay_only = []
    fake_entry = wire("Яков Фейков (fake.corp.local)")
    for i in range(fake_samples):
        since = len(fake.requests())
        began = time.monotonic()
        fake.send(fake_address, [nickname, fake_entry, wire(f"эхо {i}")])
        arrived, _, _ = fake.wait_for("the echo", lambda a, lines: lines[2:3] == [
            wire(f"эхо {i}")], 10, since)
        relay_only.append(arrived - began)

    print("2. end-to-end latency of one message (one at a time, idle office):")
    print(f"   a. real client -> real client (press of Послать -> recipient's unread file): "
          f"{describe(gui)}")
    print(f"   b. fake sender -> relay -> real client (unread file): {describe(via_relay)}")
    print(f"   c. fake sender -> relay -> fake recipient:            {describe(relay_only)}")


# ---- 3. 200 workstations -----------------------------------------------------------------------

def plan(index, messages):
    """What workstation index sends: (target index or None for the ghost, body)."""
    for k in range(messages):
        target = None if k % 10 == 9 else (index + 1 + 7 * k) % WORKSTATIONS
        yield target, wire(f"m {index:03d} {k:03d} сообщение от станции")


def worker_main(first, last, messages):
    """One process of fake workstations (run inside their namespace): listens on each address,
    registers, waits for "go", sends its plan from every address at once, and reports every
    send and every arrival on stdout as JSON lines."""
    out_lock = threading.Lock()

    def report(**fields):
        with out_lock:
            sys.stdout.write(json.dumps(fields) + "\n")
            sys.stdout.flush()

    listed, listed_lock = set(), threading.Lock()
    selector = selectors.DefaultSelector()
    for i in range(first, last):
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((workstation_address(i), CLIENT_PORT))
        listener.listen(1024)
        listener.setblocking(False)
        selector.register(listener, selectors.EVENT_READ, ("listen", i))

    def on_request(i, lines):
        now = time.monotonic()
        if lines[:1] == [b"USERLIST:"]:
            with listed_lock:
                listed.add(i)
            report(ev="list", ws=i, n=len(lines) - 2, t=now)
        elif len(lines) == 3 and lines[2].startswith(b"m "):
            report(ev="recv", ws=i, body=lines[2].decode("cp1251"), t=now,
                   ok=lines[1] == workstation_entry(i))
        elif len(lines) == 6 and lines[3] == GHOST:
            report(ev="notice", ws=i, t=now)
        elif lines:
            report(ev="other", ws=i, lines=[x.decode("cp1251") for x in lines])

    def serve():
        netlab.serve_requests(selector, on_request, interval=1)

    threading.Thread(target=serve, daemon=True).start()

    def send(i, lines):
        with socket.socket() as conn:
            conn.settimeout(30)
            conn.bind((workstation_address(i), 0))
            conn.connect((office.SERVER_ADDRESS, SERVER_PORT))
            conn.sendall(netlab.frame(lines))
            conn.shutdown(socket.SHUT_WR)

    # Registration, as a client does it: ask for the list; ask again while none has come
    # (the client's housekeeping asks every 10 s while its list is empty).
    pending = set(range(first, last))
    for attempt in range(4):
        for i in sorted(pending):
            if attempt:
                report(ev="asked-again", ws=i)
            send(i, [workstation_entry(i).split(b" (")[0], b"USERLIST?"])
        deadline = time.monotonic() + 5
        while pending and time.monotonic() < deadline:
            time.sleep(0.05)
            with listed_lock:
                pending -= listed
        if not pending:
            break
    report(ev="ready")

    command = sys.stdin.readline().split()
    if not command or command[0] != "go":
        return
    start_at = float(command[1])

    def station(i):
        time.sleep(max(0.0, start_at - time.monotonic()))
        nickname = workstation_entry(i).split(b" (")[0]
        for target, body in plan(i, messages):
            recipient = GHOST if target is None else workstation_entry(target)
            began = time.monotonic()
            try:
                send(i, [nickname, recipient, body])
                report(ev="sent", ws=i, body=body.decode("cp1251"), t=began,
                       ghost=target is None)
            except OSError as error:
                report(ev="send-failed", ws=i, body=body.decode("cp1251"), error=str(error))

    threads = [threading.Thread(target=station, args=(i,)) for i in range(first, last)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    report(ev="done")
    sys.stdin.readline()  # "stop"


def listen_overflows(computer):
    """The namespace's count of connection attempts its full listen queues turned away."""
    text = netlab.run(computer.exec_args(["cat", "/proc/net/netstat"])).stdout.decode()
    lines = [line.split() for line in text.splitlines() if line.startswith("TcpExt:")]
    return int(dict(zip(lines[0], lines[1]))["ListenOverflows"])


def bench_load(lab, ws, relay, messages):
    per_worker = WORKSTATIONS // WORKERS
    workers, events = [], []
    lock = threading.Lock()
    counts = {"ready": 0, "done": 0}

    def pump(process):
        for line in process.stdout:
            event = json.loads(line)
            with lock:
                events.append(event)
                if event["ev"] in counts:
                    counts[event["ev"]] += 1

    rss_before = relay.rss_kib()
    for w in range(WORKERS):
        first, last = w * per_worker, (w + 1) * per_worker
        process = subprocess.Popen(
            ws.exec_args([sys.executable, os.path.abspath(__file__), "--worker",
                          f"{first}:{last}:{messages}"]),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
            preexec_fn=netlab._die_with_parent)
        lab.processes.append((f"worker-{w}", process))
        workers.append(process)
        threading.Thread(target=pump, args=(process,), daemon=True).start()
    wait_until("the workstations to register", lambda: counts["ready"] == WORKERS, 120)
    with lock:
        listed = {e["ws"] for e in events if e["ev"] == "list"}
        asked_again = sum(1 for e in events if e["ev"] == "asked-again")
    print(f"3. relay under {WORKSTATIONS} workstations:")
    print(f"   registration: {len(listed)} of {WORKSTATIONS} got their list; "
          f"{asked_again} list requests had to be sent again (their first got no reply)")
    time.sleep(1)

    start_at = time.monotonic() + 0.5
    cpu_before = relay.cpu_seconds()
    overflows_before = listen_overflows(relay.computer)
    peak = [relay.rss_kib()]
    sampling = [True]

    def sample():
        while sampling[0]:
            peak[0] = max(peak[0], relay.rss_kib())
            time.sleep(0.01)
    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    for process in workers:
        process.stdin.write(f"go {start_at}\n")
        process.stdin.flush()

    total = WORKSTATIONS * messages
    ghosts = sum(1 for i in range(WORKSTATIONS) for t, _ in plan(i, messages) if t is None)

    def accounted():
        with lock:
            arrived = sum(1 for e in events if e["ev"] in ("recv", "notice"))
            return counts["done"] == WORKERS and arrived >= total
    try:
        wait_until("every message delivered or noticed", accounted, 300, interval=0.05)
    except TimeoutError as error:
        print(f"   {error}")
    sampling[0] = False
    sampler.join()
    cpu_used = relay.cpu_seconds() - cpu_before
    overflows = listen_overflows(relay.computer) - overflows_before
    for process in workers:
        process.stdin.write("stop\n")
        process.stdin.flush()
    for process in workers:
        process.wait(10)

    with lock:
        sent = {e["body"]: e for e in events if e["ev"] == "sent"}
        received = [e for e in events if e["ev"] == "recv"]
        notices = [e for e in events if e["ev"] == "notice"]
        failed = [e for e in events if e["ev"] == "send-failed"]
        others = [e for e in events if e["ev"] == "other"]
    expected_bodies = {body.decode("cp1251") for i in range(WORKSTATIONS)
                       for t, body in plan(i, messages) if t is not None}
    got = [e["body"] for e in received]
    lost = expected_bodies - set(got)
    duplicated = len(got) - len(set(got))
    misaddressed = sum(1 for e in received if not e["ok"])
    notices_per_ws = {}
    for e in notices:
        notices_per_ws[e["ws"]] = notices_per_ws.get(e["ws"], 0) + 1
    ghost_per_ws = {i: sum(1 for t, _ in plan(i, messages) if t is None)
                    for i in range(WORKSTATIONS)}
    notices_ok = all(notices_per_ws.get(i, 0) == n for i, n in ghost_per_ws.items())
    first_send = min(e["t"] for e in sent.values())
    last_arrival = max(e["t"] for e in received + notices)
    latencies = [e["t"] - sent[e["body"]]["t"] for e in received if e["body"] in sent]

    print(f"   all sending at once, {messages} messages each, every tenth to a computer "
          f"without a running client:")
    print(f"   sent {len(sent)} of {total} (connections refused: {len(failed)}); delivered "
          f"{len(received)} of {total - ghosts}, lost {len(lost)}, duplicated {duplicated}, "
          f"misaddressed {misaddressed}; notices {len(notices)} of {ghosts} "
          f"({'each to its sender' if notices_ok else 'NOT matching their senders'}); "
          f"other requests {len(others)}")
    elapsed = last_arrival - first_send
    print(f"   throughput {len(received) + len(notices)} messages in {elapsed:.2f} s = "
          f"{(len(received) + len(notices)) / elapsed:.0f} messages/s; relay CPU "
          f"{cpu_used:.2f} s in that time ({100 * cpu_used / elapsed:.0f}% of one core)")
    print(f"   latency under load (send -> recipient): {describe(latencies)}; the relay's "
          f"listen queue turned away {overflows} connection attempts (each retried by the "
          f"sender's system after about 1 s)")
    print(f"   relay RSS: {rss_before / 1024:.1f} MiB before the burst (200 registered), "
          f"peak {peak[0] / 1024:.1f} MiB, after {relay.rss_kib() / 1024:.1f} MiB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server")
    parser.add_argument("--client")
    parser.add_argument("--quick", action="store_true", help="fewer samples")
    parser.add_argument("--parts", default="start-up,latency,load",
                        help="which figures, comma-separated (default: all)")
    parser.add_argument("--worker", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        first, last, messages = map(int, args.worker.split(":"))
        worker_main(first, last, messages)
        return 0
    if not args.server or not args.client:
        parser.error("--server and --client are needed")
    try:
        netlab.check_machine()
    except netlab.Skip as reason:
        print(f"skipped: {reason}")
        return netlab.SKIP

    netlab.remove_stale_labs()
    lab = netlab.Lab()
    try:
        srv = lab.add_computer("srv", "srv.corp.local", 1)
        pc1 = lab.add_computer("pc1", "pc1.corp.local", 11)
        pc2 = lab.add_computer("pc2", "pc2.corp.local", 12)
        fk = lab.add_computer("fk", "fake.corp.local", 20)
        lab.add_computer("gh", "ghost.corp.local", 30)
        ws = lab.add_computer("ws", "ws000.corp.local", address=workstation_address(0))
        for i in range(1, WORKSTATIONS):
            ws.add_address(workstation_address(i), f"ws{i:03d}.corp.local")
        lab.write_hosts_files()
        c1 = office.Client(lab, pc1, args.client, "Анна Первая")
        c2 = office.Client(lab, pc2, args.client, "Борис Второй")

        parts = args.parts.split(",")
        if "start-up" in parts:
            bench_start_up(lab, srv, c1, 5 if args.quick else 10)

        relay = office.RelayServer(lab, srv, args.server, sweep_interval=60)
        relay.start()
        if "latency" in parts:
            bench_office_latency(fk, c1, c2, args.quick)
        if "load" in parts:
            bench_load(lab, ws, relay, 5 if args.quick else 20)
    finally:
        lab.close()
    return 0


def bench_office_latency(fk, c1, c2, quick):
    fake = office.FakeWorkstations(fk.netns, [fk.address])
    fake.send(fk.address, [wire("Яков Фейков"), b"USERLIST?"])
    fake.wait_for("the fake's list", lambda a, lines: lines[:1] == [b"USERLIST:"], 10)
    c1.start()
    c2.start()
    time.sleep(1)
    c1.menu_refresh()  # the relay announces newcomers only at its next sweep
    wait_until("both clients listed", lambda: len(c1.rows()) == 3, 30)
    fake.send(fk.address, [wire("Яков Фейков"), b"USERLIST?"])
    wait_until("the fake's list with both", lambda: len(
        fake.last_user_list(fk.address) or []) == 3, 10)
    bench_latency(c1, c2, fake, fk.address, 10 if quick else 30, 100 if quick else 300)
    c1.terminate()
    c2.terminate()
    fake.close()


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main())
