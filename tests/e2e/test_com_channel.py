"""The automation channel of the real program, called with dbus-python."""
import signal
import subprocess
import time
import xml.etree.ElementTree as ET
from pathlib import Path

import dbus
import pytest

from test_headless import read_lines_until, start, stop

SERVICE = "com.orvane.NBSetup"
IFACE = "com.orvane.NBSetup.INBSetupCom"
TYPELIB = Path(__file__).resolve().parents[2] / "channels" / "com" / "INBSetupCom.xml"

SETUP = """[General]
Version=3
Bad=caf\xe9
Stations=ST1,TPL
[STATION:TPL]
LongName=Template River
[STATION:ST1]
Template=STATION:TPL
UnitID=101
Sensors=WL
[UNITS]
101=ST1
[SENSOR:ST1:WL]
Enable=YES
Units=ft
[GOESTIMED:ST1:WL]
Enable=YES
Size=5
[RtuServer]
ComPort=COM1
PollGroups=1
[COM1]
Type=Direct
[PollGroup:1]
Name=North
[DataServer]
StoreGroups=1
[DataStoreGroup:1]
Name=Main
[Mux:A]
Run=NBMux
"""


@pytest.fixture
def server(nbsetup_bin, tmp_path):
    (tmp_path / "NIMBARA.INI").write_bytes(SETUP.encode("latin-1"))
    proc = start(nbsetup_bin, tmp_path, "--headless", "NIMBARA.INI",
                 NBSETUP_CLIENT_GRACE_MS="300")
    read_lines_until(proc, "Total lines read - ")
    yield proc
    stop(proc, signal.SIGTERM)


@pytest.fixture
def com(server):
    bus = dbus.SessionBus()
    factory = bus.get_object(SERVICE, "/NBSetupCom")
    path = factory.CreateInstance(dbus_interface="com.orvane.NBSetup.ClassFactory")
    obj = bus.get_object(SERVICE, path)
    yield dbus.Interface(obj, IFACE)


def test_records_round_trip(com):
    general = com.GetGeneralSetup()
    assert len(general) == 37
    assert general[0] == "3"
    assert isinstance(general[7], dbus.Boolean)

    station = list(com.GetStationSetup("ST1"))
    assert len(station) == 76
    assert station[30] == "Template River"   # inherited
    assert station[1] == "101"
    station[1] = dbus.String("102")
    station[35] = dbus.String("edited by a client")
    station[18] = dbus.Int32(1)               # a boolean element sent as a number
    com.SetStationSetup("ST1", dbus.Array(station, signature="v"))
    back = com.GetStationSetup("ST1")
    assert back[1] == "102"
    assert back[35] == "edited by a client"
    assert back[18] == True  # noqa: E712
    assert com.GetSingleItem("UNITS,102") == "ST1"
    assert com.GetSingleItem("UNITS,101") == "ERROR"

    sensor = com.GetSensorSetup("ST1", "WL")
    assert len(sensor) == 75 and sensor[15] == "ft"


RECORDS = [
    ("GeneralSetup", ()), ("RTUServerSetup", ()), ("DecoderSetup", ()),
    ("DataServerSetup", ()), ("DAPSSetup", ()), ("DDSSetup", ()), ("XLinkSetup", ()),
    ("MuxSetup", ("A",)), ("StationSetup", ("ST1",)), ("SensorSetup", ("ST1", "WL")),
    ("SensorDecodeSetup", ("GOESTIMED", "ST1", "WL")), ("ComSetup", ("COM1",)),
    ("PollGroupSetup", ("1",)), ("DataStoreGroupSetup", ("1",)),
]


@pytest.mark.parametrize("name,keys", RECORDS, ids=[r[0] for r in RECORDS])
def test_every_record_reads_and_writes_back(com, name, keys):
    first = getattr(com, "Get" + name)(*keys)
    assert isinstance(first, dbus.Array) and len(first) > 5
    getattr(com, "Set" + name)(*keys, first)
    again = getattr(com, "Get" + name)(*keys)
    # Everything but a stamp, which the write renews, comes back as it went.
    assert list(again)[:-1] == list(first)[:-1]
    assert [type(e) for e in again] == [type(e) for e in first]


