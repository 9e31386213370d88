"""Events of the automation channel: the real program on the private bus, sinks in
dbus-python client processes (tests/e2e/event_client.py)."""
import os
import re
import selectors
import signal
import time
from pathlib import Path

import dbus
import pytest

from client_process import ClientProcess
from test_headless import headless_server, read_lines_until, start, stop

SERVICE = "com.orvane.NBSetup"
IFACE = "com.orvane.NBSetup.INBSetupCom"
SERVER_APP_ID = "{2849C8ED-3A55-4F9D-AFDE-BBFD64221914}"
CLIENT = Path(__file__).with_name("event_client.py")


class EventClient(ClientProcess):
    """A client process with sinks; its received events are read from its output."""

    def __init__(self, *args):
        super().__init__(CLIENT, *args)
        self.events = []

    def wait_for(self, count, timeout=5.0):
        """Collects events until there are count of them (or the time runs out)."""
        deadline = time.monotonic() + timeout
        while len(self.events) < count and time.monotonic() < deadline:
            line = self.next_line(max(0.0, deadline - time.monotonic()))
            if line:
                sink, event, args = (line.split(" ", 2) + [""])[:3]
                self.events.append((sink, event, args.split("|") if args else []))
        return self.events

    def settle(self, seconds=0.5):
        """Collects whatever arrives in the next moment."""
        return self.wait_for(10 ** 6, seconds)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(5)


@pytest.fixture
def server(nbsetup_bin, tmp_path):
    (tmp_path / "NIMBARA.INI").write_text("[General]\nVersion=3\nStations=ST1\n")
    (tmp_path / "OTHER.INI").write_text("[General]\nVersion=3\nStations=ST2\n")
    proc = start(nbsetup_bin, tmp_path, "--headless", "NIMBARA.INI",
                 NBSETUP_CLIENT_GRACE_MS="3000")
    read_lines_until(proc, "Total lines read - ")
    yield proc
    stop(proc, signal.SIGTERM)


@pytest.fixture
def clients():
    made = []

    def make(*args):
        made.append(EventClient(*args))
        return made[-1]
    yield make
    for client in made:
        client.close()


def caller():
    """A plain client without sinks, making requests."""
    bus = dbus.SessionBus()
    factory = bus.get_object(SERVICE, "/NBSetupCom")
    path = factory.CreateInstance(dbus_interface="com.orvane.NBSetup.ClassFactory")
    return dbus.Interface(bus.get_object(SERVICE, path), IFACE)


def test_every_client_and_every_sink_receives(server, clients):
    a, b, twice = clients(), clients(), clients("--sinks", "2")
    com = caller()
    com.ResetAllParams("APP-A")
    com.ResetParams("APP-B")
    com.ResetDBPollGroups("APP-C")
    assert [e[1:] for e in a.wait_for(3)] == [("OnResetAllParams", ["APP-A"]),
                                             ("OnResetAllParams", ["APP-B"]),
                                             ("OnResetAllParams", ["APP-C"])]
    assert len(b.wait_for(3)) == 3
    received = twice.wait_for(6)
    assert sorted(e[0] for e in received) == ["sink0"] * 3 + ["sink1"] * 3
    assert len(a.settle()) == 3


def test_app_ids_follow_the_last_app_id_rule(server, clients):
    sink = clients()
    com = caller()
    com.ResetDecoderParms("DECODER")
    com.ResetMuxParms("X")
    com.ResetMuxParms("Y")
    com.ResetSensorDecodeParms("Z", "GOESTIMED", "ST1", "WL")
    com.SetItemChange("ME", "General,Item", "42")
    assert [e[1:] for e in sink.wait_for(5)] == [
        ("OnDecoderParamsChange", ["DECODER"]),
        ("OnMuxParamsChange", ["DECODER"]),
        ("OnMuxParamsChange", ["DECODER"]),
        ("OnSensorDecodeParamsChange", ["DECODER", "GOESTIMED", "ST1", "WL"]),
        ("OnItemChange", ["ME", "General,Item", "42"]),
    ]


def test_a_linked_item_raises_item_change_once_per_change(server, clients):
    sink = clients()
    com = caller()
    com.SetItemLink("APP", "General,Watched")
    com.SetSingleItem("General,Watched", "1")
    com.SetSingleItem("General,Watched", "1")  # the same value: nothing
    com.SetSingleItem("General,Watched", "2")
    assert [e[1:] for e in sink.wait_for(2)] == [
        ("OnItemChange", [SERVER_APP_ID, "General,Watched", "1"]),
        ("OnItemChange", [SERVER_APP_ID, "General,Watched", "2"]),
    ]
    assert len(sink.settle()) == 2


