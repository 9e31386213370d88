#!/usr/bin/env python3
"""Fan-out of one event to 1, 10 and 100 connected sinks, next to the round trip
of one call, against the real NBSetup on a private bus. The sinks live in client
processes of ten sinks each (tests/e2e/event_client.py); the time of an event is
from the ResetAllParams call until the last sink has it.

Usage: bench/fanout_bench.py BUILD_DIR [ROUNDS]"""
import os
import selectors
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import dbus

from private_bus import start_bus

HERE = Path(__file__).resolve().parent
CLIENT = HERE.parent / "tests" / "e2e" / "event_client.py"


class Sinks:
    def __init__(self, count):
        self.procs, self.selector, self.buffers = [], selectors.DefaultSelector(), {}
        for start in range(0, count, 10):
            proc = subprocess.Popen(["/usr/bin/python3", "-u", str(CLIENT), "--sinks",
                                     str(min(10, count - start))],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            self.procs.append(proc)
            self.selector.register(proc.stdout, selectors.EVENT_READ)
            self.buffers[proc.stdout.fileno()] = b""
        for _ in self.procs:
            self.lines(1, 15)

    def lines(self, count, timeout):
        got, deadline = 0, time.monotonic() + timeout
        while got < count and time.monotonic() < deadline:
            for key, _ in self.selector.select(deadline - time.monotonic()):
                fd = key.fd
                self.buffers[fd] += os.read(fd, 65536)
                while b"\n" in self.buffers[fd]:
                    _, self.buffers[fd] = self.buffers[fd].split(b"\n", 1)
                    got += 1
        return got

    def close(self):
        for proc in self.procs:
            proc.kill()
            proc.wait()


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    bus_pid = start_bus()
    work = Path(tempfile.mkdtemp())
    (work / "NIMBARA.INI").write_text("[General]\nVersion=3\n")
    server = subprocess.Popen([str(build / "app" / "nbsetup"), "--headless", "NIMBARA.INI"],
                              cwd=work, stderr=subprocess.DEVNULL,
                              env=dict(os.environ, NIMBARA_REGISTRY=str(work / "r.conf")))
    try:
        bus = dbus.SessionBus()
        for _ in range(100):
            if bus.name_has_owner("com.orvane.NBSetup"):
                break
            time.sleep(0.1)
        factory = bus.get_object("com.orvane.NBSetup", "/NBSetupCom")
        path = factory.CreateInstance(dbus_interface="com.orvane.NBSetup.ClassFactory")
        com = dbus.Interface(bus.get_object("com.orvane.NBSetup", path),
                             "com.orvane.NBSetup.INBSetupCom")
        calls = []
        for _ in range(rounds):
            began = time.monotonic()
            com.IsAlive()
            calls.append(time.monotonic() - began)
        print(f"one call (IsAlive) round trip: median {statistics.median(calls) * 1e3:.2f} ms")
        for count in (1, 10, 100):
            sinks = Sinks(count)
            times = []
            for _ in range(rounds):
                began = time.monotonic()
                com.ResetAllParams("BENCH")
                if sinks.lines(count, 10) != count:
                    raise SystemExit(f"not every sink received the event ({count} sinks)")
                times.append(time.monotonic() - began)
            sinks.close()
            print(f"event to {count:3d} sinks: median {statistics.median(times) * 1e3:.2f} ms, "
                  f"max {max(times) * 1e3:.2f} ms")
    finally:
        server.terminate()
        server.wait(10)
        subprocess.run(["kill", str(bus_pid)])


if __name__ == "__main__":
    main()