def test_boolean_elements_from_numbers_and_text(com):
    station = list(com.GetStationSetup("ST1"))
    station[23] = dbus.String("-1")   # Concentrate
    station[19] = dbus.Int32(1)       # LoginReqd
    station[21] = dbus.Int32(0)       # AutoProto
    com.SetStationSetup("ST1", dbus.Array(station, signature="v"))
    back = com.GetStationSetup("ST1")
    assert back[23] == True and back[19] == True and back[21] == False  # noqa: E712


def test_large_and_non_utf8_text(com):
    big = "x" * (1024 * 1024)  # the most one value may hold
    com.SetSingleItem("General,Big", big)
    assert com.GetSingleItem("General,Big") == big
    # A byte that is not UTF-8 in the setup file reaches the client replaced.
    assert com.GetSingleItem("General,Bad") == "caf\ufffd"


def test_objects_of_a_client_that_leaves_are_released(server, private_bus):
    client = subprocess.run(
        ["/usr/bin/python3", "-c",
         "import dbus; b = dbus.SessionBus(); "
         "f = b.get_object('com.orvane.NBSetup', '/NBSetupCom'); "
         "print(f.CreateInstance(dbus_interface='com.orvane.NBSetup.ClassFactory'))"],
        capture_output=True, text=True, check=True)
    path = client.stdout.strip()
    bus = dbus.SessionBus()
    # Released after the (shortened) grace that lets events report the client;
    # until then the object is still there, but not ours to call.
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        try:
            bus.call_blocking(SERVICE, path, IFACE, "IsAlive", "", [])
            pytest.fail("another client's object answered")
        except dbus.DBusException as refused:
            if refused.get_dbus_name() == "org.freedesktop.DBus.Error.UnknownObject":
                break
            assert refused.get_dbus_name() == "org.freedesktop.DBus.Error.AccessDenied"
        time.sleep(0.1)
    else:
        pytest.fail("the objects of a client that left were not released")


def test_an_object_answers_only_its_own_client(com):
    # Another client may neither call nor release an object it did not make.
    other = """
import dbus, sys
bus = dbus.SessionBus()
for member in ("IsAlive", "Release"):
    try:
        bus.call_blocking("com.orvane.NBSetup", sys.argv[1], "com.orvane.NBSetup.INBSetupCom",
                          member, "", [])
        print(member, "answered")
    except dbus.DBusException as refused:
        print(member, refused.get_dbus_name())
"""
    out = subprocess.run(["/usr/bin/python3", "-c", other, com.object_path],
                         capture_output=True, text=True, check=True, timeout=30)
    assert out.stdout.split("\n")[:2] == [
        "IsAlive org.freedesktop.DBus.Error.AccessDenied",
        "Release org.freedesktop.DBus.Error.AccessDenied"]
    assert com.IsAlive() != ""


def test_a_client_that_leaves_mid_call(com):
    # The client sends its calls, flushes them and is gone before any reply.
    script = f"""
import dbus, dbus.lowlevel, os
bus = dbus.SessionBus()
path = bus.get_object("{SERVICE}", "/NBSetupCom").CreateInstance(
    dbus_interface="com.orvane.NBSetup.ClassFactory")
for member, args in (("SetSingleItem", ("General,Left", "y" * (1024 * 1024))),
                     ("GetStationSetup", ("ST1",)), ("SaveINIFile", ())):
    msg = dbus.lowlevel.MethodCallMessage("{SERVICE}", path, "{IFACE}", member)
    if args:
        msg.append(*args, signature="s" * len(args))
    bus.send_message(msg)
bus.flush()
os._exit(0)
"""
    subprocess.run(["/usr/bin/python3", "-c", script], check=True, timeout=30)
    assert com.IsAlive() != ""
    assert com.GetSingleItem("General,Left") == "y" * (1024 * 1024)


