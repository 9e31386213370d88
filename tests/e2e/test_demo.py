"""The demo as the README's run command starts it: the demo setup with the stand-ins
for the suite's programs in the home directory. The data store's stand-in is started
and watched, the others start on AppStartUp, the status log has no error, and the
stand-ins end with NB Setup."""
import pathlib
import shutil
import signal
import time

import dbus

from test_headless import read_lines_until, start, stop

REPO = pathlib.Path(__file__).resolve().parents[2]
PROGRAMS = ("NBRtu", "NBMBRtu", "NBDecode", "NBMDecode", "NBDataStore")
WINDOW = "com.orvane.Nimbara.Window."


def windows(bus):
    return {str(name)[len(WINDOW):] for name in bus.list_names() if name.startswith(WINDOW)}


def wait_until(condition, timeout=15):
    deadline = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < deadline, "timed out"
        time.sleep(0.1)


def test_the_demo_starts_healthy_with_its_stand_ins(nbsetup_bin, tmp_path):
    standin = pathlib.Path(nbsetup_bin).resolve().parents[1] / "demo" / "suite-standin"
    assert standin.exists(), standin
    shutil.copy(REPO / "demo" / "NIMBARA.INI", tmp_path / "NIMBARA.INI")
    for program in PROGRAMS:
        (tmp_path / program).symlink_to(standin)
    bus = dbus.SessionBus()
    # Stand-ins of another test would answer for these.
    wait_until(lambda: not windows(bus), timeout=70)
    proc = start(nbsetup_bin, tmp_path, "--headless", "NIMBARA.INI")
    try:
        lines = read_lines_until(proc, "Reading pollgroups from database", timeout=60)
        # The watchdog finds no data store, starts its stand-in and sees its window.
        wait_until(lambda: "TfrmDataStoreMain" in windows(bus))
        factory = bus.get_object("com.orvane.NBSetup", "/NBSetupCom")
        path = factory.CreateInstance(dbus_interface="com.orvane.NBSetup.ClassFactory")
        com = dbus.Interface(bus.get_object("com.orvane.NBSetup", path),
                             "com.orvane.NBSetup.INBSetupCom")
        # The demo setup runs the RTU server and the decoder.
        assert com.AppStartUp("DEMO") == ""
        wait_until(lambda: {"TfrmRtuMain", "TfrmDecodeMain"} <= windows(bus))
        time.sleep(1.5)  # three watchdog ticks
    finally:
        code, rest = stop(proc, signal.SIGTERM)
    assert code == 0
    troubles = [m for m in lines + rest if "Error" in m or "Unable" in m or "Not starting" in m]
    assert troubles == []
    # The stand-ins leave with NB Setup.
    wait_until(lambda: not windows(bus))
