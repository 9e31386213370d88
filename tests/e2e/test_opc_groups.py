"""Data-access groups of the real program, called with dbus-python: items, state,
synchronous and queued I/O, subscriptions delivered to a sink object of the test,
clones, public groups, enumerators of groups and item attributes, references and
clients that leave."""
import os
import signal
import subprocess
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
import pytest
from gi.repository import GLib

from test_headless import headless_server
from test_opc_server import (PREFIX, SERVICE, S_FALSE, S_OK, E_FAIL, E_INVALIDARG,
                             OPC_E_INVALIDITEMID, OPC_E_UNKNOWNITEMID, VT_BSTR, VT_I4,
                             check_every_listed_method, value)

OPC_S_UNSUPPORTEDRATE, OPC_S_INUSE = 0x4000D, 0x4000F
OPC_E_INVALIDHANDLE, OPC_E_BADTYPE = -1073479679, -1073479676
OPC_E_DUPLICATENAME, OPC_E_NOTFOUND = -1073479668, -1073479663
E_NOINTERFACE = -2147467262
CONNECT_E_NOCONNECTION = -2147220992
DISP_E_TYPEMISMATCH = -2147352571
OPC_DS_CACHE, OPC_DS_DEVICE = 1, 2
VT_R8 = 5
CALLBACK = PREFIX + "IOPCDataCallback"

SETUP = "[General]\r\nVersion=3\r\nName=abc\r\nTest=7\r\n"


@pytest.fixture
def server(nbsetup_bin, tmp_path):
    with headless_server(nbsetup_bin, tmp_path, SETUP.encode()) as proc:
        yield proc


class Sink(dbus.service.Object):
    """A data-callback sink: each callback as (kind, transaction, group, master,
    [(client handle, value, quality, stamp, error)])."""

    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.calls = []

    def states(self, kind, transid, group, quality, error, clients, values, qualities, stamps,
               errors):
        self.calls.append((kind, int(transid), int(group), int(quality),
                           [(int(c), value(v), int(q), int(t), int(e))
                            for c, v, q, t, e in zip(clients, values, qualities, stamps, errors)]))

    @dbus.service.method(CALLBACK, in_signature="uuiiaua(qv)aqatai", out_signature="")
    def OnDataChange(self, transid, group, quality, error, clients, values, qualities, stamps,
                     errors):
        self.states("change", transid, group, quality, error, clients, values, qualities, stamps,
                    errors)

    @dbus.service.method(CALLBACK, in_signature="uuiiaua(qv)aqatai", out_signature="")
    def OnReadComplete(self, transid, group, quality, error, clients, values, qualities, stamps,
                       errors):
        self.states("read", transid, group, quality, error, clients, values, qualities, stamps,
                    errors)

    @dbus.service.method(CALLBACK, in_signature="uuiauai", out_signature="")
    def OnWriteComplete(self, transid, group, error, clients, errors):
        self.calls.append(("write", int(transid), int(group), int(error),
                           list(zip([int(c) for c in clients], [int(e) for e in errors]))))

    def wait(self, count=1, seconds=5.0):
        """Runs the main loop until count callbacks arrived or seconds passed."""
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while len(self.calls) < count and time.monotonic() < end:
            context.iteration(False) or time.sleep(0.01)
        return self.calls

    def take(self, count=1, seconds=5.0):
        calls = list(self.wait(count, seconds))
        self.calls.clear()
        return calls


class Client:
    """A client connection with a main loop for its sinks, and one server object."""

    def __init__(self):
        self.bus = dbus.SessionBus(private=True,
                                   mainloop=dbus.mainloop.glib.DBusGMainLoop())
        path = self.bus.get_object(SERVICE, "/OPC/DA3").CreateInstance(
            dbus_interface=PREFIX + "ClassFactory")
        self.server = self.bus.get_object(SERVICE, path)
        self.sinks = 0

    def on(self, path, interface):
        return dbus.Interface(self.bus.get_object(SERVICE, path), PREFIX + interface)

    def add_group(self, name="", active=True, rate=200, client_group=77):
        hr, handle, revised, path = dbus.Interface(self.server, PREFIX + "IOPCServer").AddGroup(
            name, active, dbus.UInt32(rate), dbus.UInt32(client_group),
            dbus.Array([], signature="i"), dbus.Array([], signature="d"), dbus.UInt32(0),
            "IOPCItemMgt")
        assert hr in (S_OK, OPC_S_UNSUPPORTEDRATE), hr
        return Group(self, path, int(handle))

    def group_path_count(self):
        xml = self.bus.get_object(SERVICE, "/OPC/Group").Introspect(
            dbus_interface="org.freedesktop.DBus.Introspectable")
        return xml.count("<node name=")


