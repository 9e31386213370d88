"""The headless server as a user runs it: start, load, status lines, signals."""
import contextlib
import os
import re
import selectors
import signal
import subprocess
import time

import pytest


def environment(cwd, **extra):
    env = dict(os.environ, NIMBARA_REGISTRY=str(cwd / "registry.conf"))
    env.update(extra)
    return env


def start(nbsetup_bin, cwd, *args, **extra_env):
    return subprocess.Popen([nbsetup_bin, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=environment(cwd, **extra_env))


def message(line):
    """The message of a status line: the text between the date-time and the final '.'."""
    stamp, sep, text = line.partition("    ")
    assert sep, f"not a status line: {line!r}"
    assert text.endswith("."), f"no closing full stop: {line!r}"
    return text[:-1]


def read_lines_until(proc, marker, timeout=20.0):
    """Reads standard error until a status message starts with marker; returns the
    messages."""
    lines = []
    selector = selectors.DefaultSelector()
    selector.register(proc.stderr, selectors.EVENT_READ)
    deadline = time.monotonic() + timeout
    buffer = b""
    while time.monotonic() < deadline:
        if not selector.select(timeout=0.2):
            if proc.poll() is not None:
                break
            continue
        chunk = os.read(proc.stderr.fileno(), 65536)
        if not chunk:
            break
        buffer += chunk
        while b"\n" in buffer:
            line, buffer = buffer.split(b"\n", 1)
            lines.append(message(line.decode("latin-1")))
            if lines[-1].startswith(marker):
                return lines
    raise AssertionError(f"no line starting with {marker!r}; got {lines!r}")


@contextlib.contextmanager
def headless_server(nbsetup_bin, cwd, setup, **extra_env):
    """NBSetup headless on setup (bytes) as NIMBARA.INI, loaded; stopped afterwards
    unless the test stopped it."""
    (cwd / "NIMBARA.INI").write_bytes(setup)
    proc = start(nbsetup_bin, cwd, "--headless", "NIMBARA.INI", **extra_env)
    read_lines_until(proc, "Total lines read - ")
    try:
        yield proc
    finally:
        if proc.poll() is None:
            stop(proc, signal.SIGTERM)


def stop(proc, sig):
    proc.send_signal(sig)
    try:
        _, err = proc.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise
    return proc.returncode, [message(line) for line in err.decode("latin-1").splitlines()]


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT])
def test_loads_the_named_file_and_ends_cleanly_on_signal(nbsetup_bin, tmp_path, sig):
    setup = tmp_path / "demo.ini"
    setup.write_bytes(b"[General]\r\nVersion=3\r\nName=Demo\r\n[COM1]\r\nBaud=9600\r\n")
    proc = start(nbsetup_bin, tmp_path, "--headless", str(setup))
    lines = read_lines_until(proc, "Total lines read - ")
    assert lines[0] == f"Reading - {setup}"
    # 17 seeded items, GENERAL,RESETSETUP and the three keys of the file.
    assert lines[-1] == "Total lines read - 21"
    # The server keeps running until it is told to stop.
    time.sleep(0.3)
    assert proc.poll() is None
    code, rest = stop(proc, sig)
    assert code == 0
    assert rest[-1] == "NB Setup stopped"


def test_default_file_is_created_in_the_home_directory(nbsetup_bin, tmp_path):
    proc = start(nbsetup_bin, tmp_path, "--headless")
    lines = read_lines_until(proc, "Total lines read - ")
    assert lines[0] == f"Reading - {tmp_path}/NIMBARA.INI"
    assert (tmp_path / "NIMBARA.INI").exists()
    code, _ = stop(proc, signal.SIGTERM)
    assert code == 0


def test_old_version_is_reported_in_the_status_lines(nbsetup_bin, tmp_path):
    setup = tmp_path / "old.ini"
    setup.write_bytes(b"[General]\nVersion=2\n")
    proc = start(nbsetup_bin, tmp_path, "--headless", str(setup))
    lines = read_lines_until(proc, "NB Setup: Current Ini version is 3")
    assert lines[-1].endswith("Please select Default Database option before continuing. [OK]")
    code, _ = stop(proc, signal.SIGTERM)
    assert code == 0


