"""The data-access server object of the real program, called with dbus-python:
browsing, item identifiers, properties, status, direct reads and writes,
enumerators and object lifetimes."""
import os
import signal
import subprocess
import time
from datetime import datetime, timezone

import dbus
import pytest

from test_headless import headless_server, stop

SERVICE = "com.orvane.NBSetup"
PREFIX = "com.orvane.NBSetup."
S_OK, S_FALSE = 0, 1
E_FAIL, E_INVALIDARG, E_NOTIMPL = -2147467259, -2147024809, -2147467263
OPC_E_UNKNOWNITEMID, OPC_E_INVALIDITEMID = -1073479673, -1073479672
OPC_E_INVALID_PID = -1073479165
ENUM_ENDED = 1781
VT_EMPTY, VT_I4, VT_BSTR = 0, 3, 8

SETUP = "[General]\r\nVersion=3\r\nGMT=0\r\n[B]\r\nItem=x\r\n"


@pytest.fixture
def server(nbsetup_bin, tmp_path):
    with headless_server(nbsetup_bin, tmp_path, SETUP.encode()) as proc:
        yield proc


class Opc:
    """One server object, with its interfaces by their short names."""

    def __init__(self, bus=None):
        self.bus = bus or dbus.SessionBus()
        self.path = self.bus.get_object(SERVICE, "/OPC/DA3").CreateInstance(
            dbus_interface=PREFIX + "ClassFactory")
        self.object = self.bus.get_object(SERVICE, self.path)

    def __getattr__(self, interface):
        return dbus.Interface(self.object, PREFIX + interface)

    def names(self, path, batch=1000):
        """Every name of a string enumerator, then releases it."""
        enum = dbus.Interface(self.bus.get_object(SERVICE, path), PREFIX + "IEnumString")
        names = []
        while True:
            hr, got, fetched = enum.Next(batch)
            names += [str(n) for n in got]
            if hr != S_OK:
                break
        enum.Release(dbus_interface=PREFIX + "IUnknown")
        return names


def value(v):
    """A (qv) as (VARTYPE, Python value)."""
    return int(v[0]), v[1]


def test_browsing_up_down_and_flat(server):
    opc = Opc()
    space = opc.IOPCBrowseServerAddressSpace
    assert space.QueryOrganization() == (S_OK, 1)
    steps = [(1, "", E_FAIL),           # up from the root
             (2, "data", S_OK),         # down, any letter case
             (2, "DATA", E_INVALIDARG),  # one level only
             (1, "", S_OK),
             (2, "General", E_INVALIDARG),
             (3, "Data", S_OK)]
    for direction, name, expected in steps:
        assert space.ChangeBrowsePosition(direction, name) == expected, (direction, name)
    hr, leaves = space.BrowseOPCItemIDs(2, "", 0, 0)
    assert hr == S_OK
    leaf_names = opc.names(leaves)
    assert {"B,Item", "General,GMT", "General,Version"} <= set(leaf_names)
    hr, flat = space.BrowseOPCItemIDs(3, "", 0, 0)
    assert [f"DATA.{n}" for n in leaf_names] == opc.names(flat)
    # The flat list went back to the root: branches are the stores again.
    assert opc.names(space.BrowseOPCItemIDs(1, "", 0, 0)[1]) == ["DATA"]
    assert space.BrowseOPCItemIDs(9, "", 0, 0)[0] == E_INVALIDARG
    assert space.BrowseAccessPaths("DATA.B,Item") == (E_NOTIMPL, "/")


def test_item_ids_in_another_letter_case_and_missing(server):
    space = Opc().IOPCBrowseServerAddressSpace
    assert space.GetItemID("data.GENERAL,version") == (S_OK, "data.GENERAL,version")
    assert space.GetItemID("DATA.General,Version") == (S_OK, "data.GENERAL,version")
    for bad in ["DATA.No,Such", "General,Version", "NOSTORE.General,Version", "."]:
        assert space.GetItemID(bad)[0] == OPC_E_UNKNOWNITEMID, bad
    assert space.GetItemID("") == (S_OK, "")


def test_properties_of_an_item(server):
    opc = Opc()
    props = opc.IOPCItemProperties
    assert props.QueryAvailableProperties("DATA.General,Version") == (
        S_OK, [0, 1], ["Value", "Name"], [12, 8])
    assert props.QueryAvailableProperties("DATA.No,Such")[0] == OPC_E_INVALIDITEMID
    hr, values, errors = props.GetItemProperties("DATA.General,Version", [0, 1, 7])
    assert hr == S_FALSE
    assert [value(v) for v in values[:2]] == [(VT_BSTR, "3"), (VT_BSTR, "DATA.General,Version")]
    assert list(errors) == [S_OK, S_OK, OPC_E_INVALID_PID]
    hr, elements = opc.IOPCBrowse.GetProperties(["DATA.No,Such", "DATA.B,Item"], True, [])
    assert hr == S_FALSE
    assert elements[0][0] == OPC_E_INVALIDITEMID
    assert value(elements[1][1][0][4]) == (VT_BSTR, "x")