def test_user_login_change_reaches_clients_and_the_server(server, clients):
    sink = clients()
    com = caller()
    com.UserLoginChange("CLIENT", "OPERATOR", "1000000000")
    assert [e[1:] for e in sink.wait_for(1)] == [
        ("OnUserLoginChange", ["CLIENT", "OPERATOR", "1000000000"])]
    assert [str(x) for x in com.CurrentUser()] == ["OPERATOR", "1000000000"]


def test_loading_another_file_says_shutdown_then_reinitialise(server, clients, tmp_path):
    sink = clients()
    com = caller()
    com.LoadSetup(str(tmp_path / "OTHER.INI"), False)
    events = [e[1:] for e in sink.wait_for(2)]
    assert events == [("OnAppShutdown", ["0"]), ("OnResetAllParams", ["0"])]
    assert com.GetSingleItem("GENERAL,RESETSETUP") == "2"
    assert com.GetSingleItem("General,Stations") == "ST2"


def test_a_killed_client_is_reported_and_others_still_receive(server, clients):
    alive, doomed = clients(), clients()
    doomed.proc.send_signal(signal.SIGKILL)
    doomed.proc.wait(5)
    caller().ResetAllParams("AFTER")
    assert [e[1:] for e in alive.wait_for(1)] == [("OnResetAllParams", ["AFTER"])]
    lines = read_lines_until(server, "Error 304: COM Client not responding to ReInitialize")
    assert lines[-1] == "Error 304: COM Client not responding to ReInitialize.."


def test_a_hung_client_delays_nobody(server, clients):
    clients("--hang", "20")
    quick = clients()
    com = caller()
    com.ResetAllParams("FIRST")
    worst = 0.0
    for _ in range(20):
        began = time.monotonic()
        assert com.GetSingleItem("General,Version") == "3"
        worst = max(worst, time.monotonic() - began)
    assert worst < 0.5, f"a call took {worst:.3f} s while a client hung"
    assert [e[1:] for e in quick.wait_for(1)] == [("OnResetAllParams", ["FIRST"])]
    # The hung client's call times out and is reported; nothing else waits for it.
    lines = read_lines_until(server, "Error 304", timeout=15)
    assert lines[-1].startswith("Error 304")


