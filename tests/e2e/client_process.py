"""A client program run as a process of its own, whose output lines are read with
time-outs."""
import os
import selectors
import subprocess
import time


class ClientProcess:
    """Starts /usr/bin/python3 SCRIPT ARGS and waits for its "ready <path>" line."""

    def __init__(self, script, *args, stdin=None):
        self.proc = subprocess.Popen(["/usr/bin/python3", str(script), *args], stdin=stdin,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.proc.stdout, selectors.EVENT_READ)
        self.buffer = b""
        line = self.next_line(10)
        assert line and line.startswith("ready "), line
        self.path = line.split()[1]

    def next_line(self, timeout):
        """The next output line, read from the pipe itself so that nothing waits in
        a buffer the selector cannot see."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not self.selector.select(left):
                return None
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode().strip()