class Group:
    def __init__(self, client, path, handle):
        self.client, self.path, self.handle = client, path, handle

    def __getattr__(self, interface):
        return self.client.on(self.path, interface)

    def add(self, *items):
        """Adds (identifier, client handle[, requested type[, active]]) items."""
        defs = [("", i[0], i[3] if len(i) > 3 else True, dbus.UInt32(i[1]),
                 dbus.ByteArray(b""), dbus.UInt16(i[2] if len(i) > 2 else 0)) for i in items]
        hr, results, errors = self.IOPCItemMgt.AddItems(
            dbus.Array(defs, signature="(ssbuayq)"))
        return hr, [int(r[0]) for r in results], [int(e) for e in errors]

    def sink(self):
        """Connects a new sink object; the sink."""
        self.client.sinks += 1
        path = f"/Sink{self.client.sinks}"
        sink = Sink(self.client.bus, path)
        hr, cookie = self.IOPCDataCallbackConnectionPoint.Advise(dbus.ObjectPath(path))
        assert hr == S_OK
        sink.cookie = cookie
        return sink


def handles(*values):
    return dbus.Array([dbus.UInt32(v) for v in values], signature="u")


def text(s):
    return (dbus.UInt16(VT_BSTR), dbus.String(s, variant_level=1))


def test_adding_items_with_good_and_bad_identifiers_and_types(server):
    group = Client().add_group("g")
    hr, servers, errors = group.add(("DATA.General,Test", 1), ("data.general,test", 2, VT_R8),
                                    ("", 3), ("DATA.General,Nothing", 4), ("General,Test", 5),
                                    ("DATA.General,Test", 6, 21))
    assert hr == S_FALSE
    assert errors == [S_OK, S_OK, OPC_E_INVALIDITEMID, OPC_E_UNKNOWNITEMID,
                      OPC_E_UNKNOWNITEMID, OPC_E_BADTYPE]
    assert servers[0] and servers[1] and servers[0] != servers[1]
    # The attributes of the two items that were added, in order.
    hr, path = group.IOPCItemMgt.CreateEnumerator("IEnumOPCItemAttributes")
    assert hr == S_OK
    hr, attributes, fetched = group.client.on(path, "IEnumOPCItemAttributes").Next(10)
    assert (hr, fetched) == (1781, 2)
    assert [(str(a[1]), int(a[3]), int(a[4]), int(a[5]), int(a[7]), int(a[8]))
            for a in attributes] == [("DATA.General,Test", 1, servers[0], 3, 0, 12),
                                     ("data.general,test", 2, servers[1], 3, VT_R8, 12)]
    # Types: 21 refused, and "abc" as a double is the type-mismatch code.
    hr, errors = group.IOPCItemMgt.SetDatatypes(handles(servers[0], 999),
                                                dbus.Array([21, 5], signature="q"))
    assert (hr, list(errors)) == (S_FALSE, [OPC_E_BADTYPE, OPC_E_INVALIDHANDLE])
    name = group.add(("DATA.General,Name", 9, VT_R8))[1][0]
    sink = group.sink()
    sink.take()  # the first cycle
    hr, states, errors = group.IOPCSyncIO.Read(OPC_DS_DEVICE, handles(name, 424242))
    assert (hr, list(errors)) == (S_FALSE, [S_OK, OPC_E_INVALIDHANDLE])
    assert value(states[0][3]) == (VT_I4, DISP_E_TYPEMISMATCH)
    assert int(states[1][0]) == 0 and int(states[1][2]) == 0


