"""Large values and large messages from clients: every channel refuses a value over
the documented size before it is stored, and no message, whatever its size,
leaves NB Setup's bus connection unread."""
import json
import os

import dbus
import pytest

from test_headless import headless_server

SERVICE = "com.orvane.NBSetup"
PREFIX = "com.orvane.NBSetup."
E_INVALIDARG = -2147024809
S_OK = 0
VT_BSTR = 8
MIB = 1 << 20

SETUP = b"[General]\r\nVersion=3\r\nKept=before\r\n"


def automation(bus):
    path = bus.get_object(SERVICE, "/NBSetupCom").CreateInstance(
        dbus_interface=PREFIX + "ClassFactory")
    return dbus.Interface(bus.get_object(SERVICE, path), PREFIX + "INBSetupCom")


def com_set(bus, text):
    automation(bus).SetSingleItem("General,Kept", text, timeout=120)


def dde_poke(bus, text):
    path = bus.get_object(SERVICE, "/DDE").Connect("NBSetup", "DATA",
                                                   dbus_interface=PREFIX + "DDE")
    conversation = dbus.Interface(bus.get_object(SERVICE, path), PREFIX + "DDEConversation")
    conversation.Poke("General,Kept", "CF_TEXT", dbus.ByteArray(text.encode()), timeout=120)


def opc_write(bus, text):
    path = bus.get_object(SERVICE, "/OPC/DA3").CreateInstance(
        dbus_interface=PREFIX + "ClassFactory")
    io = dbus.Interface(bus.get_object(SERVICE, path), PREFIX + "IOPCItemIO")
    vqt = ((dbus.UInt16(VT_BSTR), dbus.String(text, variant_level=1)), False, dbus.UInt16(0),
           False, dbus.UInt64(0))
    hr, _ = io.WriteVQT(["DATA.General,Kept"], [vqt], timeout=120)
    if hr != S_OK:
        raise dbus.exceptions.DBusException(f"HRESULT {hr}", name=f"hr.{hr}")


# How each channel says that an argument was invalid.
CHANNELS = [
    (com_set, "com.orvane.NBSetup.Error.HRESULT_0x80070057"),
    (dde_poke, "org.freedesktop.DBus.Error.InvalidArgs"),
    (opc_write, f"hr.{E_INVALIDARG}"),
]


@pytest.fixture
def server(nbsetup_bin, tmp_path):
    with headless_server(nbsetup_bin, tmp_path, SETUP) as proc:
        yield proc


def kept(bus):
    return automation(bus).GetSingleItem("General,Kept")


@pytest.mark.parametrize("write,refusal", CHANNELS, ids=["automation", "dde", "opc"])
def test_a_value_over_the_limit_is_refused_on_every_channel(server, write, refusal):
    bus = dbus.SessionBus()
    with pytest.raises(dbus.exceptions.DBusException) as refused:
        write(bus, "x" * (MIB + 1))
    assert refused.value.get_dbus_name() == refusal
    if not refusal.startswith("hr."):
        assert "MaxValueKB" in refused.value.get_dbus_message()
    assert kept(bus) == "before"
    write(bus, "y" * MIB)  # the limit itself is taken
    assert kept(bus) == "y" * MIB


@pytest.mark.parametrize("write", [com_set, dde_poke], ids=["automation", "dde"])
def test_a_message_of_63_mib_leaves_the_server_answering(server, write):
    bus = dbus.SessionBus()
    with pytest.raises(dbus.exceptions.DBusException):
        write(bus, "x" * (63 * MIB + MIB // 2))
    # The connection is still read: another client is answered at once.
    other = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    assert automation(other).IsAlive(timeout=10)
    assert kept(bus) == "before"


def test_the_limit_is_a_registry_setting(nbsetup_bin, tmp_path):
    (tmp_path / "registry.conf").write_text(
        "[Software]\nOrvane%20Corporation\\Nimbara\\Settings\\MaxValueKB=4\n")
    with headless_server(nbsetup_bin, tmp_path, SETUP):
        bus = dbus.SessionBus()
        with pytest.raises(dbus.exceptions.DBusException, match="at most 4096 bytes"):
            com_set(bus, "x" * 4097)
        com_set(bus, "x" * 4096)
        assert kept(bus) == "x" * 4096


@pytest.mark.parametrize("mib,said", [(20, "at most 1048576 bytes"),
                                      (63, "more than a D-Bus message may")])
def test_nbsetupctl_says_why_a_large_value_is_refused(server, ctl, mib, said):
    done = ctl("record", "set", "general", stdin=json.dumps({"DataPath": "x" * (mib * MIB)}))
    assert done.returncode == 1
    assert said in done.stderr
    assert ctl("get", "General,Version").stdout.strip() == "3"
