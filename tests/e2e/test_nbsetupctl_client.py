"""nbsetupctl as a client of the running NB Setup: items, dumps, save and load,
status, usage and exit codes."""
import json
import os
import re
import signal
import shutil
import subprocess
import time

import dbus
import pytest

from test_com_events import SERVER_APP_ID, EventClient
from test_dde_channel import DdeClient
from test_headless import headless_server, stop

SETUP = ("[General]\r\nVersion=3\r\nName=Demo\r\n[COM1]\r\nBaud=9600\r\nType=DIRECT\r\n"
         "[RtuServer]\r\nComPort=COM1\r\n")


@pytest.fixture
def server(nbsetup_bin, tmp_path):
    with headless_server(nbsetup_bin, tmp_path, SETUP.encode()) as proc:
        yield proc


def test_without_a_server_the_exit_status_is_3(ctl):
    for args in (["status"], ["get", "General,Version"], ["save"]):
        result = ctl(*args)
        assert result.returncode == 3, args
        assert "NB Setup is not running" in result.stderr


def test_get_set_and_save(server, ctl, tmp_path):
    assert ctl("get", "general,version").stdout == "3\n"
    several = ctl("get", "General,Version", "COM1,Baud")
    assert (several.returncode, several.stdout) == (0, "General,Version=3\nCOM1,Baud=9600\n")
    missing = ctl("get", "General,Version", "General,Nope")
    assert missing.returncode == 1
    assert missing.stdout == "General,Version=3\n"
    assert missing.stderr == "nbsetupctl: no item General,Nope\n"

    assert ctl("set", "General,Name", "North basin").returncode == 0
    assert ctl("get", "General,Name").stdout == "North basin\n"
    # A value that looks like an option, after --.
    assert ctl("set", "--", "General,Flag", "--json").returncode == 0
    assert ctl("get", "General,Flag").stdout == "--json\n"
    assert ctl("set", "NoComma", "x").returncode == 2
    assert ctl("save").returncode == 0
    text = (tmp_path / "NIMBARA.INI").read_bytes().decode("latin-1")
    assert "Name=North basin" in text and "Flag=--json" in text


def test_dump_as_ini_and_json(server, ctl):
    ini = ctl("dump", "com1")
    assert (ini.returncode, ini.stdout) == (0, "[COM1]\nBaud=9600\nType=DIRECT\n")
    whole = ctl("dump").stdout
    # One section per topic, whatever the letter case of its items' names.
    sections = re.findall(r"^\[(.*)\]$", whole, re.M)
    assert len(sections) == len({s.upper() for s in sections})
    assert "[COM1]\nBaud=9600\nType=DIRECT\n" in whole
    parsed = json.loads(ctl("dump", "--json").stdout)
    assert parsed["COM1"] == {"Baud": "9600", "Type": "DIRECT"}
    general = next(v for k, v in parsed.items() if k.upper() == "GENERAL")
    assert general["Version"] == "3"
    assert json.loads(ctl("dump", "COM1", "--json").stdout) == {
        "COM1": {"Baud": "9600", "Type": "DIRECT"}}
    missing = ctl("dump", "Nowhere")
    assert missing.returncode == 1 and "no topic Nowhere" in missing.stderr


def test_load_and_status(server, ctl, tmp_path):
    (tmp_path / "other.ini").write_bytes(b"[General]\r\nVersion=4\r\n")
    status = json.loads(ctl("status", "--json").stdout)
    assert status["file"] == str(tmp_path / "NIMBARA.INI")
    assert status["pid"] == server.pid and status["items"] > 5
    # A client's objects show in the counts.
    bus = dbus.SessionBus()
    bus.get_object("com.orvane.NBSetup", "/OPC/DA3").CreateInstance(
        dbus_interface="com.orvane.NBSetup.ClassFactory")
    assert json.loads(ctl("status", "--json").stdout)["opc_objects"] == 1
    text = ctl("status").stdout
    assert f"file         {tmp_path / 'NIMBARA.INI'}\n" in text
    assert "clients      automation 0, DDE 0, OPC 1 (groups 0)\n" in text

    missing = ctl("load", "nope.ini")
    assert missing.returncode == 1 and "no file" in missing.stderr
    assert not (tmp_path / "nope.ini").exists()
    assert ctl("load", "other.ini").returncode == 0  # relative to nbsetupctl's directory
    assert ctl("get", "General,Version").stdout == "4\n"
    assert json.loads(ctl("status", "--json").stdout)["file"] == str(tmp_path / "other.ini")
    assert ctl("reinit").returncode == 0


