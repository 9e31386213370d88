"""One NB Setup per bus: a second start brings the first forward; a client
calling the bus name starts NB Setup through D-Bus activation."""
import os
import signal
import subprocess
import time

import dbus

from test_headless import environment, read_lines_until, start, stop


def owner_pid(bus, name):
    if not bus.name_has_owner(name):
        return None
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
    return int(daemon.GetConnectionUnixProcessID(name, dbus_interface="org.freedesktop.DBus"))


def test_second_start_brings_the_first_forward_and_ends(nbsetup_bin, tmp_path):
    first = start(nbsetup_bin, tmp_path, "--headless")
    read_lines_until(first, "Total lines read - ")
    bus = dbus.SessionBus()
    assert owner_pid(bus, "com.orvane.NBSetup") == first.pid
    assert owner_pid(bus, "com.orvane.Nimbara.Window.TNBSetupForm") == first.pid

    second = subprocess.run([nbsetup_bin, "--headless"], cwd=tmp_path, capture_output=True,
                            timeout=20, env=environment(tmp_path))
    assert second.returncode == 0
    assert b"already running" in second.stderr
    lines = read_lines_until(first, "Another start of NB Setup asked for the window")
    assert lines
    code, _ = stop(first, signal.SIGTERM)
    assert code == 0
    assert not bus.name_has_owner("com.orvane.NBSetup")


def test_calling_the_name_starts_nbsetup(nbsetup_bin, tmp_path, private_bus):
    service = private_bus["services"] / "com.orvane.NBSetup.service"
    service.write_text("[D-BUS Service]\nName=com.orvane.NBSetup\n"
                       f"Exec=/bin/sh -c 'cd {tmp_path} && exec {nbsetup_bin} --headless "
                       "-Embedding 2>nbsetup.log'\n")
    bus = dbus.SessionBus()
    bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").ReloadConfig(
        dbus_interface="org.freedesktop.DBus")
    try:
        proxy = bus.get_object("com.orvane.NBSetup", "/Application")
        proxy.BringToFront(dbus_interface="com.orvane.NBSetup.Application")
        pid = owner_pid(bus, "com.orvane.NBSetup")
        assert pid
        deadline = time.monotonic() + 10
        while not (tmp_path / "NIMBARA.INI").exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        assert (tmp_path / "NIMBARA.INI").exists()  # -Embedding loads the default file
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 10
        while bus.name_has_owner("com.orvane.NBSetup") and time.monotonic() < deadline:
            time.sleep(0.1)
        assert not bus.name_has_owner("com.orvane.NBSetup")
    finally:
        service.unlink()


def test_without_a_bus_it_runs_and_says_so(nbsetup_bin, tmp_path):
    proc = start(nbsetup_bin, tmp_path, "--headless",
                 DBUS_SESSION_BUS_ADDRESS=f"unix:path={tmp_path}/no-bus")
    lines = read_lines_until(proc, "Total lines read - ")
    assert lines[0].startswith("No D-Bus session bus (")
    assert lines[0].endswith("): running without client channels")
    code, _ = stop(proc, signal.SIGTERM)
    assert code == 0
