"""The installation: cmake --install into a staging directory lays out the
programs and the files around them, each naming the installed program; the Debian
package holds the same under /usr with the script that makes the service's user."""
import os
import pathlib
import shutil
import subprocess
import time

import pytest

BUILD = pathlib.Path(os.environ.get("NBSETUP_BUILD_DIR", "build"))

LAYOUT = {
    "bin/nbsetup",
    "bin/nbsetupctl",
    "lib/systemd/system/nbsetup.service",
    "share/applications/nbsetup.desktop",
    "share/bash-completion/completions/nbsetupctl",
    "share/dbus-1/services/com.orvane.NBSetup.service",
    "share/dbus-1/system.d/com.orvane.NBSetup.conf",
    "share/doc/NBSetup/NBSetup.html",
    "share/doc/NBSetup/README.md",
    "share/doc/NBSetup/admin-guide.md",
    "share/doc/NBSetup/client-guide.md",
    "share/man/man1/nbsetup.1",
    "share/man/man1/nbsetupctl.1",
    "share/nbsetup/schema/common.sql",
    "share/nbsetup/schema/hdb.sql",
    "share/nbsetup/schema/historian.sql",
    "share/nbsetup/schema/stations.sql",
}


def files_under(root):
    return {str(p.relative_to(root)) for p in root.rglob("*") if p.is_file()}


@pytest.fixture(scope="module")
def staged(tmp_path_factory):
    prefix = tmp_path_factory.mktemp("stage") / "opt" / "nbsetup"
    subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(prefix)], check=True,
                   capture_output=True)
    return prefix


def test_the_staged_layout(staged):
    assert files_under(staged) == LAYOUT
    for program in ("bin/nbsetup", "bin/nbsetupctl"):
        assert os.access(staged / program, os.X_OK), program
    # The files that start NB Setup name the program where it was installed.
    activation = (staged / "share/dbus-1/services/com.orvane.NBSetup.service").read_text()
    assert f"Exec={staged}/bin/nbsetup -Embedding\n" in activation
    unit = (staged / "lib/systemd/system/nbsetup.service").read_text()
    assert f"ExecStart={staged}/bin/nbsetup --headless --system\n" in unit
    assert "Type=dbus\n" in unit and "BusName=com.orvane.NBSetup\n" in unit
    assert "Exec=nbsetup %f\n" in (staged / "share/applications/nbsetup.desktop").read_text()
    # The installed nbsetupctl runs from there.
    result = subprocess.run([str(staged / "bin/nbsetupctl"), "--help"], capture_output=True,
                            text=True)
    assert result.returncode == 0 and "usage: nbsetupctl" in result.stdout


@pytest.mark.skipif(not shutil.which("groff"), reason="no groff to render the pages")
def test_the_manual_pages_render_without_warnings(staged):
    for page in ("nbsetup.1", "nbsetupctl.1"):
        result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z",
                                 str(staged / "share/man/man1" / page)],
                                capture_output=True, text=True)
        assert (result.returncode, result.stderr) == (0, ""), page


def test_the_system_bus_policy_is_read_by_the_bus(staged, tmp_path):
    # A private bus that includes the policy starts only when the policy parses.
    config = tmp_path / "bus.conf"
    config.write_text(
        '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
        ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
        f"<busconfig><type>session</type><listen>unix:dir={tmp_path}</listen>"
        f"<include>{staged}/share/dbus-1/system.d/com.orvane.NBSetup.conf</include>"
        "</busconfig>\n")
    daemon = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork",
                               "--print-address=1"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    try:
        address = daemon.stdout.readline().strip()
        assert address, daemon.stderr.read()
    finally:
        daemon.terminate()
        daemon.wait(timeout=10)


@pytest.mark.skipif(not shutil.which("dpkg-deb"), reason="no dpkg-deb")
def test_the_debian_package(tmp_path):
    subprocess.run(["cpack", "-G", "DEB", "-B", str(tmp_path), "--config",
                    str(BUILD / "CPackConfig.cmake")], check=True, capture_output=True,
                   cwd=BUILD)
    package = next(tmp_path.glob("nbsetup_*.deb"))
    listing = subprocess.run(["dpkg-deb", "-c", str(package)], check=True, capture_output=True,
                             text=True).stdout
    files = {line.split()[-1][len("./usr/"):] for line in listing.splitlines()
             if not line.startswith("d")}
    assert files == LAYOUT
    control = subprocess.run(["dpkg-deb", "-I", str(package)], check=True, capture_output=True,
                             text=True).stdout
    assert "Package: nbsetup" in control and "postinst" in control
    assert "libqt6dbus6" in control and "libqt6sql6-psql" in control
    unit = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(package)], check=True,
                          capture_output=True).stdout
    extracted = tmp_path / "root"
    extracted.mkdir()
    subprocess.run(["tar", "-x", "-C", str(extracted)], input=unit, check=True)
    assert "ExecStart=/usr/bin/nbsetup --headless --system\n" in (
        extracted / "usr/lib/systemd/system/nbsetup.service").read_text()


