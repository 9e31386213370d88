"""Nothing is lost at the seams: stops and kills at random moments of the first
import and of a refresh from the database, each followed by an ordinary start
and stop, leave every station, sensor, decode chain and poll group with its
values in the file or the database; every stop ends the program; clients' calls
during a refresh apply to its result; and a name the setup file cannot keep is
refused by every channel."""
import os
import random
import signal
import threading
import time

import dbus
import pytest

from test_parameter_database import (LONG_CALL, Program, compare, generate, snapshot,
                                     with_default_db)

SERVICE = "com.orvane.NBSetup"
RETRY_LATER = "com.orvane.NBSetup.Error.HRESULT_0x8001010A"
INVALID_ARG = "com.orvane.NBSetup.Error.HRESULT_0x80070057"
STATIONS = int(os.environ.get("NBSETUP_E2E_KILL_STATIONS", "60"))
SENSORS = 6
ROUNDS = int(os.environ.get("NBSETUP_E2E_KILL_ROUNDS", "6"))
SEED = int(os.environ.get("NBSETUP_E2E_KILL_SEED", "35"))
STOP_TIME = 120  # seconds a stop may take, the work it waits for included


@pytest.fixture(scope="module")
def setup(tmp_path_factory):
    return generate(tmp_path_factory, STATIONS, SENSORS)


@pytest.fixture(scope="module")
def reference(setup, tmp_path_factory):
    """Every record of the setup as the clients read it with no database."""
    home = tmp_path_factory.mktemp("reference")
    (home / "NIMBARA.INI").write_bytes(with_default_db(setup, ""))
    program = Program(os.environ["NBSETUP_BIN"], home)
    try:
        records = snapshot(program.wait_loaded())
    finally:
        program.stop()
    assert len(records) > STATIONS * SENSORS
    return records


def count(program, text):
    return sum(1 for m in program.messages() if text in m)


def stop_at(program, sig):
    """Sends sig; a stop must end the program, in order, within its time."""
    program.proc.send_signal(sig)
    code = program.proc.wait(timeout=STOP_TIME)
    if sig != signal.SIGKILL:
        assert code == 0, program.messages()[-20:]


def ordinary_start_and_stop(nbsetup_bin, home):
    program = Program(nbsetup_bin, home)
    program.wait_loaded()
    program.wait_for("Reading pollgroups from database")
    program.stop()


def records_after_restart(nbsetup_bin, home):
    program = Program(nbsetup_bin, home)
    try:
        return snapshot(program.wait_loaded())
    finally:
        program.stop()


def test_stops_and_kills_during_the_first_import(setup, reference, nbsetup_bin, tmp_path):
    rng = random.Random(SEED)
    for round_ in range(ROUNDS):
        home = tmp_path / f"import{round_}"
        home.mkdir()
        (home / "NIMBARA.INI").write_bytes(with_default_db(setup, "NBAccess"))
        sig = rng.choice([signal.SIGTERM, signal.SIGKILL])
        stored = rng.randrange(0, STATIONS)
        program = Program(nbsetup_bin, home)
        deadline = time.monotonic() + 300
        # Right after the file is read, or after some stations are stored.
        while count(program, "stored to database") < stored and \
                count(program, "Reading pollgroups from database") == 0:
            assert program.proc.poll() is None and time.monotonic() < deadline
            time.sleep(0.01)
        if stored == 0:
            program.wait_for("Total lines read")
        stop_at(program, sig)
        ordinary_start_and_stop(nbsetup_bin, home)
        compare(reference, records_after_restart(nbsetup_bin, home))


def test_stops_and_kills_during_a_refresh(setup, reference, nbsetup_bin, tmp_path):
    rng = random.Random(SEED + 1)
    home = tmp_path / "refresh"
    home.mkdir()
    (home / "NIMBARA.INI").write_bytes(with_default_db(setup, "NBAccess"))
    ordinary_start_and_stop(nbsetup_bin, home)
    for _ in range(ROUNDS):
        program = Program(nbsetup_bin, home)
        com = program.wait_loaded()
        program.wait_for("Reading pollgroups from database")
        reads = count(program, "Reading stations from database")
        refresh = threading.Thread(target=lambda: _quietly(
            lambda: com.ResetDBParams("test", timeout=LONG_CALL)), daemon=True)
        refresh.start()
        deadline = time.monotonic() + 60
        while count(program, "Reading stations from database") == reads:
            assert time.monotonic() < deadline
            time.sleep(0.005)
        time.sleep(rng.uniform(0, 0.5))
        stop_at(program, rng.choice([signal.SIGTERM, signal.SIGKILL]))
        refresh.join(timeout=STOP_TIME)
        ordinary_start_and_stop(nbsetup_bin, home)
        compare(reference, records_after_restart(nbsetup_bin, home))


def _quietly(call):
    try:
        call()
    except dbus.DBusException:
        pass


def client():
    bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    path = bus.get_object(SERVICE, "/NBSetupCom").CreateInstance(
        dbus_interface="com.orvane.NBSetup.ClassFactory", timeout=LONG_CALL)
    return dbus.Interface(bus.get_object(SERVICE, path), "com.orvane.NBSetup.INBSetupCom")


