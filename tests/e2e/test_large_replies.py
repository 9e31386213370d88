"""Replies that grow with the store: one reply holds at most 10,000 elements and
16 MiB, going on from a continuation point (Browse) or in the next call
(enumerators); an answer larger than a bus message is refused rather than sent, so
that the bus never drops NB Setup's connection."""
import os
import signal
import subprocess
import tempfile
from pathlib import Path

import dbus
import pytest

from test_headless import headless_server

SERVICE = "com.orvane.NBSetup"
PREFIX = "com.orvane.NBSetup."
S_OK, E_OUTOFMEMORY, ENUM_ENDED = 0, -2147024882, 1781
OPC_FLAT = 3
MOST = 10000
COUNT = 25000


def opc(bus):
    return bus.get_object(SERVICE, bus.get_object(SERVICE, "/OPC/DA3").CreateInstance(
        dbus_interface=PREFIX + "ClassFactory"))


@pytest.fixture
def large_store(nbsetup_bin, tmp_path):
    items = "".join(f"I{i:06d}=v\r\n" for i in range(COUNT))
    setup = f"[General]\r\nVersion=2\r\n[T]\r\n{items}".encode()
    with headless_server(nbsetup_bin, tmp_path, setup) as proc:
        yield proc


def test_a_browse_of_the_whole_store_comes_in_replies(large_store):
    browse = dbus.Interface(opc(dbus.SessionBus()), PREFIX + "IOPCBrowse")
    for asked in (0, 2 * COUNT):  # all, or more than one reply holds
        point, names, replies = "", [], 0
        while True:
            hr, point, more, elements = browse.Browse("DATA", point, dbus.UInt32(asked), 0, "",
                                                      "", False, False,
                                                      dbus.Array([], signature="u"))
            assert hr == S_OK and len(elements) <= MOST
            assert bool(more) == (point != "")
            names += [str(e[0]) for e in elements]
            replies += 1
            if not more:
                break
        assert replies == 3
        assert len(set(names)) == len(names) and names == sorted(names, key=str.upper)
        assert {f"T,I{i:06d}" for i in range(COUNT)} <= set(names)


def test_next_hands_out_one_reply_at_a_time(large_store):
    bus = dbus.SessionBus()
    browsing = dbus.Interface(opc(bus), PREFIX + "IOPCBrowseServerAddressSpace")
    hr, path = browsing.BrowseOPCItemIDs(dbus.UInt32(OPC_FLAT), "", dbus.UInt16(0),
                                         dbus.UInt32(0))
    names = dbus.Interface(bus.get_object(SERVICE, path), PREFIX + "IEnumString")
    got = []
    while True:
        hr, batch, fetched = names.Next(2 ** 31 - 1)
        assert fetched == len(batch) <= MOST
        got += batch
        if hr != S_OK:
            break
    assert hr == ENUM_ENDED and len(got) > COUNT


# A bus with dbus-daemon's own limits, a system bus's: a message of more than
# 32 MiB makes the bus drop the connection that sent it.
STRICT_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


@pytest.fixture
def strict_bus():
    root = Path(tempfile.mkdtemp(prefix="nbsetup-strict-bus-"))
    (root / "bus.conf").write_text(STRICT_BUS.format(dir=root))
    daemon = subprocess.Popen(["dbus-daemon", f"--config-file={root / 'bus.conf'}", "--nofork",
                               "--print-address=1"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    yield daemon.stdout.readline().strip()
    daemon.send_signal(signal.SIGTERM)
    daemon.wait(timeout=10)


def com_get(bus):
    path = bus.get_object(SERVICE, "/NBSetupCom").CreateInstance(
        dbus_interface=PREFIX + "ClassFactory")
    return dbus.Interface(bus.get_object(SERVICE, path), PREFIX + "INBSetupCom").GetSingleItem(
        "General,Huge")


def dde_request(bus):
    path = bus.get_object(SERVICE, "/DDE").Connect("NBSetup", "DATA",
                                                   dbus_interface=PREFIX + "DDE")
    return dbus.Interface(bus.get_object(SERVICE, path), PREFIX + "DDEConversation").Request(
        "General,Huge", "CF_TEXT")


def opc_read(bus):
    hr, *_ = dbus.Interface(opc(bus), PREFIX + "IOPCItemIO").Read(["DATA.General,Huge"], [0])
    return hr


# How each channel refuses an answer too large to send.
CHANNELS = [(com_get, "com.orvane.NBSetup.Error.HRESULT_0x8007000E"),
            (dde_request, "org.freedesktop.DBus.Error.LimitsExceeded"),
            (opc_read, E_OUTOFMEMORY)]


@pytest.mark.parametrize("ask,refusal", CHANNELS, ids=["automation", "dde", "opc"])
def test_an_answer_larger_than_a_bus_message_is_refused(nbsetup_bin, tmp_path, strict_bus, ask,
                                                        refusal):
    # A value in the setup file larger than the bus carries (no client could send it).
    setup = b"[General]\r\nVersion=2\r\nHuge=" + b"x" * (33 << 20) + b"\r\n"
    with headless_server(nbsetup_bin, tmp_path, setup, DBUS_SESSION_BUS_ADDRESS=strict_bus):
        bus = dbus.bus.BusConnection(strict_bus)
        if isinstance(refusal, str):
            with pytest.raises(dbus.exceptions.DBusException) as refused:
                ask(bus)
            assert refused.value.get_dbus_name() == refusal
            assert "more than a D-Bus message" in refused.value.get_dbus_message()
        else:
            assert ask(bus) == refusal
        # NB Setup is still on the bus, and answers.
        assert bus.name_has_owner(SERVICE)
        assert bus.get_object(SERVICE, "/NBSetupCom").CreateInstance(
            dbus_interface=PREFIX + "ClassFactory")