def test_a_subscription_reports_changes_made_through_the_automation_channel(server):
    client = Client()
    group = client.add_group("watch", rate=200)
    item = group.add(("DATA.General,Test", 11))[1][0]
    quiet = client.add_group("quiet", active=False)
    quiet.add(("DATA.General,Test", 12))
    sink, quiet_sink = group.sink(), quiet.sink()
    first = sink.take()
    assert first[0][:3] == ("change", 0, 77)
    assert first[0][4][0][:3] == (11, (VT_BSTR, "7"), 0xC0)

    com = dbus.Interface(client.bus.get_object(
        SERVICE, dbus.Interface(client.bus.get_object(SERVICE, "/NBSetupCom"),
                                PREFIX + "ClassFactory").CreateInstance()),
        PREFIX + "INBSetupCom")
    com.SetSingleItem("General,Test", "42")
    changed = sink.take()
    assert changed[0][4][0][1] == (VT_BSTR, "42")
    # Nothing more while nothing changes; the inactive group never reports.
    assert sink.take(seconds=0.6) == []
    assert quiet_sink.calls == []
    # A synchronous write reaches the store and the next cycle.
    hr, errors = group.IOPCSyncIO.Write(handles(item), dbus.Array([text("43")], signature="(qv)"))
    assert (hr, list(errors)) == (S_OK, [S_OK])
    assert com.GetSingleItem("General,Test") == "43"
    assert sink.take()[0][4][0][1] == (VT_BSTR, "43")


def test_queued_reads_writes_refreshes_and_cancel(server):
    client = Client()
    group = client.add_group("io", rate=5000)
    test, name = group.add(("DATA.General,Test", 1), ("DATA.General,Name", 2))[1]
    io = group.IOPCAsyncIO2
    # Without a sink there are no queued requests.
    assert io.Read(handles(test), 5)[0] == CONNECT_E_NOCONNECTION
    assert io.Refresh2(OPC_DS_CACHE, 5) == (CONNECT_E_NOCONNECTION, 0)
    sink = group.sink()
    sink.take()  # the first cycle
    hr, cancel, errors = io.Read(handles(name, 999), 5)
    assert (hr, list(errors)) == (S_OK, [S_OK, OPC_E_INVALIDHANDLE])
    hr, _, errors = io.Write(handles(test), dbus.Array([text("55")], signature="(qv)"), 6)
    assert hr == S_OK
    hr, dropped, _ = io.Read(handles(test), 8)
    assert io.Cancel2(dropped) == S_OK
    assert io.Cancel2(dropped + 1000) == E_FAIL
    hr, refresh = io.Refresh2(OPC_DS_DEVICE, 7)
    assert hr == S_OK and len({cancel, dropped, refresh}) == 3
    # Handles of no item: S_FALSE, nothing queued.
    assert io.Read(handles(999), 9)[0] == S_FALSE
    calls = sink.take(3)
    assert [c[:2] for c in calls] == [("read", 5), ("write", 6), ("change", 7)]
    assert calls[0][4] == [(2, (VT_BSTR, "abc"), 0xC0, calls[0][4][0][3], S_OK)]
    assert calls[1][4] == [(1, S_OK)]
    assert [s[1] for s in calls[2][4]] == [(VT_BSTR, "55"), (VT_BSTR, "abc")]
    assert sink.take(seconds=0.6) == []  # the cancelled read and the S_FALSE one
    # An inactive group cannot refresh.
    state = group.IOPCGroupStateMgt
    hr, revised = state.SetState(dbus.Array([], signature="u"), dbus.Array([False], signature="b"),
                                 dbus.Array([], signature="i"), dbus.Array([], signature="d"),
                                 dbus.Array([], signature="u"), dbus.Array([], signature="u"))
    assert (hr, revised) == (S_OK, 5000)
    assert io.Refresh2(OPC_DS_CACHE, 1)[0] == E_FAIL
    assert group.IOPCDataCallbackConnectionPoint.Unadvise(sink.cookie) == S_OK
    assert io.GetEnable() == (CONNECT_E_NOCONNECTION, True)


