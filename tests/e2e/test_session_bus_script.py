"""The demo's bus helper: NBSetup on a machine without a session bus still serves its
clients, on a private bus whose address the helper prints."""
import os
import signal
import subprocess
import time
from pathlib import Path

import dbus
import dbus.bus

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "with-session-bus.sh"


def system_name(address):
    """General,SystemName read through a new object, or None while NBSetup is not up."""
    try:
        bus = dbus.bus.BusConnection(address)
    except dbus.DBusException:
        return None
    try:
        path = bus.get_object("com.orvane.NBSetup", "/NBSetupCom").CreateInstance(
            dbus_interface="com.orvane.NBSetup.ClassFactory")
        com = dbus.Interface(bus.get_object("com.orvane.NBSetup", path),
                             "com.orvane.NBSetup.INBSetupCom")
        return com.GetSingleItem("General,SystemName")
    except dbus.DBusException:
        return None
    finally:
        bus.close()


def test_a_private_bus_where_there_is_none(nbsetup_bin, tmp_path):
    (tmp_path / "NIMBARA.INI").write_text("[General]\nVersion=3\nSystemName=Demo\n")
    # No way to a session bus: no address, no per-user bus socket, no X11 autolaunch.
    env = {k: v for k, v in os.environ.items()
           if k not in ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "DISPLAY")}
    env.update(NIMBARA_REGISTRY=str(tmp_path / "registry.conf"), NBSETUP_BUS_DIR=str(tmp_path))
    proc = subprocess.Popen([str(SCRIPT), nbsetup_bin, "--headless", "NIMBARA.INI"],
                            cwd=tmp_path, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    address = f"unix:path={tmp_path / 'session-bus'}"
    try:
        deadline = time.monotonic() + 20
        while system_name(address) != "Demo":
            assert time.monotonic() < deadline and proc.poll() is None, "NBSetup not reachable"
            time.sleep(0.1)
    finally:
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=15)
    assert proc.returncode == 0
    assert f"export DBUS_SESSION_BUS_ADDRESS={address}" in err.decode()
    assert "NB Setup stopped" in err.decode()
    # The private bus ended after NBSetup.
    assert subprocess.run(["dbus-send", f"--address={address}", "--print-reply",
                           "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus.GetId"], capture_output=True).returncode != 0