def test_every_member_answers_plain_and_wrong_arguments(com):
    # As an outside client would: every member of the served interface, first with
    # plain texts, then with a variant of the wrong shape. Each answers with a reply
    # or a D-Bus error (none times out), and the server serves on.
    served = ET.fromstring(com.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable"))
    interface = next(i for i in served.findall("interface") if i.get("name") == IFACE)
    bus = dbus.SessionBus()
    texts = ["ST1", "WL", "GOESTIMED", "x"]
    answered = []
    for method in interface.findall("method"):
        name = method.get("name")
        if name in ("Release", "Invoke", "LoadSetup"):
            continue
        signature = "".join(a.get("type") for a in method.findall("arg")
                            if a.get("direction", "in") == "in")
        for wrong in (False, True):
            args = [texts[i % len(texts)] if t == "s" else False if t == "b"
                    else dbus.Int32(7, variant_level=1) if wrong else dbus.Array([], signature="v")
                    for i, t in enumerate(signature)]
            if wrong and "v" not in signature:
                continue
            try:
                bus.call_blocking(SERVICE, com.object_path, IFACE, name, signature, args,
                                  timeout=20)
            except dbus.DBusException as error:
                assert error.get_dbus_name().startswith(
                    ("com.orvane.NBSetup.Error.", "org.freedesktop.DBus.Error.InvalidArgs")), \
                    (name, error.get_dbus_name(), error.get_dbus_message())
        answered.append(name)
    assert len(answered) == 74
    assert com.IsAlive() != ""
    # Adding ST1 again (refused) did not reset its settings.
    assert com.GetSingleItem("STATION:ST1,UnitID") == "101"


def test_missing_topics_and_items(com):
    null = com.GetStationSetup("NOPE")
    assert isinstance(null, dbus.Struct) and null[0] == 1   # (qv) carrying VT_NULL
    assert com.GetSingleItem("STATION:NOPE,LongName") == "ERROR"
    assert com.GetSingleItem("STATION:ST1,LongName") == "Template River"
    assert com.FromTemplate("STATION:ST1,LongName") == True  # noqa: E712
    assert com.FromTemplate("STATION:ST1,UnitID") == False  # noqa: E712
    assert com.GetSingleItem("STATION:ST1,*").split(",")[0] == "Sensors"


def test_bad_arrays_change_nothing(com):
    before = list(com.GetStationSetup("ST1"))
    with pytest.raises(dbus.DBusException) as short:
        com.SetStationSetup("ST1", dbus.Array(before[:40], signature="v"))
    assert short.value.get_dbus_name() == "com.orvane.NBSetup.Error.HRESULT_0x8002000B"
    bad = list(before)
    bad[31] = dbus.String("not a number")
    with pytest.raises(dbus.DBusException) as mismatch:
        com.SetStationSetup("ST1", dbus.Array(bad, signature="v"))
    assert mismatch.value.get_dbus_name() == "com.orvane.NBSetup.Error.HRESULT_0x80020005"
    with pytest.raises(dbus.DBusException) as wrong:
        # Sent as it is, past the signature the proxy knows from introspection.
        dbus.SessionBus().call_blocking(SERVICE, com.object_path, IFACE, "GetStationSetup",
                                        "i", [3])
    assert wrong.value.get_dbus_name() == "org.freedesktop.DBus.Error.InvalidArgs"
    # An array longer than any record is refused before its elements are converted,
    # also inside Invoke's arguments; 1,024 elements still reach the record.
    huge = dbus.Array(before + [dbus.String("")] * (1025 - len(before)), signature="v")
    for call in (lambda: com.SetStationSetup("ST1", huge),
                 lambda: com.Invoke(3, 4, dbus.Array(["ST1", huge], signature="v"))):
        with pytest.raises(dbus.DBusException) as long_array:
            call()
        assert long_array.value.get_dbus_name() == "com.orvane.NBSetup.Error.HRESULT_0x8002000B"
        assert "more than 1024 elements" in long_array.value.get_dbus_message()
    com.SetStationSetup("ST1", dbus.Array(huge[:1024], signature="v"))
    assert list(com.GetStationSetup("ST1"))[:75] == before[:75]


def test_invoke_reaches_the_same_members(com):
    # DISPID 11 is SingleItem: a put, then a get.
    com.Invoke(11, 4, dbus.Array([dbus.String("General,Note"), dbus.String("hello")],
                                 signature="v"))
    assert com.Invoke(11, 2, dbus.Array([dbus.String("General,Note")], signature="v")) == "hello"
    assert com.GetSingleItem("General,Note") == "hello"
    # DISPID 25 is RenameTopicItem (slot 40 of the table): accepted, does nothing.
    assert com.Invoke(25, 1, dbus.Array(["a", "b", "c", "d"], signature="v")) is not None
    with pytest.raises(dbus.DBusException) as count:
        com.Invoke(11, 2, dbus.Array([], signature="v"))
    assert count.value.get_dbus_name() == "com.orvane.NBSetup.Error.HRESULT_0x8002000E"


def test_released_objects_and_served_introspection(server):
    bus = dbus.SessionBus()
    factory = bus.get_object(SERVICE, "/NBSetupCom")
    path = factory.CreateInstance(dbus_interface="com.orvane.NBSetup.ClassFactory")
    obj = bus.get_object(SERVICE, path)
    served = ET.fromstring(obj.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable"))
    source = ET.fromstring(TYPELIB.read_text())

    def methods(root):
        return {(i.get("name"), m.get("name"),
                 tuple((a.get("type"), a.get("direction", "in")) for a in m.findall("arg")))
                for i in root.findall("interface") if i.get("name").startswith("com.orvane")
                for m in i.findall("method")}
    wanted = {m for m in methods(source) if m[0] != "com.orvane.NBSetup.ClassFactory"}
    assert methods(served) == wanted

    dbus.Interface(obj, IFACE).Release()
    with pytest.raises(dbus.DBusException) as gone:
        dbus.Interface(obj, IFACE).IsAlive()
    assert gone.value.get_dbus_name() == "org.freedesktop.DBus.Error.UnknownObject"


def test_busctl_introspects_the_object(com, private_bus):
    path = com.object_path
    out = subprocess.run(["busctl", "--user", "introspect", SERVICE, path],
                         capture_output=True, text=True,
                         env={"DBUS_SESSION_BUS_ADDRESS": private_bus["address"]})
    if out.returncode != 0 and "busctl" in out.stderr and "connect" in out.stderr.lower():
        out = subprocess.run(["busctl", f"--address={private_bus['address']}", "introspect",
                              SERVICE, path], capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    assert ".GetStationSetup" in out.stdout
    assert "method" in out.stdout


def test_editing_through_the_channel(com):
    com.RenameComPort("COM1", "COM9")
    assert com.GetSingleItem("COM9,Type") == "Direct"
    assert com.GetSingleItem("COM1,Type") == "ERROR"
    assert com.GetSingleItem("RtuServer,ComPort") == "COM9"
    com.DeleteComPort("COM9")
    assert com.GetSingleItem("RtuServer,ComPort") == ""
    com.DeleteTopicItem("STATION:ST1", "UnitID")
    assert com.GetSingleItem("STATION:ST1,UnitID") == "ERROR"
    # Deleting a station needs the parameter database; without one nothing changes.
    with pytest.raises(dbus.DBusException) as no_database:
        com.DeleteStation("ST1")
    assert no_database.value.get_dbus_name() == "com.orvane.NBSetup.Error.HRESULT_0x8000FFFF"
    assert "parameter database" in no_database.value.get_dbus_message()
    assert com.GetSingleItem("SENSOR:ST1:WL,Units") == "ft"
    com.AddDataStoreGroup("2")
    assert list(com.DataStoreGroupListDetails("DataStoreGroup:2"))[0] == "DataStoreGroup:2"
    null = com.StationListDetails("STATION:ST1")
    assert list(null)[:2] == ["STATION:ST1", "NONE"]


def test_save_writes_the_file(com, tmp_path):
    com.SetSingleItem("General,SystemName", "North basin")
    com.SaveINIFile()
    assert "SystemName=North basin" in (tmp_path / "NIMBARA.INI").read_text(encoding="latin-1")