# reinit runs the window's ReInitialize command: DDE clients watching the reset code
# are told "2" (again when it already is "2") and the automation clients receive the
# reset-all event with the last application identifier.
def test_reinit_tells_dde_and_automation_clients(server, ctl):
    watcher = DdeClient("GENERAL,RESETSETUP")
    sink = EventClient()
    try:
        for _ in range(2):
            assert ctl("reinit").returncode == 0
            assert watcher.lines(1) == ["advise DATA GENERAL,RESETSETUP 2"]
        assert [e[1:] for e in sink.wait_for(2)] == [("OnResetAllParams", [SERVER_APP_ID])] * 2
        assert ctl("get", "GENERAL,RESETSETUP").stdout == "2\n"
    finally:
        watcher.close()
        sink.close()


def test_records_as_json_and_changed_field_by_field(server, ctl):
    general = json.loads(ctl("record", "general").stdout)
    assert general["Version"] == "3"
    before = ctl("record", "com", "COM1")
    assert before.returncode == 0
    port = json.loads(before.stdout)
    assert port["Baud"] == "9600"

    def run_set(text, *key):
        return ctl("record", "set", *key, stdin=text)
    assert run_set('{"Baud": "19200"}', "com", "COM1").returncode == 0
    assert ctl("get", "COM1,Baud").stdout == "19200\n"
    after = json.loads(ctl("record", "com", "COM1").stdout)
    changed = {k for k in port if port[k] != after[k]}
    assert changed <= {"Baud", "Modified"} and "Baud" in changed
    # Numbers are taken as their text; wrong fields, values and input change nothing.
    assert run_set('{"Baud": 4800}', "com", "COM1").returncode == 0
    assert ctl("get", "COM1,Baud").stdout == "4800\n"
    for text in ('{"Nope": "1"}', '{"Baud": "fast"}', "not json", '{"Baud": true}'):
        refused = run_set(text, "com", "COM1")
        assert refused.returncode == 1, text
        assert refused.stderr.startswith("nbsetupctl: "), text
    assert ctl("get", "COM1,Baud").stdout == "4800\n"

    missing = ctl("record", "station", "NOPE")
    assert (missing.returncode, missing.stderr) == (1, "nbsetupctl: no station record NOPE\n")
    assert ctl("record", "station").returncode == 2
    assert ctl("record", "widget").returncode == 2


