"""The DDE channel of the real program: conversations called with dbus-python, advise
links in client processes of their own (tests/e2e/dde_client.py)."""
import signal
import subprocess
import time
from pathlib import Path

import dbus
import pytest

from client_process import ClientProcess
from test_headless import headless_server, read_lines_until, stop

SERVICE = "com.orvane.NBSetup"
DDE = "com.orvane.NBSetup.DDE"
CONVERSATION = "com.orvane.NBSetup.DDEConversation"
CLIENT = Path(__file__).with_name("dde_client.py")

SETUP = "[General]\r\nVersion=3\r\nGMT=0\r\n"


class DdeClient(ClientProcess):
    """A client process with advise links; its advises are read from its output."""

    def __init__(self, *args):
        super().__init__(CLIENT, *args, stdin=subprocess.PIPE)

    def lines(self, count, timeout=5.0):
        """The next count lines (fewer when the time runs out)."""
        got, deadline = [], time.monotonic() + timeout
        while len(got) < count:
            line = self.next_line(max(0.0, deadline - time.monotonic()))
            if line is None:
                break
            got.append(line)
        return got

    def poke(self, item, value):
        self.proc.stdin.write(f"poke {item} {value}\n".encode())
        self.proc.stdin.flush()

    def stop(self, item):
        self.proc.stdin.write(f"stop {item}\n".encode())
        self.proc.stdin.flush()

    def close(self):
        self.proc.kill()
        self.proc.wait()


@pytest.fixture
def server(nbsetup_bin, tmp_path):
    with headless_server(nbsetup_bin, tmp_path, SETUP.encode()) as proc:
        yield proc


def connect(topic="DATA", service="NBSetup"):
    bus = dbus.SessionBus()
    path = bus.get_object(SERVICE, "/DDE").Connect(service, topic, dbus_interface=DDE)
    return dbus.Interface(bus.get_object(SERVICE, path), CONVERSATION)


def text(data):
    return bytes(data).decode("latin-1")


@pytest.mark.parametrize("topic, allowed", [("data", True), ("System", True), ("Other", False)])
def test_connect_allows_data_and_system_only(server, topic, allowed):
    if allowed:
        connect(topic).Disconnect()
        return
    with pytest.raises(dbus.DBusException) as refused:
        connect(topic)
    assert refused.value.get_dbus_name() == "com.orvane.NBSetup.DDE.Error.Refused"
    assert "DDE Connect request refused with NBSetup|Other" in str(refused.value)


def test_requests_answer_text_and_nothing_in_another_format(server):
    conversation = connect()
    assert text(conversation.Request("General,Version", "CF_TEXT")) == "3"
    assert text(conversation.Request("General,Version", "CF_OEMTEXT")) == ""
    assert text(connect("SYSTEM").Request("Topics", "CF_TEXT")) == "DATA\tSYSTEM"


def test_every_execute_is_not_processed(server):
    conversation = connect()
    for command in [b"[ADD(General,X,1)]", b"UPDATE", b"\0ADD\0"]:
        with pytest.raises(dbus.DBusException) as answer:
            conversation.Execute(dbus.ByteArray(command))
        assert answer.value.get_dbus_name() == "com.orvane.NBSetup.DDE.Error.NotProcessed"


# A poke reaches every client advising the item, the poker included, and the setup
# file after a save; a client killed mid-conversation costs the others nothing.
def test_a_poke_reaches_every_advising_client_and_the_file(server, tmp_path):
    poker = DdeClient("General,GMT")
    other = DdeClient("General,GMT", "New,Item")
    gone = DdeClient("General,GMT")
    try:
        gone.close()
        poker.poke("General,GMT", "5")
        assert sorted(poker.lines(2)) == ["advise DATA General,GMT 5", "poked"]
        assert other.lines(1) == ["advise DATA General,GMT 5"]
        # An advise on a missing item made it; its first write is sent.
        conversation = connect()
        conversation.Poke("New,Item", "CF_TEXT", dbus.ByteArray(b"first"))
        assert other.lines(1) == ["advise DATA New,Item first"]
    finally:
        poker.close()
        other.close()
    code, _ = stop(server, signal.SIGTERM)
    assert code == 0
    saved = (tmp_path / "NIMBARA.INI").read_bytes().decode()
    assert "GMT=5" in saved and "[New]" in saved


# Loading another file (the automation request LoadSetup) sends "0" as the load
# starts and "2" when it is done; the advise links go on with the new file.
def test_a_load_sends_the_reset_codes_zero_then_two(server, tmp_path):
    (tmp_path / "OTHER.INI").write_bytes(b"[General]\r\nVersion=3\r\nGMT=7\r\n")
    watcher = DdeClient("GENERAL,RESETSETUP", "General,GMT")
    try:
        bus = dbus.SessionBus()
        factory = bus.get_object(SERVICE, "/NBSetupCom")
        com = dbus.Interface(
            bus.get_object(SERVICE, factory.CreateInstance(
                dbus_interface="com.orvane.NBSetup.ClassFactory")),
            "com.orvane.NBSetup.INBSetupCom")
        com.LoadSetup(str(tmp_path / "OTHER.INI"), False)
        assert watcher.lines(2) == ["advise DATA GENERAL,RESETSETUP 0",
                                    "advise DATA GENERAL,RESETSETUP 2"]
        connect().Poke("General,GMT", "CF_TEXT", dbus.ByteArray(b"8"))
        assert watcher.lines(1) == ["advise DATA General,GMT 8"]
    finally:
        watcher.close()


# Two links on one item: stopping one leaves the other's data flowing, and the
# stopped client hears nothing more.
def test_stopping_one_of_two_advises_keeps_the_other(server):
    first, second = DdeClient("General,GMT"), DdeClient("General,GMT")
    try:
        first.stop("General,GMT")
        assert first.lines(1) == ["stopped"]
        connect().Poke("General,GMT", "CF_TEXT", dbus.ByteArray(b"7"))
        assert second.lines(1) == ["advise DATA General,GMT 7"]
        assert first.lines(1, timeout=1.0) == []
    finally:
        first.close()
        second.close()


def test_shutdown_sends_the_reset_code_nine(server):
    watcher = DdeClient("GENERAL,RESETSETUP")
    try:
        stop(server, signal.SIGTERM)
        assert watcher.lines(1) == ["advise DATA GENERAL,RESETSETUP 9"]
    finally:
        watcher.close()


def test_a_sink_that_never_answers_holds_nobody_up(server):
    hung = DdeClient("General,GMT", "--hang", "30")
    quick = DdeClient("General,GMT")
    try:
        conversation = connect()
        started = time.monotonic()
        for value in ["1", "2", "3"]:
            conversation.Poke("General,GMT", "CF_TEXT", dbus.ByteArray(value.encode()))
        assert quick.lines(3, timeout=3.0) == [f"advise DATA General,GMT {v}" for v in "123"]
        assert time.monotonic() - started < 3.0
        assert text(conversation.Request("General,GMT", "CF_TEXT")) == "3"
        # Once its call times out the hung client is reported, once for all the
        # advises it missed meanwhile.
        lines = read_lines_until(server, "Error 180: DDE Error - ", timeout=15)
        assert lines[-1].startswith(
            "Error 180: DDE Error - client not responding to the advise of DATA|General,GMT")
    finally:
        hung.close()
        quick.close()