def test_unreadable_file_is_reported(nbsetup_bin, tmp_path):
    (tmp_path / "dir.ini").mkdir()
    proc = start(nbsetup_bin, tmp_path, "--headless", "dir.ini")
    lines = read_lines_until(proc, "Error 101: Unable to read file ")
    assert lines[-1] == f"Error 101: Unable to read file {tmp_path}/dir.ini - not a regular file"
    # The final save may not write over a file it could not read: the run ends
    # with a failure status and says why.
    code, err = stop(proc, signal.SIGTERM)
    assert code == 1
    assert any(line.startswith("Error 301: the final save failed - ") for line in err), err


def test_stop_signal_saves_the_setup(nbsetup_bin, tmp_path):
    setup = tmp_path / "demo.ini"
    setup.write_bytes(b"; comment\r\n[General]\r\nVersion=3\r\n[STATION:S1]\r\nName=River\r\n")
    proc = start(nbsetup_bin, tmp_path, "--headless", str(setup))
    read_lines_until(proc, "Total lines read - ")
    code, _ = stop(proc, signal.SIGTERM)
    assert code == 0
    saved = setup.read_bytes()
    assert saved.startswith(b"[General]\r\nVersion=3\r\n")
    # No parameter database holds the stations yet: the file keeps them.
    assert b"[STATION:S1]\r\nName=River\r\n" in saved
    assert (tmp_path / "demo.bak").read_bytes().startswith(b"; comment")


def test_embedding_loads_the_default_file(nbsetup_bin, tmp_path):
    proc = start(nbsetup_bin, tmp_path, "--headless", "-Embedding")
    lines = read_lines_until(proc, "Total lines read - ")
    assert lines[0] == f"Reading - {tmp_path}/NIMBARA.INI"
    stop(proc, signal.SIGTERM)


def test_the_window_runs_offscreen(nbsetup_bin, tmp_path):
    setup = tmp_path / "demo.ini"
    setup.write_bytes(b"[General]\r\nVersion=3\r\n")
    proc = start(nbsetup_bin, tmp_path, str(setup), QT_QPA_PLATFORM="offscreen")
    time.sleep(1.5)
    assert proc.poll() is None
    proc.send_signal(signal.SIGTERM)
    assert proc.wait(timeout=10) == 0
    assert b"GENERAL,RESETSETUP" not in setup.read_bytes()  # saved as sections and keys
    assert b"INIFilename=" in setup.read_bytes()


def test_bad_command_lines(nbsetup_bin, tmp_path):
    for args in (["--nonsense"], ["a.ini", "b.ini"]):
        proc = subprocess.run([nbsetup_bin, *args], cwd=tmp_path, capture_output=True,
                              timeout=10, env=environment(tmp_path))
        assert proc.returncode == 2
        assert b"usage: nbsetup" in proc.stderr


def test_stop_signals_during_periodic_saves_leave_complete_files(nbsetup_bin, tmp_path):
    # A setup large enough that a save takes a while, saved every second.
    lines = [b"[General]", b"Version=3", b"[SetupServer]", b"UpdateInterval=1"]
    for section in range(6000):
        lines.append(b"[Data%d]" % section)
        lines.extend(b"Key%d=value %d" % (k, section) for k in range(5))
    lines += [b"[Tail]", b"Last=yes"]
    setup = tmp_path / "big.ini"
    for delay in (1.05, 1.3, 2.1):
        setup.write_bytes(b"\r\n".join(lines) + b"\r\n")
        proc = start(nbsetup_bin, tmp_path, "--headless", str(setup))
        read_lines_until(proc, "Total lines read - ")
        time.sleep(delay)
        code, _ = stop(proc, signal.SIGTERM)
        assert code == 0
        saved = setup.read_bytes()
        assert saved.startswith(b"[General]\r\n") and saved.endswith(b"\r\n\r\n")
        assert b"[Tail]\r\nLast=yes\r\n" in saved
        assert len(re.findall(rb"\r\n\[Data\d+\]\r\n", saved)) == 6000
