"""Starting the suite's programs: small stand-ins in the home directory record their
starts; the data store's stand-in shows its "window" by owning its bus name."""
import os
import re
import signal
import stat
import time

import dbus
import pytest

from test_com_events import read_lines_for
from test_headless import headless_server, read_lines_until, start, stop

SERVICE = "com.orvane.NBSetup"
IFACE = "com.orvane.NBSetup.INBSetupCom"

DATA_STORE = """#!/usr/bin/python3
import sys, time, dbus
open("NBDataStore.started", "a").write("x")
time.sleep({delay})
if {claim}:
    bus = dbus.SessionBus()
    bus.request_name("com.orvane.Nimbara.Window.TfrmDataStoreMain")
time.sleep(60)
"""


def program(home, name, body=None):
    path = home / name
    path.write_text(body or f"#!/bin/sh\necho x >> {name}.started\n")
    path.chmod(path.stat().st_mode | stat.S_IXUSR)


def starts(home, name):
    marker = home / f"{name}.started"
    return marker.read_text().count("x") if marker.exists() else 0


def zombie_children(pid):
    """The processes whose parent is pid and that have ended unreaped."""
    zombies = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            fields = open(f"/proc/{entry}/stat").read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            continue
        if fields[0] == "Z" and int(fields[1]) == pid:
            zombies.append(int(entry))
    return zombies


def launch(nbsetup_bin, home, general, data_server=""):
    (home / "NIMBARA.INI").write_text("[General]\nVersion=3\n" + general + data_server)
    proc = start(nbsetup_bin, home, "--headless", "NIMBARA.INI")
    read_lines_until(proc, "Total lines read - ")
    bus = dbus.SessionBus()
    path = bus.get_object(SERVICE, "/NBSetupCom").CreateInstance(
        dbus_interface="com.orvane.NBSetup.ClassFactory")
    return proc, dbus.Interface(bus.get_object(SERVICE, path), IFACE)


@pytest.mark.parametrize("general,present,status,started", [
    ("", ["NBRtu", "NBDecode"], "", []),
    ("RtuServer=YES\nMBRtuServer=YES\nDecoder=YES\n", ["NBRtu", "NBMBRtu", "NBDecode"], "",
     ["NBRtu", "NBMBRtu", "NBDecode"]),
    # The Modbus message replaces the RTU one; the decoder's follows on a new line.
    ("RtuServer=YES\nMBRtuServer=YES\nDecoder=YES\n", [],
     "Error 985: Unable to start NB MBRtu\r\nError 952: Unable to start NB Decode", []),
    ("Decoder=YES\nIsMSG=YES\n", ["NBDecode", "NBMDecode"], "", ["NBMDecode"]),
    ("Decoder=YES\nIsMSG=YES\n", [], "Error 982: Unable to start NB EUMETSAT Decode", []),
], ids=["all-off", "all-start", "all-fail", "msg-decoder", "msg-decoder-missing"])
def test_app_start_up(nbsetup_bin, tmp_path, general, present, status, started):
    for name in present:
        program(tmp_path, name)
    proc, com = launch(nbsetup_bin, tmp_path, general)
    try:
        assert com.AppStartUp("ANY") == status
        time.sleep(0.3)
        for name in ["NBRtu", "NBMBRtu", "NBDecode", "NBMDecode"]:
            assert starts(tmp_path, name) == (1 if name in started else 0), name
        # The programs have ended; none is left behind as a zombie of NBSetup's.
        assert zombie_children(proc.pid) == []
    finally:
        stop(proc, signal.SIGTERM)


def test_watchdog_starts_the_data_store_once(nbsetup_bin, tmp_path):
    program(tmp_path, "NBDataStore", DATA_STORE.format(delay=0.5, claim=True))
    proc, com = launch(nbsetup_bin, tmp_path, "", "[DataServer]\nStoreGroups=1\n")
    try:
        time.sleep(4)
        assert starts(tmp_path, "NBDataStore") == 1
    finally:
        stop(proc, signal.SIGTERM)
        os.system("pkill -f 'NBDataStore' >/dev/null 2>&1")