def test_state_names_rates_clones_and_public_groups(server):
    client = Client()
    server_object = dbus.Interface(client.server, PREFIX + "IOPCServer")
    rates = []
    for rate in (100, 199, 0):
        hr, _, revised, _ = server_object.AddGroup(
            f"rate{rate}", True, dbus.UInt32(rate), 0, dbus.Array([], signature="i"),
            dbus.Array([], signature="d"), 0, "")
        rates.append((int(hr), int(revised)))
    assert rates == [(OPC_S_UNSUPPORTEDRATE, 1000), (S_OK, 199), (OPC_S_UNSUPPORTEDRATE, 1000)]
    assert server_object.AddGroup("rate0", True, 1000, 0, dbus.Array([], signature="i"),
                                  dbus.Array([], signature="d"), 0, "")[0] == OPC_E_DUPLICATENAME
    assert server_object.AddGroup("x", True, 1000, 0, dbus.Array([], signature="i"),
                                  dbus.Array([], signature="d"), 0, "IBogus")[0] == E_NOINTERFACE
    first, second = client.add_group(""), client.add_group("")
    state = first.IOPCGroupStateMgt
    name = str(state.GetState()[3])
    assert name and name != str(second.IOPCGroupStateMgt.GetState()[3])
    hr, revised = state.SetState(dbus.Array([50], signature="u"), dbus.Array([], signature="b"),
                                 dbus.Array([], signature="i"), dbus.Array([], signature="d"),
                                 dbus.Array([], signature="u"), dbus.Array([], signature="u"))
    assert (hr, revised) == (OPC_S_UNSUPPORTEDRATE, 1000)
    assert state.SetName(name) == OPC_E_DUPLICATENAME
    assert state.SetName("") == E_INVALIDARG

    # A clone: its own handle, the same item handles, inactive.
    items = first.add(("DATA.General,Test", 1))[1]
    assert state.CloneGroup("", "IOPCItemMgt") == (E_NOINTERFACE, "/")
    hr, path = state.CloneGroup("", "IOPCGroupStateMgt")
    assert hr == S_OK
    clone = Group(client, path, 0)
    clone_state = clone.IOPCGroupStateMgt.GetState()
    assert (str(clone_state[3]), bool(clone_state[2])) == ("", False)
    assert int(clone_state[8]) != first.handle
    hr, enum = clone.IOPCItemMgt.CreateEnumerator("")
    assert [int(a[4]) for a in client.on(enum, "IEnumOPCItemAttributes").Next(5)[1]] == items

    # Public: moved, found by the public search, counted.
    assert second.IOPCPublicGroupStateMgt.GetState() == (S_OK, False)
    assert second.IOPCPublicGroupStateMgt.MoveToPublic() == S_OK
    assert second.IOPCPublicGroupStateMgt.GetState() == (S_OK, True)
    public_name = str(second.IOPCGroupStateMgt.GetState()[3])
    public = dbus.Interface(client.server, PREFIX + "IOPCServerPublicGroups")
    assert public.GetPublicGroupByName(public_name, "")[0] == S_OK
    assert public.GetPublicGroupByName("nope", "")[0] == OPC_E_NOTFOUND
    assert server_object.GetGroupByName(public_name, "")[0] == E_INVALIDARG
    assert server_object.GetStatus()[1][4] == 6  # 3 rates, 2 unnamed, the clone; public too
    hr, names = server_object.CreateGroupEnumerator(5, "IEnumString")
    assert client.on(names, "IEnumString").Next(10)[1] == [public_name]
    assert server_object.CreateGroupEnumerator(9, "IEnumString")[0] == E_INVALIDARG
    assert server_object.CreateGroupEnumerator(6, "IEnumOPCItemAttributes")[0] == E_NOINTERFACE


def test_remove_while_in_use_and_references(server):
    client = Client()
    server_object = dbus.Interface(client.server, PREFIX + "IOPCServer")
    group = client.add_group("held")
    for _ in range(2):
        hr, path = server_object.GetGroupByName("held", "IOPCSyncIO")
        assert (hr, path) == (S_OK, group.path)
    assert server_object.RemoveGroup(group.handle, False) == OPC_S_INUSE
    assert server_object.GetStatus()[1][4] == 1
    unknown = group.IUnknown
    unknown.Release()
    unknown.Release()
    assert server_object.RemoveGroup(group.handle, False) == S_OK
    assert server_object.GetStatus()[1][4] == 0
    # Removed, but still the client's until its last reference goes.
    assert group.IOPCGroupStateMgt.GetState()[0] == S_OK
    unknown.Release()
    with pytest.raises(dbus.DBusException) as gone:
        group.IOPCGroupStateMgt.GetState()
    assert gone.value.get_dbus_name() == "org.freedesktop.DBus.Error.UnknownObject"
    assert server_object.RemoveGroup(0, False) == E_INVALIDARG

    # An enumerator of groups holds a reference on each while it lives, and
    # each group it hands out is one more.
    other = client.add_group("listed")
    hr, enum = server_object.CreateGroupEnumerator(4, "IEnumUnknown")
    assert hr == S_OK
    hr, paths, fetched = client.on(enum, "IEnumUnknown").Next(5)
    assert (hr, list(paths), fetched) == (1781, [other.path], 1)
    assert server_object.RemoveGroup(other.handle, False) == OPC_S_INUSE
    client.on(enum, "IUnknown").Release()
    other.IUnknown.Release()  # the one Next handed out
    assert server_object.RemoveGroup(other.handle, False) == S_OK
    # No groups: no enumerator, still S_OK.
    assert server_object.CreateGroupEnumerator(2, "IEnumUnknown") == (S_OK, "/")