def test_heart_beat(nbsetup_bin, tmp_path, clients):
    (tmp_path / "NIMBARA.INI").write_text("[General]\nVersion=3\n")
    proc = start(nbsetup_bin, tmp_path, "--headless", "NIMBARA.INI",
                 NBSETUP_HEARTBEAT_MS="300")
    try:
        read_lines_until(proc, "Total lines read - ")
        sink = clients()
        caller().ResetDecoderParms("DECODER")
        # Wait for a heart beat after the decoder's event.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            names = [e[1] for e in sink.wait_for(len(sink.events) + 1, 1.0)]
            if "OnDecoderParamsChange" in names and \
                    "OnHeartBeat" in names[names.index("OnDecoderParamsChange"):]:
                break
        beats = [e for e in sink.events if e[1] == "OnHeartBeat"]
        assert beats, sink.events
        app_id, stamp = beats[-1][2]
        assert app_id == SERVER_APP_ID
        assert re.fullmatch(r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d", stamp), stamp
        # The heart beat made NBSetup's own identifier the last one again.
        caller().ResetMuxParms("X")
        mux = []
        while not mux and time.monotonic() < deadline + 5:
            mux = [e for e in sink.wait_for(len(sink.events) + 1, 1.0)
                   if e[1] == "OnMuxParamsChange"]
        assert mux and mux[-1][2] == [SERVER_APP_ID]
    finally:
        stop(proc, signal.SIGTERM)


def test_closing_tells_every_client(nbsetup_bin, tmp_path, clients):
    (tmp_path / "NIMBARA.INI").write_text("[General]\nVersion=3\n")
    proc = start(nbsetup_bin, tmp_path, "--headless", "NIMBARA.INI")
    read_lines_until(proc, "Total lines read - ")
    sink = clients()
    # The reset code "9" at shutdown is for DDE clients only: a client linked to
    # the reset item gets no item event for it.
    caller().SetItemLink("APP", "GENERAL,RESETSETUP")
    stop(proc, signal.SIGTERM)
    assert [e[1:] for e in sink.wait_for(1)] == [("OnAppShutdown", [SERVER_APP_ID])]
    assert [e[1:] for e in sink.settle(1.0)] == [("OnAppShutdown", [SERVER_APP_ID])]


def read_lines_for(proc, seconds):
    """The status messages NBSetup writes in the next seconds."""
    lines, buffer = [], b""
    selector = selectors.DefaultSelector()
    selector.register(proc.stderr, selectors.EVENT_READ)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if selector.select(timeout=max(0.0, deadline - time.monotonic())):
            chunk = os.read(proc.stderr.fileno(), 65536)
            if not chunk:
                break
            buffer += chunk
    for line in buffer.decode("latin-1").splitlines():
        lines.append(line.partition("    ")[2][:-1])
    return lines


def test_a_sink_that_misses_events_is_reported_once_per_interval(nbsetup_bin, tmp_path, clients):
    (tmp_path / "NIMBARA.INI").write_text("[General]\nVersion=3\n")
    proc = start(nbsetup_bin, tmp_path, "--headless", "NIMBARA.INI",
                 NBSETUP_CLIENT_GRACE_MS="6000", NBSETUP_SINK_REPORT_MS="1000")
    try:
        read_lines_until(proc, "Total lines read - ")
        # A slow sink that answers every event, 20 ms each: a burst of 50 is more
        # than may be on its way to it at once, so the rest wait for it.
        alive, doomed = clients("--hang", "0.02"), clients()
        doomed.proc.send_signal(signal.SIGKILL)
        doomed.proc.wait(5)
        com = caller()
        for i in range(50):
            com.ResetAllParams(f"E{i}")
        # The answering sink gets every event, in order.
        assert [e[2][0] for e in alive.wait_for(50, 15)] == [f"E{i}" for i in range(50)]
        # The gone one is reported when it first misses one, then with counts.
        reports = [line for line in read_lines_for(proc, 3.0) if line.startswith("Error 304")]
        assert reports[0] == "Error 304: COM Client not responding to ReInitialize.."
        counted = [re.fullmatch(r"Error 304: COM Client not responding to ReInitialize\.\. "
                                r"\((\d+) events to client :\S+ missed since it was last "
                                r"reported\)", line) for line in reports[1:]]
        assert all(counted), reports
        assert 1 + sum(int(m.group(1)) for m in counted) == 50
        assert len(reports) <= 4
    finally:
        stop(proc, signal.SIGTERM)


# Each member that raises an event, its arguments, and the error line of a sink that
# answers that event with an error.
FAILING_EVENTS = [
    ("ResetCOMParams", ["A"], "COM - Client not responding to Reset COM.."),
    ("ResetDecoderParms", ["A"],
     "Error 307: COM Client not responding to Refresh NB Decode Parms.."),
    ("ResetMuxParms", ["A"], "Error 308: COM Client not responding to Refresh NB Mux Parms.."),
    ("ResetRtuServerParms", ["A"],
     "Error 309: COM Client not responding to Refresh NB Rtu Parms.."),
    ("ResetDAPSParms", ["A"], "Error 310: COM Client not responding to Refresh NB Daps Parms.."),
    ("ResetSensorDecodeParms", ["A", "GOESTIMED", "ST1", "S1"],
     "Error 311: COM Client not responding to Refresh Sensor Decode Parms.."),
    ("SetItemChange", ["A", "X,Y", "1"],
     "Error 312: COM Client not responding to item change event for X,Y"),
    ("UserLoginChange", ["A", "NONE", ""],
     "Error 313: COM Client not responding to user login change.."),
    ("ResetDDSParams", ["A"], "Error 314: COM Client not responding to Refresh NB DDS Parms.."),
]


def test_a_sink_that_answers_with_an_error_is_reported(nbsetup_bin, tmp_path, clients):
    with headless_server(nbsetup_bin, tmp_path, b"[General]\nVersion=3\n",
                         NBSETUP_SINK_REPORT_MS="1500") as proc:
        # A sink that serves the reset event and answers every other with UnknownMethod.
        sink = clients("--only", "OnResetAllParams")
        com = caller()
        for member, arguments, _ in FAILING_EVENTS:
            getattr(com, member)(*arguments)
        # The served event still arrives.
        com.ResetAllParams("SERVED")
        assert [e[1:] for e in sink.wait_for(1)] == [("OnResetAllParams", ["SERVED"])]
        # Each kind of event it failed is reported at once (All Messages is off).
        errors = [line for line in read_lines_for(proc, 1.0) if "not responding" in line]
        assert sorted(errors) == sorted(line for _, _, line in FAILING_EVENTS)
        # More failures within the interval are counted, not written one by one: one
        # line per kind once the interval is over.
        for _ in range(5):
            com.ResetMuxParms("A")
            com.ResetDDSParams("A")
        errors = [line for line in read_lines_for(proc, 3.0) if "not responding" in line]
        counted = sorted(re.sub(r"client :\S+", "client C", line) for line in errors)
        assert counted == [
            "Error 308: COM Client not responding to Refresh NB Mux Parms.. "
            "(5 events to client C missed since it was last reported)",
            "Error 314: COM Client not responding to Refresh NB DDS Parms.. "
            "(5 events to client C missed since it was last reported)"], errors