def test_browse_in_one_call_with_and_without_a_limit(server):
    browse = Opc().IOPCBrowse
    hr, point, more, elements = browse.Browse("DATA", "", 1, 0, "", "", False, False, [])
    assert (hr, bool(more), len(elements)) == (S_OK, True, 1)
    name, item_id, flags, _ = elements[0]
    assert item_id == f"DATA.{name}" and flags == 2
    # The continuation point goes on with the next element.
    hr, _, more, following = browse.Browse("DATA", point, 1, 0, "", "", False, False, [])
    assert hr == S_OK and following[0][0] == point != name
    hr, _, more, elements = browse.Browse("DATA", "", 0, 0, "", "", False, False, [])
    assert hr == S_OK and not more and len(elements) > 3
    assert browse.Browse("Nowhere", "", 0, 0, "", "", False, False, [])[0] == OPC_E_UNKNOWNITEMID


def test_status_with_times_in_utc(server):
    hr, status = Opc().IOPCServer.GetStatus()
    assert hr == S_OK
    start_time, current, _, state, groups, bandwidth, major, minor, build, vendor = status
    assert (state, groups, bandwidth, (major, minor, build), vendor) == (
        1, 0, 100, (1, 2, 5), "NIMBARA")
    # FILETIME: 100 ns since 1601, UTC.
    as_utc = datetime(1601, 1, 1, tzinfo=timezone.utc).timestamp() + current / 1e7
    assert abs(as_utc - time.time()) < 5
    assert start_time <= current


def test_read_and_write_vqt(server, tmp_path):
    io = Opc().IOPCItemIO
    hr, values, qualities, stamps, errors = io.Read(["DATA.General,Version", "DATA.No,Such"],
                                                    [0, 0])
    assert hr == S_FALSE
    assert value(values[0]) == (VT_BSTR, "3")
    assert list(qualities)[0] == 0xC0 and stamps[0] > 0
    assert list(errors) == [S_OK, OPC_E_UNKNOWNITEMID]
    vqt = lambda vt, v: ((dbus.UInt16(vt), v), False, dbus.UInt16(0), False, dbus.UInt64(0))
    hr, errors = io.WriteVQT(
        ["DATA.General,GMT", "DATA.General,Version", "DATA.No,Such"],
        [vqt(VT_I4, dbus.Int32(5, variant_level=1)), vqt(VT_EMPTY, dbus.String("", variant_level=1)),
         vqt(VT_BSTR, dbus.String("y", variant_level=1))])
    assert (hr, list(errors)) == (S_FALSE, [S_OK, S_OK, OPC_E_UNKNOWNITEMID])
    assert value(io.Read(["DATA.General,GMT"], [0])[1][0]) == (VT_BSTR, "5")
    assert value(io.Read(["DATA.General,Version"], [0])[1][0]) == (VT_BSTR, "3")
    # Bad input is answered with a code, never a crash.
    assert io.Read([], [])[0] == E_INVALIDARG
    assert io.Read(["DATA.General,GMT"], [0, 0])[0] == E_INVALIDARG
    assert io.WriteVQT(["DATA.General,GMT", "DATA.B,Item"],
                       [vqt(VT_BSTR, dbus.String("1", variant_level=1))])[0] == E_INVALIDARG
    code, _ = stop(server, signal.SIGTERM)
    assert code == 0
    assert "GMT=5" in (tmp_path / "NIMBARA.INI").read_text()


def test_enumerators_past_their_end_skip_and_clone(server):
    opc = Opc()
    opc.IOPCBrowseServerAddressSpace.ChangeBrowsePosition(2, "DATA")
    path = opc.IOPCBrowseServerAddressSpace.BrowseOPCItemIDs(2, "", 0, 0)[1]
    enum = dbus.Interface(opc.bus.get_object(SERVICE, path), PREFIX + "IEnumString")
    total = len(opc.names(opc.IOPCBrowseServerAddressSpace.BrowseOPCItemIDs(2, "", 0, 0)[1]))
    assert enum.Next(0)[0] == ENUM_ENDED
    hr, first, fetched = enum.Next(2)
    assert (hr, fetched) == (S_OK, 2)
    hr, clone = enum.Clone()
    hr, rest, fetched = enum.Next(total + 5)
    assert (hr, fetched) == (ENUM_ENDED, total - 2)
    assert enum.Next(1)[1:] == ([], 0)
    clone_enum = dbus.Interface(opc.bus.get_object(SERVICE, clone), PREFIX + "IEnumString")
    assert list(clone_enum.Next(total)[1]) == list(rest)
    assert enum.Reset() == S_OK
    assert enum.Skip(total + 1) == S_FALSE
    assert enum.Skip(0) == S_OK