SUBSCRIBER = """
import dbus, sys, time
bus = dbus.SessionBus()
path = bus.get_object("com.orvane.NBSetup", "/OPC/DA3").CreateInstance(
    dbus_interface="com.orvane.NBSetup.ClassFactory")
server = dbus.Interface(bus.get_object("com.orvane.NBSetup", path), "com.orvane.NBSetup.IOPCServer")
for n in range(3):
    hr, handle, revised, group = server.AddGroup(
        "g%d" % n, True, dbus.UInt32(200), 0, dbus.Array([], signature="i"),
        dbus.Array([], signature="d"), 0, "")
    g = bus.get_object("com.orvane.NBSetup", group)
    g.AddItems(dbus.Array([("", "DATA.General,Test", True, dbus.UInt32(1), dbus.ByteArray(b""),
                            dbus.UInt16(0))], signature="(ssbuayq)"),
               dbus_interface="com.orvane.NBSetup.IOPCItemMgt")
    # A sink that is never served: callbacks to it fail.
    g.Advise(dbus.ObjectPath("/Nowhere"),
             dbus_interface="com.orvane.NBSetup.IOPCDataCallbackConnectionPoint")
print("subscribed", flush=True)
time.sleep(60)
"""


def test_clients_killed_mid_subscription_leave_nothing_behind(server):
    watcher = Client()
    group = watcher.add_group("watcher")
    group.add(("DATA.General,Test", 1))
    sink = group.sink()
    sink.take()
    env = dict(os.environ)
    for _ in range(3):
        child = subprocess.Popen([sys.executable, "-c", SUBSCRIBER], stdout=subprocess.PIPE,
                                 env=env)
        assert child.stdout.readline().strip() == b"subscribed"
        assert watcher.group_path_count() == 4
        time.sleep(0.5)  # a few update passes with the child's groups
        child.send_signal(signal.SIGKILL)
        child.wait()
        end = time.monotonic() + 5
        while watcher.group_path_count() != 1 and time.monotonic() < end:
            time.sleep(0.05)
        assert watcher.group_path_count() == 1
    # The server went on: the watcher's subscription still reports.
    com = dbus.Interface(watcher.bus.get_object(
        SERVICE, dbus.Interface(watcher.bus.get_object(SERVICE, "/NBSetupCom"),
                                PREFIX + "ClassFactory").CreateInstance()),
        PREFIX + "INBSetupCom")
    com.SetSingleItem("General,Test", "after")
    assert sink.take()[0][4][0][1] == (VT_BSTR, "after")
    assert server.poll() is None


def test_group_objects_are_their_clients_only(server):
    group = Client().add_group("mine")
    stranger = dbus.SessionBus()
    with pytest.raises(dbus.DBusException) as refused:
        stranger.get_object(SERVICE, group.path).GetState(
            dbus_interface=PREFIX + "IOPCGroupStateMgt")
    assert refused.value.get_dbus_name() == "org.freedesktop.DBus.Error.AccessDenied"


# Every method the introspection lists answers, with the out arguments it lists
# and an HRESULT first, on a group and on the two enumerators groups give.
@pytest.mark.parametrize("kind", ["group", "groups", "attributes"])
def test_every_listed_group_method_answers_as_listed(server, kind):
    client = Client()
    group = client.add_group("all")
    group.add(("DATA.General,Test", 1))
    if kind == "group":
        path = group.path
    elif kind == "groups":
        path = dbus.Interface(client.server, PREFIX + "IOPCServer").CreateGroupEnumerator(
            6, "IEnumUnknown")[1]
    else:
        path = group.IOPCItemMgt.CreateEnumerator("")[1]
    check_every_listed_method(client.bus, path)
