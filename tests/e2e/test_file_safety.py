"""The setup file under faults and hostile names, driven as a client and an
operator would: the real program on the private bus."""
import os
import signal
import time

import dbus
import pytest

from test_headless import read_lines_until, start, stop

SERVICE = "com.orvane.NBSetup"
IFACE = "com.orvane.NBSetup.INBSetupCom"


def client():
    bus = dbus.SessionBus()
    factory = bus.get_object(SERVICE, "/NBSetupCom")
    path = factory.CreateInstance(dbus_interface="com.orvane.NBSetup.ClassFactory")
    return dbus.Interface(bus.get_object(SERVICE, path), IFACE)


@pytest.fixture
def running(nbsetup_bin, tmp_path):
    """NBSetup on conf/NIMBARA.INI; yields (process, setup file)."""
    (tmp_path / "conf").mkdir()
    setup = tmp_path / "conf" / "NIMBARA.INI"
    setup.write_bytes(b"[General]\r\nVersion=3\r\nName=Before\r\n")
    proc = start(nbsetup_bin, tmp_path, "--headless", str(setup))
    read_lines_until(proc, "Total lines read - ")
    yield proc, setup
    if proc.poll() is None:
        stop(proc, signal.SIGTERM)


def test_a_failed_save_is_a_failure_for_the_client_and_at_shutdown(running, tmp_path):
    proc, setup = running
    com = client()
    com.SetSingleItem("General,Name", "After")
    # The directory disappears (as a full disk or a lost mount would fail the
    # write): a root process cannot be stopped by permissions alone.
    os.rename(tmp_path / "conf", tmp_path / "moved")
    with pytest.raises(dbus.DBusException) as failed:
        com.SaveINIFile()
    assert failed.value.get_dbus_name() == "com.orvane.NBSetup.Error.HRESULT_0x80004005"
    assert "No such file or directory" in failed.value.get_dbus_message()

    code, err = stop(proc, signal.SIGTERM)
    assert code != 0
    assert any(line.startswith("Error 301: the final save failed - ") for line in err), err
    assert (tmp_path / "moved" / "NIMBARA.INI").read_bytes() == \
        b"[General]\r\nVersion=3\r\nName=Before\r\n"


def test_loading_a_fifo_or_a_device_neither_blocks_nor_switches(running, tmp_path):
    proc, setup = running
    fifo = tmp_path / "fifo.ini"
    os.mkfifo(fifo)
    com = client()
    for name in (str(fifo), "/dev/zero"):
        began = time.monotonic()
        with pytest.raises(dbus.DBusException) as refused:
            com.LoadSetup(name, False)
        assert time.monotonic() - began < 5
        assert refused.value.get_dbus_name() == "com.orvane.NBSetup.Error.HRESULT_0x80004005"
        assert com.GetSingleItem("General,Name") == "Before"
        assert com.GetSingleItem("GENERAL,INIFilename") == str(setup)
    lines = read_lines_until(proc, "Error 101: Unable to read file /dev/zero")
    assert lines[-1] == "Error 101: Unable to read file /dev/zero - not a regular file"


def test_a_nul_inside_the_file_keeps_it_from_being_saved_over(nbsetup_bin, tmp_path):
    text = b"[General]\r\nVersion=3\r\n\0[Later]\r\nk=1\r\n"
    setup = tmp_path / "NIMBARA.INI"
    setup.write_bytes(text)
    proc = start(nbsetup_bin, tmp_path, "--headless", str(setup))
    lines = read_lines_until(proc, "Total lines read - ")
    assert any(line == f"Error 101: Setup file {setup} holds a NUL at byte 22; the rest of the "
               "file was not read. It is not saved over until it is loaded again or saved "
               "with File Save" for line in lines), lines
    with pytest.raises(dbus.DBusException) as refused:
        client().SaveINIFile()
    assert "only partly read" in refused.value.get_dbus_message()
    code, _ = stop(proc, signal.SIGTERM)
    assert code != 0
    assert setup.read_bytes() == text
    assert not (tmp_path / "NIMBARA.bak").exists()


@pytest.mark.parametrize("setting,expected", [
    ("1", "Error 101: Unable to read file {setup} - the file has 2097152 bytes, more than "
          "the limit of 1048576"),
    ("lots", "MaxSetupFileMB \"lots\" in the registry is not a number of megabytes: the limit "
             "stays at 1024"),
])
def test_the_size_limit_is_a_registry_setting(nbsetup_bin, tmp_path, setting, expected):
    (tmp_path / "registry.conf").write_text(
        "[Software]\nOrvane%20Corporation\\Nimbara\\Settings\\MaxSetupFileMB=" + setting + "\n")
    setup = tmp_path / "NIMBARA.INI"
    setup.write_bytes(b"[General]\r\n;".ljust(2097152, b"x"))  # 2 MiB: one long comment
    proc = start(nbsetup_bin, tmp_path, "--headless", str(setup))
    try:
        lines = read_lines_until(proc, expected.format(setup=setup)[:20])
        assert lines[-1] == expected.format(setup=setup)
    finally:
        stop(proc, signal.SIGTERM)