def test_watch_prints_changes_until_interrupted(server, ctl, tmp_path):
    missing = ctl("watch", "General,Nope")
    assert (missing.returncode, missing.stderr) == (1, "nbsetupctl: no item General,Nope\n")
    assert ctl("get", "General,Nope").returncode == 1  # not made by the refused watch
    watch = subprocess.Popen([os.environ["NBSETUPCTL_BIN"], "watch", "General,Name",
                              "general,version"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
    assert watch.stderr.readline().startswith("nbsetupctl: watching General,Name")
    for item, value in (("General,Name", "One"), ("COM1,Baud", "1200"),
                        ("General,Version", "4")):
        assert ctl("set", item, value).returncode == 0
    assert watch.stdout.readline() == "General,Name=One\n"
    assert watch.stdout.readline() == "General,Version=4\n"  # COM1,Baud is not watched
    watch.send_signal(signal.SIGINT)
    assert watch.wait(timeout=10) == 0


def test_an_edit_by_another_program_is_kept(server, ctl, tmp_path):
    setup = tmp_path / "NIMBARA.INI"
    aside = tmp_path / "NIMBARA.INI.nbsetup-unsaved"
    assert ctl("set", "General,Name", "ours").returncode == 0
    assert ctl("save").returncode == 0
    # An administrator's editor writes the file anew.
    edited = b"[General]\r\nVersion=3\r\nName=edited\r\n"
    setup.unlink()
    setup.write_bytes(edited)
    time.sleep(1.5)  # NB Setup looks at the file once a second
    assert ctl("set", "General,Name", "ours again").returncode == 0
    refused = ctl("save")
    assert refused.returncode == 1
    assert "changed by another program" in refused.stderr
    assert setup.read_bytes() == edited
    assert b"Name=ours again" in aside.read_bytes()
    # Loading it again takes the edit, and saving works again.
    assert ctl("load", "NIMBARA.INI").returncode == 0
    assert ctl("get", "General,Name").stdout == "edited\n"
    assert ctl("save").returncode == 0

    # At shutdown too: the edit stays, NB Setup's setup goes aside, the exit says so.
    aside.unlink()
    assert ctl("set", "General,Name", "last").returncode == 0
    setup.write_bytes(edited + b"[Extra]\r\nk=v\r\n")
    code, lines = stop(server, signal.SIGTERM)
    assert code == 1
    # The first edit was noticed as it happened, before any save.
    assert any("NB Setup does not save over it" in line for line in lines)
    assert any("changed by another program" in line for line in lines)
    assert b"[Extra]" in setup.read_bytes()
    assert b"Name=last" in aside.read_bytes()


def test_usage_and_help(ctl):
    overview = ctl("--help")
    assert overview.returncode == 0
    commands = re.findall(r"^  (\S+(?: (?:add|list|remove|set))?) ", overview.stdout, re.M)
    assert {"get", "set", "dump", "record", "record set", "watch", "save", "load", "reinit",
            "status", "user add"} <= set(commands)
    for command in commands:
        result = ctl(*command.split(), "--help")
        assert result.returncode == 0, command
        assert result.stdout.startswith(f"usage: nbsetupctl {command} ")
        assert "Exit status: 0 done" in result.stdout
    assert ctl().returncode == 2
    for args in (["get"], ["set", "A,B"], ["load"], ["save", "x"], ["frob"]):
        result = ctl(*args)
        assert result.returncode == 2, args
        assert result.stderr, args


def test_manual_page_and_completion_follow_the_commands(ctl, tmp_path):
    commands = re.findall(r"^  (\S+(?: (?:add|list|remove|set))?) ", ctl("--help").stdout, re.M)
    man = ctl("--man").stdout
    for command in commands:
        assert f".B {command}\n" in man or f".B {command} " in man, command
    if shutil.which("groff"):  # rendered without a warning
        rendered = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=man,
                                  capture_output=True, text=True)
        assert rendered.returncode == 0 and rendered.stderr == ""

    script = tmp_path / "nbsetupctl.bash"
    script.write_text(ctl("--bash-completion").stdout)

    def complete(*words):
        line = " ".join(f"'{w}'" for w in words)
        result = subprocess.run(
            ["bash", "-c", f"source {script}; COMP_WORDS=(nbsetupctl {line}); "
                           f"COMP_CWORD={len(words)}; _nbsetupctl; echo ${{COMPREPLY[@]}}"],
            capture_output=True, text=True)
        return result.stdout.split()
    firsts = {c.split()[0] for c in commands}
    assert firsts <= set(complete(""))
    assert set(complete("re")) == {"record", "reinit"}
    assert {"set", "station", "sensor", "com"} <= set(complete("record", ""))
    assert set(complete("user", "")) == {"add", "list", "remove", "--help"}
