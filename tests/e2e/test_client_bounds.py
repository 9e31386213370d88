"""What one client may hold: automation objects and sinks, OPC server objects,
groups, items and enumerators, DDE conversations and advise links. Past its bound a
client is refused with a clear answer and a status line, another client is not,
and what it gives back makes room again."""
import os
import selectors
import time

import dbus
import pytest

from test_headless import headless_server

SERVICE = "com.orvane.NBSetup"
PREFIX = "com.orvane.NBSetup."
S_OK, E_OUTOFMEMORY = 0, -2147024882
OPC_FLAT = 3

BOUNDS = {"MaxClientObjects": 2, "MaxClientSinks": 2, "MaxClientOpcServers": 2,
          "MaxClientGroups": 2, "MaxClientItems": 3, "MaxClientEnumerators": 3,
          "MaxClientFlatEnumerators": 2, "MaxClientConversations": 2,
          "MaxClientAdviseLinks": 2}


@pytest.fixture
def server(nbsetup_bin, tmp_path):
    (tmp_path / "registry.conf").write_text("[Software]\n" + "".join(
        f"Orvane%20Corporation\\Nimbara\\Settings\\{name}={value}\n"
        for name, value in BOUNDS.items()))
    with headless_server(nbsetup_bin, tmp_path,
                         b"[General]\r\nVersion=3\r\nA=1\r\nB=2\r\nC=3\r\nD=4\r\n") as proc:
        yield proc


def said_in_log(server, text, seconds=5.0):
    """The first status line holding text, read from the server's standard error."""
    selector = selectors.DefaultSelector()
    selector.register(server.stderr, selectors.EVENT_READ)
    buffer, end = b"", time.monotonic() + seconds
    while time.monotonic() < end:
        if selector.select(timeout=0.2):
            buffer += os.read(server.stderr.fileno(), 65536)
        for line in buffer.decode("latin-1").splitlines():
            if text in line:
                return line
    return ""


def connection():
    return dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])


def make(bus, factory):
    return bus.get_object(SERVICE, factory).CreateInstance(dbus_interface=PREFIX + "ClassFactory")


def on(bus, path, interface):
    return dbus.Interface(bus.get_object(SERVICE, path), PREFIX + interface)


class Kind:
    """How one kind is made and given back on a client's connection, and how the
    channel says no: with the D-Bus error named error (and a text naming the registry
    value), or as an OPC method does, with E_OUTOFMEMORY as its HRESULT."""
    error = None

    def __init__(self, bus):
        self.bus = bus

    def refused(self, attempt):
        try:
            answer = attempt()
        except dbus.exceptions.DBusException as refusal:
            return (self.error is not None and refusal.get_dbus_name().endswith(self.error)
                    and self.setting in refusal.get_dbus_message())
        return self.error is None and isinstance(answer, tuple) and answer[0] == E_OUTOFMEMORY


class AutomationObjects(Kind):
    setting, error = "MaxClientObjects", "HRESULT_0x8007000E"
    factory, interface = "/NBSetupCom", "INBSetupCom"

    def make(self):
        return make(self.bus, self.factory)

    def release(self, path):
        on(self.bus, path, self.interface).Release()


class EventSinks(Kind):
    setting, error = "MaxClientSinks", "HRESULT_0x80040201"

    def __init__(self, bus):
        super().__init__(bus)
        self.object = on(bus, make(bus, "/NBSetupCom"), "INBSetupCom")

    def make(self):
        return self.object.Advise(dbus.ObjectPath("/Sink"))

    def release(self, cookie):
        self.object.Unadvise(cookie)


class OpcServers(AutomationObjects):
    setting = "MaxClientOpcServers"
    factory, interface = "/OPC/DA3", "IUnknown"


class Enumerators(Kind):
    setting, filter = "MaxClientEnumerators", 1  # branches

    def __init__(self, bus):
        super().__init__(bus)
        self.browse = on(bus, make(bus, "/OPC/DA3"), "IOPCBrowseServerAddressSpace")

    def make(self):
        hr, path = self.browse.BrowseOPCItemIDs(dbus.UInt32(self.filter), "", dbus.UInt16(0),
                                                dbus.UInt32(0))
        return path if hr == S_OK else (hr, path)

    def release(self, path):
        on(self.bus, path, "IUnknown").Release()


class FlatEnumerators(Enumerators):
    setting, filter = "MaxClientFlatEnumerators", OPC_FLAT


class Groups(Enumerators):
    setting = "MaxClientGroups"

    def __init__(self, bus):
        Kind.__init__(self, bus)
        self.opc = on(bus, make(bus, "/OPC/DA3"), "IOPCServer")

    def make(self):
        hr, _, _, path = self.opc.AddGroup("", True, dbus.UInt32(1000), dbus.UInt32(1),
                                           dbus.Array([], signature="i"),
                                           dbus.Array([], signature="d"), dbus.UInt32(0),
                                           "IOPCItemMgt")
        return path if hr == S_OK else (hr, path)


class Items(Kind):
    setting = "MaxClientItems"

    def __init__(self, bus):
        super().__init__(bus)
        self.group = on(bus, Groups(bus).make(), "IOPCItemMgt")
        self.names = iter("ABCDABCD")

    def make(self):
        item = ("", f"DATA.General,{next(self.names)}", True, dbus.UInt32(1),
                dbus.ByteArray(b""), dbus.UInt16(0))
        hr, results, _ = self.group.AddItems(dbus.Array([item], signature="(ssbuayq)"))
        return int(results[0][0]) if hr == S_OK else (hr, None)

    def release(self, handle):
        self.group.RemoveItems(dbus.Array([dbus.UInt32(handle)], signature="u"))


class Conversations(Kind):
    setting, error = "MaxClientConversations", PREFIX + "DDE.Error.TooMany"

    def make(self):
        return self.bus.get_object(SERVICE, "/DDE").Connect("NBSetup", "DATA",
                                                            dbus_interface=PREFIX + "DDE")

    def release(self, path):
        on(self.bus, path, "DDEConversation").Disconnect()


class AdviseLinks(Kind):
    setting, error = "MaxClientAdviseLinks", PREFIX + "DDE.Error.TooMany"

    def __init__(self, bus):
        super().__init__(bus)
        self.conversation = on(bus, Conversations(bus).make(), "DDEConversation")
        self.names = iter("ABCDABCD")

    def make(self):
        item = f"General,{next(self.names)}"
        self.conversation.AdviseStart(item, "CF_TEXT", dbus.ObjectPath("/Sink"))
        return item

    def release(self, item):
        self.conversation.AdviseStop(item)


KINDS = [AutomationObjects, EventSinks, OpcServers, Groups, Items, Enumerators,
         FlatEnumerators, Conversations, AdviseLinks]


@pytest.mark.parametrize("kind", KINDS, ids=[k.setting for k in KINDS])
def test_a_client_holds_up_to_its_bound(server, kind):
    setting = kind.setting
    greedy = kind(connection())
    held = [greedy.make() for _ in range(BOUNDS[setting])]
    assert greedy.refused(greedy.make)
    # The refusal is said in the status log, naming the client and the registry value.
    assert f"registry value {setting}" in said_in_log(server, "Client :")
    # Another client is not held to the first one's count.
    other = kind(connection())
    assert not other.refused(other.make)
    # What the client gives back makes room again.
    greedy.release(held.pop())
    assert not greedy.refused(greedy.make)