def test_calls_during_a_refresh_apply_to_its_result(tmp_path_factory, nbsetup_bin, tmp_path):
    (tmp_path / "NIMBARA.INI").write_bytes(
        with_default_db(generate(tmp_path_factory, 500, 10), "NBAccess"))
    ordinary_start_and_stop(nbsetup_bin, tmp_path)
    program = Program(nbsetup_bin, tmp_path)
    program.wait_loaded()
    program.wait_for("Reading pollgroups from database")
    # One connection a call: a connection waits for one reply at a time.
    refresher, deleter, adder, writer, second = (client() for _ in range(5))
    results = {}

    def call(name, fn):
        try:
            results[name] = fn()
        except dbus.DBusException as error:
            results[name] = error.get_dbus_name()

    reads = count(program, "Reading stations from database")
    threads = [threading.Thread(target=call, args=(
        "refresh", lambda: refresher.ResetDBParams("test", timeout=LONG_CALL)))]
    threads[0].start()
    while count(program, "Reading stations from database") == reads:
        time.sleep(0.005)
    for name, fn in (
            ("delete", lambda: deleter.DeleteStation("S0003", timeout=LONG_CALL)),
            ("add", lambda: adder.AddStation("NEWSTN", timeout=LONG_CALL)),
            ("set", lambda: writer.SetSingleItem("STATION:S0004,LongName", "Set during refresh",
                                                 timeout=LONG_CALL)),
            ("second refresh", lambda: second.ResetDBParams("test", timeout=LONG_CALL))):
        threads.append(threading.Thread(target=call, args=(name, fn)))
        threads[-1].start()
        time.sleep(0.02)
    for thread in threads:
        thread.join(timeout=LONG_CALL)
    # The second refresh came while the first ran: refused, never answered as done;
    # so the calls before it came during the refresh too, and apply to its result.
    assert results["second refresh"] == RETRY_LATER, results
    assert results["refresh"] is None and results["delete"] is None, results
    assert results["add"] is None and results["set"] is None, results

    def check(com):
        stations = str(com.GetSingleItem("General,Stations")).split(",")
        assert "S0003" not in stations
        assert com.GetSingleItem("STATION:S0003,LongName") == "ERROR"
        assert com.GetSingleItem("STATION:S0004,LongName") == "Set during refresh"
        assert com.GetSingleItem("STATION:NEWSTN,Enable") == "YES"
        return stations

    check(writer)
    program.stop()
    # The database holds the same: a restart reads it from there, the added
    # station in the list now.
    again = Program(nbsetup_bin, tmp_path)
    try:
        assert "NEWSTN" in check(again.wait_loaded())
    finally:
        again.stop()


BAD_NAMES = ["A,k=y", "Evil],k", "A,;k", "A,[k", " A,k", "A,k "]


def test_names_the_file_cannot_keep_are_refused_by_every_channel(nbsetup_bin, tmp_path):
    (tmp_path / "NIMBARA.INI").write_bytes(
        b"[General]\r\nVersion=3\r\nStations=S1\r\n[STATION:S1]\r\nLongName=x\r\n"
        b"[A]\r\nk=1\r\n[COM1]\r\nBaud=9600\r\n")
    program = Program(nbsetup_bin, tmp_path)
    com = program.wait_loaded()
    bus = dbus.SessionBus()
    conversation = dbus.Interface(
        bus.get_object(SERVICE, bus.get_object(SERVICE, "/DDE").Connect(
            "NBSetup", "DATA", dbus_interface="com.orvane.NBSetup.DDE")),
        "com.orvane.NBSetup.DDEConversation")
    opc_path = bus.get_object(SERVICE, "/OPC/DA3").CreateInstance(
        dbus_interface="com.orvane.NBSetup.ClassFactory")
    item_io = dbus.Interface(bus.get_object(SERVICE, opc_path), "com.orvane.NBSetup.IOPCItemIO")

    def refused(call, error):
        with pytest.raises(dbus.DBusException) as raised:
            call()
        assert raised.value.get_dbus_name() == error

    for name in BAD_NAMES:
        topic, _, key = name.partition(",")
        refused(lambda: com.SetSingleItem(name, "1"), INVALID_ARG)
        refused(lambda: com.AddTopicItem(topic, key, "1"), INVALID_ARG)
        refused(lambda: com.AddNewItem(name), INVALID_ARG)
        refused(lambda: com.SetItemLink("app", name), INVALID_ARG)
        refused(lambda: conversation.Poke(name, "CF_TEXT", dbus.ByteArray(b"1")),
                "com.orvane.NBSetup.DDE.Error.Refused")
        refused(lambda: conversation.AdviseStart(name, "CF_TEXT", dbus.ObjectPath("/sink")),
                "com.orvane.NBSetup.DDE.Error.Refused")
        # The data-access channel makes no items: the name is unknown.
        hr, errors = item_io.WriteVQT([f"DATA.{name}"], [(
            (dbus.UInt16(8), dbus.String("1", variant_level=1)), False, dbus.UInt16(0), False,
            dbus.UInt64(0))])
        assert hr != 0 and errors[0] != 0
    station = com.GetStationSetup("S1")
    refused(lambda: com.SetStationSetup("S]1", station), INVALID_ARG)
    refused(lambda: com.RenameComPort("COM1", "C]1"), INVALID_ARG)
    # The program serves on, and the file keeps none of them.
    com.SaveINIFile()
    saved = (tmp_path / "NIMBARA.INI").read_bytes()
    assert b"k=y" not in saved and b"Evil]" not in saved and b";k" not in saved
    assert b"[k" not in saved and b"[S]1" not in saved
    program.stop()