def test_watchdog_idle_without_groups(nbsetup_bin, tmp_path):
    program(tmp_path, "NBDataStore", DATA_STORE.format(delay=0, claim=True))
    proc, com = launch(nbsetup_bin, tmp_path, "")
    try:
        time.sleep(1.5)
        assert starts(tmp_path, "NBDataStore") == 0
    finally:
        stop(proc, signal.SIGTERM)


def test_a_data_store_that_never_shows_keeps_nbsetup_serving(nbsetup_bin, tmp_path):
    program(tmp_path, "NBDataStore", DATA_STORE.format(delay=0, claim=False))
    proc, com = launch(nbsetup_bin, tmp_path, "", "[DataServer]\nStoreGroups=1\n")
    try:
        time.sleep(1.0)  # the watchdog has started it and waits for its window
        worst = 0.0
        for _ in range(10):
            began = time.monotonic()
            assert com.GetSingleItem("General,Version") == "3"
            worst = max(worst, time.monotonic() - began)
            time.sleep(0.2)
        assert worst < 0.5, f"a call took {worst:.2f} s during the wait"
        lines = read_lines_until(proc, "Error:  Unable to start NB DataStore", timeout=20)
        assert lines[-1] == "Error:  Unable to start NB DataStore"
        assert starts(tmp_path, "NBDataStore") == 1
        # Still running without its window: it is not started a second time.
        time.sleep(2.0)
        assert starts(tmp_path, "NBDataStore") == 1
    finally:
        stop(proc, signal.SIGTERM)
        os.system("pkill -f 'NBDataStore' >/dev/null 2>&1")


def test_programs_in_a_shared_directory_are_not_started(nbsetup_bin, tmp_path):
    # No "Home" in the registry: the working directory is the home. Anyone may
    # write this one, so whatever lies there is not started, and the status log
    # says why once, not on every watchdog tick.
    shared = tmp_path / "shared"
    shared.mkdir()
    shared.chmod(0o777)
    program(shared, "NBDataStore", DATA_STORE.format(delay=0, claim=True))
    program(shared, "NBRtu")
    proc, com = launch(nbsetup_bin, shared, "RtuServer=YES\n", "[DataServer]\nStoreGroups=1\n")
    try:
        refusal = f"Not starting {shared}/NBDataStore"
        lines = read_lines_until(proc, refusal, timeout=10)
        assert lines[-1] == f"{refusal}: the directory {shared} may be written by other users"
        assert com.AppStartUp("ANY") == "Error 951: Unable to start NB Rtu"
        time.sleep(1.5)
    finally:
        _, err = stop(proc, signal.SIGTERM)
    assert starts(shared, "NBDataStore") == 0
    assert starts(shared, "NBRtu") == 0
    assert f"Not starting {shared}/NBRtu: the directory {shared} may be written by other users" \
        in err
    assert not [line for line in err if line.startswith(refusal)]


# Without its program the data store cannot start, and the watchdog says so twice a
# second: the status log keeps the first line, then says the count once per
# interval (shortened here to 1.5 s).
def test_a_repeating_failure_does_not_flood_the_log(nbsetup_bin, tmp_path):
    failure = "Error:  Unable to start NB DataStore"
    with headless_server(nbsetup_bin, tmp_path, b"[General]\nVersion=3\n[DataServer]\n"
                         b"StoreGroups=1\n", NBSETUP_STATUS_REPEAT_MS="1500") as proc:
        read_lines_until(proc, failure)
        lines = read_lines_for(proc, 4.0)
        _, rest = stop(proc, signal.SIGTERM)
    counts = [re.fullmatch(re.escape(failure) + r" \(repeated (\d+) times\)", line)
              for line in lines]
    assert all(counts) and 2 <= len(counts) <= 3, lines
    assert all(int(m.group(1)) >= 2 for m in counts), lines
    # Up to the end only counts are said: the repeats since the last one come
    # before the shutdown's lines.
    assert all(re.fullmatch(re.escape(failure) + r" \(repeated \d+ times\)", line)
               for line in rest if line.startswith(failure)), rest
