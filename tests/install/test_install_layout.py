"""The installation: cmake --install into a staging directory lays out the
programs and the files around them, each naming the installed program; the Debian
package holds the same under /usr with the script that makes the service's user."""
import os
import pathlib
import shutil
import subprocess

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