# A bus run as the current user with the system bus's default policy (Debian's
# system.conf: method calls are refused unless a service's policy allows them).
SYSTEM_LIKE_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Introspectable"/>
  </policy>
  <include>{policy}</include>
</busconfig>
"""

E2E = pathlib.Path(__file__).resolve().parents[1] / "e2e"

# A data-access client: a group with one item and a sink; prints each value its
# sink is given.
OPC_CLIENT = """
import sys, time
sys.path.insert(0, sys.argv[1])
from test_opc_groups import Client
group = Client().add_group()
assert group.add(("DATA.General,Watched", 1))[0] == 0
sink = group.sink()
print("ready", flush=True)
while True:
    for call in sink.take(1, 1.0):
        print("callback", call[4][0][1][1], flush=True)
"""


def read_until(proc, wanted, seconds=15.0):
    """Lines of proc's standard output until one holds wanted (or the time is up)."""
    import selectors
    selector = selectors.DefaultSelector()
    selector.register(proc.stdout, selectors.EVENT_READ)
    lines, end = [], time.monotonic() + seconds
    while time.monotonic() < end:
        if selector.select(timeout=0.2):
            line = proc.stdout.readline()
            if not line:
                break
            lines.append(line.strip())
            if wanted in line:
                return lines
    return lines


def test_callbacks_reach_clients_on_a_system_bus_with_the_installed_policy(staged, tmp_path):
    import grp
    import pwd
    # The installed policy, with the service's user and group those of this test.
    policy = (staged / "share/dbus-1/system.d/com.orvane.NBSetup.conf").read_text()
    policy = policy.replace('user="nimbara"', f'user="{pwd.getpwuid(os.getuid()).pw_name}"')
    policy = policy.replace('group="nimbara"', f'group="{grp.getgrgid(os.getgid()).gr_name}"')
    (tmp_path / "policy.conf").write_text(policy)
    (tmp_path / "bus.conf").write_text(
        SYSTEM_LIKE_BUS.format(dir=tmp_path, policy=tmp_path / "policy.conf"))
    daemon = subprocess.Popen(["dbus-daemon", f"--config-file={tmp_path / 'bus.conf'}",
                               "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    address = daemon.stdout.readline().strip()
    # The server takes the bus as its system bus, the clients as theirs.
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address, DBUS_SESSION_BUS_ADDRESS=address,
               NIMBARA_REGISTRY=str(tmp_path / "registry.conf"), QT_QPA_PLATFORM="offscreen")
    (tmp_path / "NIMBARA.INI").write_text("[General]\nVersion=3\nWatched=one\n")
    programs = []

    def run(*command, **options):
        proc = subprocess.Popen(command, cwd=tmp_path, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, **options)
        programs.append(proc)
        return proc

    try:
        server = run(str(staged / "bin/nbsetup"), "--headless", "--system", "NIMBARA.INI")
        ctl = [str(staged / "bin/nbsetupctl"), "--system"]
        for _ in range(100):
            if subprocess.run([*ctl, "get", "General,Version"], env=env,
                              capture_output=True).returncode == 0:
                break
        watch = run(*ctl, "watch", "General,Watched")
        dde = run("/usr/bin/python3", str(E2E / "dde_client.py"), "General,Watched",
                  stdin=subprocess.PIPE)
        opc = run("/usr/bin/python3", "-c", OPC_CLIENT, str(E2E))
        assert read_until(dde, "ready") and read_until(opc, "ready") == ["ready"]
        # The subscription's first report, made by NB Setup's call to the sink.
        assert "callback one" in read_until(opc, "callback")
        time.sleep(0.5)  # the watch links its item before the change
        subprocess.run([*ctl, "set", "General,Watched", "two"], env=env, check=True)
        assert "General,Watched=two" in read_until(watch, "General,Watched=two")
        assert "advise DATA General,Watched two" in read_until(dde, "advise")
        assert "callback two" in read_until(opc, "callback")
    finally:
        for proc in reversed(programs):
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
        daemon.terminate()
        daemon.wait(timeout=10)
