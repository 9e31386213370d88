"""Long operations of the real program under a stop and under clients' calls: a
stop during a load or a first-start import runs once the work is done and the
program then ends, keeping every station; calls made while a setup is loaded
wait for it and apply to the new setup; a call that would start another long
operation is refused, never answered as a success."""
import os
import pathlib
import re
import signal
import subprocess
import sys
import threading
import time

import dbus
import pytest

from test_headless import environment
from test_parameter_database import GENERATOR, Program

SERVICE = "com.orvane.NBSetup"
IFACE = "com.orvane.NBSetup.INBSetupCom"
RETRY_LATER = "com.orvane.NBSetup.Error.HRESULT_0x8001010A"


def generate(path, stations, sensors, database="NBAccess"):
    subprocess.run([sys.executable, str(GENERATOR), "--stations", str(stations),
                    "--sensors-per-station", str(sensors), "--out", str(path)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    text = path.read_bytes()
    path.write_bytes(re.sub(rb"(?m)^DefaultDB=.*$", b"DefaultDB=" + database.encode(), text,
                            count=1))
    return listed(path.read_text("latin-1"), "Stations")


def listed(text, key):
    match = re.search(rf"(?m)^{key}=(.*)$", text)
    return [s for s in match.group(1).split(",") if s] if match else []


def client():
    """An automation object on a connection of its own (a client program)."""
    bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    factory = bus.get_object(SERVICE, "/NBSetupCom")
    path = factory.CreateInstance(dbus_interface="com.orvane.NBSetup.ClassFactory", timeout=600)
    return dbus.Interface(bus.get_object(SERVICE, path), IFACE)


def test_a_stop_during_the_first_import_ends_after_it_and_keeps_every_station(tmp_path,
                                                                               nbsetup_bin):
    stations = generate(tmp_path / "NIMBARA.INI", 300, 10)
    program = Program(nbsetup_bin, tmp_path)
    program.wait_for("Parameters for the station S0010 stored to database")
    program.proc.send_signal(signal.SIGTERM)
    assert program.proc.wait(timeout=300) == 0, program.messages()[-20:]
    messages = program.messages()
    assert not [m for m in messages if "is not in the setup" in m]
    assert "INI values imported to NBAccess" in messages
    # The next ordinary start has every station, from the database or the file.
    again = Program(nbsetup_bin, tmp_path)
    com = again.wait_loaded()
    assert sorted(str(com.GetSingleItem("General,Stations")).split(",")) == sorted(stations)
    again.stop()


def test_a_stop_during_a_plain_load_saves_and_ends(tmp_path, nbsetup_bin):
    generate(tmp_path / "NIMBARA.INI", 2000, 20, database="")
    program = Program(nbsetup_bin, tmp_path)
    # The name is claimed before the load, whose event loop takes the signal.
    deadline = time.monotonic() + 60
    while not dbus.SessionBus().name_has_owner(SERVICE):
        assert time.monotonic() < deadline
        time.sleep(0.02)
    program.proc.send_signal(signal.SIGINT)
    assert program.proc.wait(timeout=120) == 0, program.messages()[-20:]
    messages = program.messages()
    assert not [m for m in messages if "was not saved" in m or m.startswith("Error")]
    assert (tmp_path / "NIMBARA.bak").exists(), "the final save ran"


def test_calls_during_a_switch_wait_for_it_and_apply_to_the_new_setup(tmp_path, nbsetup_bin):
    generate(tmp_path / "NIMBARA.INI", 20, 3, database="")
    second = tmp_path / "SECOND.INI"
    generate(second, 2000, 20, database="")
    program = Program(nbsetup_bin, tmp_path)
    # One connection a call: a connection waits for one reply at a time.
    loader = program.wait_loaded()
    writer, reader, saver = client(), client(), client()
    done = []

    def call(name, fn):
        try:
            done.append((name, fn()))
        except dbus.DBusException as error:
            done.append((name, error.get_dbus_name()))

    switching = threading.Thread(target=call, args=(
        "load", lambda: loader.LoadSetup(str(second), False, timeout=600)))
    switching.start()
    time.sleep(0.2)  # inside the switch: its clients are told, then the file loads
    calls = [threading.Thread(target=call, args=args) for args in (
        ("set", lambda: writer.SetSingleItem("STATION:S1999,LongName", "Set while loading",
                                             timeout=600)),
        ("read", lambda: str(reader.GetSingleItem("STATION:S1999,LongName", timeout=600))),
        ("save", lambda: saver.SaveINIFile(timeout=600)),
    )]
    for thread in calls:
        thread.start()
        time.sleep(0.05)
    for thread in [switching, *calls]:
        thread.join(timeout=600)
    results = dict(done)
    # The save could not run inside the load: refused at once, not answered as done.
    assert results["save"] == RETRY_LATER
    assert results["load"] is None and results["set"] is None
    # The read came after the set and after the load: the new setup, with the change.
    assert results["read"] == "Set while loading"
    writer.SaveINIFile(timeout=600)
    assert "LongName=Set while loading" in second.read_text("latin-1")
    program.stop()
