#!/usr/bin/env python3
"""What misbehaving event sinks cost the other clients, against the real NBSetup on
a private bus.

One client raises events (ResetAllParams) at a steady rate; another, the probe,
calls IsAlive in a loop and records each call's time. Three phases, each measured
the same way:

  baseline   no sinks at all;
  mute       100 sinks (10 processes of 10) that take their first event and never
             answer again;
  vanishing  100 answering sinks, each in a client process of its own, all killed
             at once a second into the phase.

For each phase: the probe's call times (median, 99th percentile, maximum), the
status lines NBSetup wrote per second, and how much NBSetup's resident memory grew.

Usage: bench/sink_load_bench.py BUILD_DIR [SECONDS_PER_PHASE] [EVENTS_PER_SECOND]"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import dbus

from private_bus import start_bus

HERE = Path(__file__).resolve().parent
CLIENT = HERE.parent / "tests" / "e2e" / "event_client.py"
SERVICE = "com.orvane.NBSetup"
IFACE = "com.orvane.NBSetup.INBSetupCom"

RAISER = """
import sys, time, dbus
rate, seconds = float(sys.argv[1]), float(sys.argv[2])
bus = dbus.SessionBus()
path = bus.get_object("com.orvane.NBSetup", "/NBSetupCom").CreateInstance(
    dbus_interface="com.orvane.NBSetup.ClassFactory")
com = dbus.Interface(bus.get_object("com.orvane.NBSetup", path),
                     "com.orvane.NBSetup.INBSetupCom")
end = time.monotonic() + seconds
next_at = time.monotonic()
while time.monotonic() < end:
    com.ResetAllParams("BENCH")
    next_at += 1.0 / rate
    time.sleep(max(0.0, next_at - time.monotonic()))
"""


def rss_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


class LineCounter:
    """Counts NBSetup's status lines (its standard error) as they come."""

    def __init__(self, stream):
        self.count = 0
        self.thread = threading.Thread(target=self.run, args=(stream,), daemon=True)
        self.thread.start()

    def run(self, stream):
        for _ in stream:
            self.count += 1


def start_sinks(count, hang, per_process):
    procs = []
    for start in range(0, count, per_process):
        procs.append(subprocess.Popen(
            ["/usr/bin/python3", "-u", str(CLIENT), "--sinks",
             str(min(per_process, count - start)),
             *(["--hang", str(hang)] if hang else [])],
            stdout=subprocess.DEVNULL if hang else subprocess.PIPE, stderr=subprocess.DEVNULL))
    return procs


def wait_ready(procs):
    for proc in procs:
        if proc.stdout:
            proc.stdout.readline()
    time.sleep(1.0)  # the Advise calls of the last processes


def phase(name, com, server, lines, seconds, rate, during=None):
    raiser = subprocess.Popen(["/usr/bin/python3", "-c", RAISER, str(rate), str(seconds)])
    rss_before, lines_before = rss_kib(server.pid), lines.count
    began = time.monotonic()
    times, acted = [], False
    while time.monotonic() - began < seconds:
        if during and not acted and time.monotonic() - began > 1.0:
            during()
            acted = True
        t0 = time.monotonic()
        com.IsAlive()
        times.append(time.monotonic() - t0)
        time.sleep(0.005)
    raiser.wait(30)
    elapsed = time.monotonic() - began
    times.sort()
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
    print(f"{name:10s} calls {len(times):5d}  median {statistics.median(times) * 1e3:7.2f} ms  "
          f"p99 {p99 * 1e3:7.2f} ms  max {times[-1] * 1e3:7.2f} ms  "
          f"status lines/s {(lines.count - lines_before) / elapsed:7.1f}  "
          f"RSS +{(rss_kib(server.pid) - rss_before) / 1024:6.1f} MiB", flush=True)


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    rate = float(sys.argv[3]) if len(sys.argv) > 3 else 36
    bus_pid = start_bus()
    work = Path(tempfile.mkdtemp())
    (work / "NIMBARA.INI").write_text("[General]\nVersion=3\n")
    server = subprocess.Popen([str(build / "app" / "nbsetup"), "--headless", "NIMBARA.INI"],
                              cwd=work, stderr=subprocess.PIPE, text=True,
                              env=dict(os.environ, NIMBARA_REGISTRY=str(work / "r.conf")))
    lines = LineCounter(server.stderr)
    sinks = []
    try:
        bus = dbus.SessionBus()
        for _ in range(100):
            if bus.name_has_owner(SERVICE):
                break
            time.sleep(0.1)
        path = bus.get_object(SERVICE, "/NBSetupCom").CreateInstance(
            dbus_interface="com.orvane.NBSetup.ClassFactory")
        com = dbus.Interface(bus.get_object(SERVICE, path), IFACE)
        print(f"{rate:.0f} events/s, {seconds:.0f} s a phase, 100 sinks", flush=True)
        phase("baseline", com, server, lines, seconds, rate)

        sinks = start_sinks(100, 3600, 10)
        time.sleep(3.0)
        phase("mute", com, server, lines, seconds, rate)
        for proc in sinks:
            proc.kill()
            proc.wait()

        sinks = start_sinks(100, 0, 1)
        wait_ready(sinks)

        def vanish():
            for proc in sinks:
                proc.send_signal(signal.SIGKILL)
        phase("vanishing", com, server, lines, seconds, rate, vanish)
    finally:
        for proc in sinks:
            proc.kill()
            proc.wait()
        server.terminate()
        server.wait(10)
        subprocess.run(["kill", str(bus_pid)])


if __name__ == "__main__":
    main()