def test_objects_belong_to_their_client_and_go_with_it(server, tmp_path):
    opc = Opc()
    # Another client may not call it.
    other = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    with pytest.raises(dbus.DBusException) as denied:
        other.get_object(SERVICE, opc.path).GetStatus(dbus_interface=PREFIX + "IOPCServer")
    assert denied.value.get_dbus_name() == "org.freedesktop.DBus.Error.AccessDenied"
    # A client that leaves with its object still referenced: the object goes.
    script = ("import dbus; b = dbus.SessionBus(); "
              "print(b.get_object('com.orvane.NBSetup', '/OPC/DA3').CreateInstance("
              "dbus_interface='com.orvane.NBSetup.ClassFactory'), flush=True); "
              "import time; time.sleep(60)")
    child = subprocess.Popen(["/usr/bin/python3", "-c", script], stdout=subprocess.PIPE)
    gone = child.stdout.readline().decode().strip()
    child.kill()
    child.wait()
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        nodes = dbus.SessionBus().get_object(SERVICE, "/OPC/DA3").Introspect(
            dbus_interface="org.freedesktop.DBus.Introspectable")
        if f'<node name="{gone.rsplit("/", 1)[1]}"/>' not in nodes:
            break
        time.sleep(0.1)
    else:
        pytest.fail(f"{gone} outlived its client")
    with pytest.raises(dbus.DBusException) as released:
        other.get_object(SERVICE, gone).GetStatus(dbus_interface=PREFIX + "IOPCServer")
    assert released.value.get_dbus_name() == "org.freedesktop.DBus.Error.UnknownObject"
    # Release ends an object at once.
    opc.IUnknown.Release()
    with pytest.raises(dbus.DBusException):
        opc.IOPCServer.GetStatus()


def test_introspection_lists_every_interface(server):
    opc = Opc()
    xml = opc.object.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable")
    for interface in ["IOPCServer", "IOPCCommon", "IOPCBrowseServerAddressSpace",
                      "IOPCItemProperties", "IOPCBrowse", "IOPCItemIO", "IPersistFile",
                      "IOPCShutdownConnectionPoint"]:
        assert f'<interface name="{PREFIX}{interface}">' in xml, interface
    # What it says is what it takes: a call with another signature is refused.
    with pytest.raises(dbus.DBusException) as refused:
        opc.object.GetItemID(dbus.Int32(1), signature="i",
                             dbus_interface=PREFIX + "IOPCBrowseServerAddressSpace")
    assert refused.value.get_dbus_name() == "org.freedesktop.DBus.Error.UnknownMethod"
    assert opc.IPersistFile.IsDirty() == S_FALSE
    assert opc.IOPCShutdownConnectionPoint.Advise("/Sink") == (S_OK, 1)
    assert opc.IOPCShutdownConnectionPoint.Advise("/Sink")[0] != S_OK  # one at a time
    assert opc.IOPCCommon.SetLocaleID(1033) == E_INVALIDARG
    assert opc.IOPCCommon.QueryAvailableLocaleIDs() == (S_OK, [2048, 1024])


def default_arguments(signature):
    """A plain value for each complete type of an in signature."""
    values, i = [], 0
    plain = {"s": "", "u": 0, "i": 0, "q": 0, "b": False, "o": "/", "t": 0}
    while i < len(signature):
        if signature[i] == "a":
            values.append([])
            i += 1
            depth = 0  # skip the element type
            while True:
                depth += signature[i] == "("
                depth -= signature[i] == ")"
                i += 1
                if depth == 0:
                    break
        else:
            values.append(plain[signature[i]])
            i += 1
    return values


def methods_of(xml):
    """(interface, method, in signature, out signature) for each method."""
    import xml.etree.ElementTree as ET
    for interface in ET.fromstring(xml).iter("interface"):
        if interface.get("name").startswith("org.freedesktop."):
            continue
        for method in interface.iter("method"):
            args = method.findall("arg")
            yield (interface.get("name"), method.get("name"),
                   "".join(a.get("type") for a in args if a.get("direction") == "in"),
                   "".join(a.get("type") for a in args if a.get("direction") == "out"))


def check_every_listed_method(bus, path):
    """Calls every method the introspection of path lists, with plain arguments: each
    must answer with the out arguments it lists, an HRESULT first (Release last)."""
    xml = bus.get_object(SERVICE, path).Introspect(
        dbus_interface="org.freedesktop.DBus.Introspectable")
    methods = sorted(methods_of(xml), key=lambda m: m[1] == "Release")
    assert len(methods) > 3
    for interface, name, signature_in, signature_out in methods:
        call = dbus.lowlevel.MethodCallMessage(SERVICE, path, interface, name)
        if signature_in:
            call.append(signature=signature_in, *default_arguments(signature_in))
        reply = bus.send_message_with_reply_and_block(call, 10)
        assert isinstance(reply, dbus.lowlevel.MethodReturnMessage), (name, reply.get_args_list())
        assert (reply.get_signature() or "") == signature_out, (interface, name)
        if signature_out:
            assert signature_out[0] == "i", name


# Every method the introspection lists answers, with the out arguments it lists and
# an HRESULT first: nothing listed is left unserved.
@pytest.mark.parametrize("kind", ["server", "enumerator"])
def test_every_listed_method_answers_as_listed(server, kind):
    opc = Opc()
    path = opc.path if kind == "server" else \
        opc.IOPCBrowseServerAddressSpace.BrowseOPCItemIDs(1, "", 0, 0)[1]
    check_every_listed_method(opc.bus, path)
