import os
import pathlib
import signal
import subprocess
import tempfile

import pytest

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={socket_dir}</listen>
  <servicedir>{service_dir}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <!-- The limits of the desktop's session bus, so that a message of up to the
       protocol's 128 MiB reaches NB Setup as it would there. -->
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
</busconfig>
"""


@pytest.fixture(scope="session", autouse=True)
def private_bus():
    """A private session bus for the whole run; its service directory is empty
    until a test puts an activation file there."""
    root = pathlib.Path(tempfile.mkdtemp(prefix="nbsetup-bus-"))
    (root / "services").mkdir()
    config = root / "bus.conf"
    config.write_text(BUS_CONFIG.format(socket_dir=root, service_dir=root / "services"))
    daemon = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork",
                               "--print-address=1"], stdout=subprocess.PIPE, text=True)
    address = daemon.stdout.readline().strip()
    assert address, "dbus-daemon did not start"
    saved = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    yield {"address": address, "services": root / "services"}
    if saved is None:
        os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
    else:
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = saved
    daemon.send_signal(signal.SIGTERM)
    daemon.wait(timeout=10)


@pytest.fixture
def nbsetup_bin():
    path = os.environ.get("NBSETUP_BIN")
    if not path or not pathlib.Path(path).exists():
        pytest.fail("NBSETUP_BIN must name the built nbsetup executable")
    return path


@pytest.fixture
def ctl(tmp_path):
    """Runs the built nbsetupctl in tmp_path with a registry file there; stdin is
    the text on its standard input (a password, a record's JSON)."""
    path = os.environ.get("NBSETUPCTL_BIN")
    if not path:
        pytest.fail("NBSETUPCTL_BIN must name the built nbsetupctl executable")
    env = dict(os.environ, NIMBARA_REGISTRY=str(tmp_path / "registry.conf"))

    def run(*args, stdin=None):
        return subprocess.run([path, *args], input=stdin, env=env, capture_output=True,
                              text=True, timeout=60, cwd=tmp_path)
    run.registry = tmp_path / "registry.conf"
    return run
