"""A private D-Bus session daemon for the whole-process benchmarks."""
import os
import subprocess


def start_bus():
    """Starts a session bus of its own, makes it this process's session bus and
    returns the daemon's process number (for kill)."""
    out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                          "--print-pid=1"], capture_output=True, text=True, check=True)
    address, pid = out.stdout.split()
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    return int(pid)
