"""The parameter database with the real program: a generated setup goes into the
embedded SQLite database and into PostgreSQL, and reads back the same after a
restart; the dated export holds the database's sections again; a change made
in the database with its own client reaches the clients on ResetDBParams."""
import os
import pathlib
import re
import signal
import subprocess
import sys
import time

import dbus
import pytest

from test_com_events import EventClient
from test_headless import environment

SERVICE = "com.orvane.NBSetup"
IFACE = "com.orvane.NBSetup.INBSetupCom"
# A copy of the team's setup generator, so that a clone tests on its own.
GENERATOR = pathlib.Path(__file__).with_name("gen_setup.py")
# The round trip takes the 2,000-station setup (fewer for a quick run); the change
# made in the database needs no more than a small one.
STATIONS = int(os.environ.get("NBSETUP_E2E_DB_STATIONS", "2000"))
SENSORS = int(os.environ.get("NBSETUP_E2E_DB_SENSORS", "20"))
SMALL_STATIONS = min(STATIONS, 200)
TOPICS = ("GOESTIMED", "GOESRANDOM", "INTLTIMED", "INTLRANDOM")
ALIASES_KEY = "Orvane%20Corporation\\Nimbara\\Aliases"
LONG_CALL = 600  # seconds: a refresh of thousands of stations answers when it is done


def generate(tmp_path_factory, stations, sensors=SENSORS):
    if not GENERATOR.exists():
        pytest.fail(f"the setup generator {GENERATOR} is missing")
    out = tmp_path_factory.mktemp("generated") / "NIMBARA.INI"
    subprocess.run([sys.executable, str(GENERATOR), "--stations", str(stations),
                    "--sensors-per-station", str(sensors), "--out", str(out)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return out.read_bytes()


@pytest.fixture(scope="module")
def generated(tmp_path_factory):
    return generate(tmp_path_factory, STATIONS)


@pytest.fixture(scope="module")
def small_generated(tmp_path_factory):
    return generate(tmp_path_factory, SMALL_STATIONS)


def with_default_db(setup, alias, user=None):
    setup = re.sub(rb"(?m)^DefaultDB=.*$", b"DefaultDB=" + alias.encode(), setup, count=1)
    if user is not None:
        setup = re.sub(rb"(?m)^DefaultUser=.*$", b"DefaultUser=" + user.encode(), setup, count=1)
    return setup


class Program:
    """nbsetup --headless in a home directory, its status lines in a file (an import
    writes more of them than a pipe holds)."""

    def __init__(self, binary, home):
        self.home = home
        self.log = home / "status.log"
        self.log.write_bytes(b"")
        self.proc = subprocess.Popen([binary, "--headless", "NIMBARA.INI"], cwd=home,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self.log.open("ab"), env=environment(home))

    def messages(self):
        return [line.partition("    ")[2].rstrip(".")
                for line in self.log.read_text("latin-1").splitlines()]

    def wait_for(self, text, timeout=600):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(m.startswith(text) for m in self.messages()):
                return
            assert self.proc.poll() is None, f"nbsetup ended: {self.messages()[-20:]}"
            time.sleep(0.2)
        raise AssertionError(f"no {text!r} in {self.messages()[-20:]}")

    def wait_loaded(self):
        # The load ends with the poll groups read (with a database) or the
        # message that none is selected.
        deadline = time.monotonic() + 900
        while time.monotonic() < deadline:
            messages = self.messages()
            if any(m.startswith("No default database is selected") for m in messages):
                break
            if any(m.startswith("Reading pollgroups from database") for m in messages):
                break
            failed = [m for m in messages if m.startswith("Error 504")]
            assert not failed, failed
            assert self.proc.poll() is None, f"nbsetup ended: {messages[-20:]}"
            time.sleep(0.2)
        else:
            raise AssertionError(f"the load did not end: {self.messages()[-20:]}")
        return self.com()

    def com(self):
        bus = dbus.SessionBus()
        deadline = time.monotonic() + 60
        while True:
            try:
                factory = bus.get_object(SERVICE, "/NBSetupCom")
                path = factory.CreateInstance(dbus_interface="com.orvane.NBSetup.ClassFactory",
                                              timeout=LONG_CALL)
                return dbus.Interface(bus.get_object(SERVICE, path), IFACE)
            except dbus.DBusException:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        assert self.proc.wait(timeout=300) == 0, self.messages()[-20:]


def plain(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Array, list)):
        return [plain(v) for v in value]
    if isinstance(value, float):
        return float(value)
    if isinstance(value, int):
        return int(value)
    return str(value)


def more_index(com, stations):
    """Where a decode entry's More stands in its array: found on the first entry
    that has one."""
    for station in stations:
        for sensor in str(com.GetSingleItem(f"STATION:{station},Sensors")).split(","):
            for topic in TOPICS:
                more = str(com.GetSingleItem(f"{topic}:{station}:{sensor},More"))
                if more and more != "ERROR":
                    return plain(com.GetSensorDecodeSetup(topic, station, sensor)).index(more)
    return None


def snapshot(com):
    """Every station, sensor, decode chain and poll group as the clients read them.
    The stamps are left out (a write renews them), a station's sensors are a set
    (the database gives them in its own order), and a decode chain is the list of
    its entries without their keys, sequence numbers and links (the database keeps
    an entry by sensor and position, and the store names the chain SENSOR,
    SENSOR-1, ...)."""
    records = {}
    stations = [s for s in str(com.GetSingleItem("General,Stations")).split(",") if s]
    sensors_at = None
    more_at = more_index(com, stations)
    for station in stations:
        record = plain(com.GetStationSetup(station, timeout=LONG_CALL))
        sensors = [s for s in str(com.GetSingleItem(f"STATION:{station},Sensors")).split(",")
                   if s and s != "ERROR"]
        if sensors_at is None:
            sensors_at = record.index(",".join(sensors)) if sensors else None
        if sensors_at is not None:
            record[sensors_at] = sorted(str(record[sensors_at]).split(","))
        records[("station", station)] = record[:-1]
        for sensor in sensors:
            records[("sensor", station, sensor)] = plain(com.GetSensorSetup(station, sensor))[:-1]
            for topic in TOPICS:
                chain, key, seen = [], sensor, set()
                while key and key not in seen and \
                        com.GetSingleItem(f"{topic}:{station}:{key},Enable") != "ERROR":
                    seen.add(key)
                    entry = plain(com.GetSensorDecodeSetup(topic, station, key))
                    more = str(com.GetSingleItem(f"{topic}:{station}:{key},More"))
                    chain.append([v for i, v in enumerate(entry) if i not in (2, 5, more_at)])
                    key = more.split(":")[-1] if more and more != "ERROR" else ""
                if chain:
                    records[("decode", topic, station, sensor)] = chain
    for group in str(com.GetSingleItem("RTUServer,PollGroups")).split(","):
        if group:
            records[("pollgroup", group)] = plain(com.GetPollGroupSetup(group))[:-1]
    return records


def same(a, b):
    """Equal, a real number as far as the text form of a record keeps it (seven
    significant digits: a value read back from the database is written into the
    setup as any client's write is)."""
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float) and isinstance(b, float):
        return abs(a - b) <= 1e-6 * max(1.0, abs(a), abs(b))
    return a == b


def compare(before, after):
    assert sorted(before) == sorted(after), "the same records"
    def changes(a, b):
        if len(a) != len(b) or not isinstance(a[0], list):
            return [(i, x, y) for i, (x, y) in enumerate(zip(a, b)) if not same(x, y)] or [(a, b)]
        return [changes(x, y) for x, y in zip(a, b) if not same(x, y)]
    differing = [(key, changes(before[key], after[key])) for key in before
                 if not same(before[key], after[key])]
    assert not differing, (len(differing), differing[:4])


@pytest.fixture(scope="module")
def baseline(generated, tmp_path_factory):
    """The records of the generated setup with no database: all from the file."""
    nbsetup_bin = os.environ["NBSETUP_BIN"]
    home = tmp_path_factory.mktemp("baseline")
    (home / "NIMBARA.INI").write_bytes(with_default_db(generated, ""))
    program = Program(nbsetup_bin, home)
    try:
        records = snapshot(program.wait_loaded())
    finally:
        program.stop()
    assert len(records) > STATIONS
    return records


def postgres_alias(home, database=None):
    database = database or os.environ["NBSETUP_PG_DATABASE"]
    (home / "registry.conf").write_text(
        "[Software]\n"
        f"{ALIASES_KEY}\\PLANT\\Driver=POSTGRES\n"
        f"{ALIASES_KEY}\\PLANT\\Database={database}\n"
        f"{ALIASES_KEY}\\PLANT\\Host={os.environ['NBSETUP_PG_HOST']}\n"
        f"{ALIASES_KEY}\\PLANT\\Port={os.environ['NBSETUP_PG_PORT']}\n")


def psql(statement, database=None, script=None):
    what = ["-f", str(script)] if script else ["-c", statement]
    return subprocess.run(["psql", "-h", os.environ["NBSETUP_PG_HOST"],
                           "-p", os.environ["NBSETUP_PG_PORT"],
                           "-U", os.environ["NBSETUP_PG_USER"], "-d",
                           database or os.environ["NBSETUP_PG_DATABASE"], "-v", "ON_ERROR_STOP=1",
                           "-qAt", *what],
                          check=True, capture_output=True, text=True).stdout


ENGINES = ["sqlite", "postgres"]


def prepare_home(engine, generated, home):
    """The generated setup in home, naming the engine's database (emptied first)."""
    if engine == "postgres":
        if not os.environ.get("NBSETUP_PG_HOST"):
            pytest.skip("no PostgreSQL server: run under scripts/with-postgres.sh")
        for table in ("NB_SITES", "NB_SITESENSORS", "NB_SITESENSORSDECODE", "NB_POLLGROUPS",
                      "NB_RECORDIDS"):
            psql(f"DROP TABLE IF EXISTS {table}")
        postgres_alias(home)
        alias, user = "PLANT", os.environ["NBSETUP_PG_USER"]
    else:
        alias, user = "NBAccess", None
    (home / "NIMBARA.INI").write_bytes(with_default_db(generated, alias, user))
    return alias


def first_start(nbsetup_bin, home, alias, stations=STATIONS):
    """The first start finds the database empty: the file's parameters go into it,
    and the next save leaves them out of the file."""
    program = Program(nbsetup_bin, home)
    program.wait_loaded()
    program.wait_for("Reading pollgroups from database")
    messages = program.messages()
    assert any(m.startswith(f"The database {alias} holds no stations") for m in messages)
    assert f"INI values imported to {alias}" in messages
    if stations >= 50:
        assert any(m.startswith("Progress: ") for m in messages)
    program.stop()
    saved = (home / "NIMBARA.INI").read_text("latin-1")
    assert "[STATION:S0001]" not in saved and "[SENSOR:S0001:" not in saved


@pytest.mark.parametrize("engine", ENGINES)
def test_the_setup_goes_into_the_database_and_reads_back_the_same(
        engine, generated, baseline, nbsetup_bin, tmp_path):
    alias = prepare_home(engine, generated, tmp_path)
    first_start(nbsetup_bin, tmp_path, alias)
    # The restart reads everything from the database.
    program = Program(nbsetup_bin, tmp_path)
    try:
        com = program.wait_loaded()
        assert not any("holds no stations" in m for m in program.messages())
        compare(baseline, snapshot(com))
    finally:
        program.stop()


@pytest.mark.parametrize("engine", ENGINES)
def test_a_change_made_in_the_database_reaches_the_clients_on_reset(
        engine, small_generated, nbsetup_bin, tmp_path):
    alias = prepare_home(engine, small_generated, tmp_path)
    first_start(nbsetup_bin, tmp_path, alias, SMALL_STATIONS)
    program = Program(nbsetup_bin, tmp_path)
    try:
        com = program.wait_loaded()
        assert com.GetSingleItem("STATION:S0002,LongName") != "Changed in the database"
        statement = "UPDATE NB_SITES SET SITE_LONG_NAME = 'Changed in the database' " \
                    "WHERE STATION_ID = 'S0002'"
        if engine == "postgres":
            psql(statement)
        else:
            subprocess.run(["sqlite3", str(tmp_path / "NBAccess.sqlite"), statement], check=True)
        listener = EventClient()
        try:
            com.ResetDBParams("E2E", timeout=LONG_CALL)
            assert [e[1:] for e in listener.wait_for(1, timeout=30)] == \
                [("OnResetAllParams", ["E2E"])]
        finally:
            listener.close()
        assert com.GetSingleItem("STATION:S0002,LongName") == "Changed in the database"
    finally:
        program.stop()


SCHEMA = pathlib.Path(__file__).resolve().parents[2] / "db" / "schema"


@pytest.mark.parametrize("kind,script", [("HDB", "hdb.sql"), ("INSQL", "historian.sql")])
def test_an_hdb_or_historian_database_takes_the_setup_and_gives_it_back(
        kind, script, small_generated, nbsetup_bin, tmp_path):
    """The setup goes into a database made by the script in the tree, through its
    procedures, and a restart reads it back: every station, and of each station
    the sensors that the back end lists (HDB: the enabled ones only)."""
    if not os.environ.get("NBSETUP_PG_HOST"):
        pytest.skip("no PostgreSQL server: run under scripts/with-postgres.sh")
    database = f"nbsetup_e2e_{kind.lower()}"
    psql(f"DROP DATABASE IF EXISTS {database}")
    psql(f"CREATE DATABASE {database}")
    psql(None, database, SCHEMA / script)
    postgres_alias(tmp_path, database)
    setup = with_default_db(small_generated, "PLANT", os.environ["NBSETUP_PG_USER"])
    setup = re.sub(rb"(?m)^DefaultDataSource=.*$", b"DefaultDataSource=" + kind.encode(), setup,
                   count=1)
    (tmp_path / "NIMBARA.INI").write_bytes(setup)
    first_start(nbsetup_bin, tmp_path, "PLANT", SMALL_STATIONS)

    stored = {}
    for line in psql("SELECT ste_station_id, sensorname, enabled FROM nb_sitesensors",
                     database).splitlines():
        station, sensor, enabled = line.split("|")
        if enabled == "Y" or kind == "INSQL":
            stored.setdefault(station, set()).add(sensor)
    sites = set(psql("SELECT station_id FROM nb_sites", database).split())
    assert len(sites) > SMALL_STATIONS  # with the setup's template station
    program = Program(nbsetup_bin, tmp_path)
    try:
        com = program.wait_loaded()
        errors = [m for m in program.messages() if re.match(r"Error \d+", m)]
        assert not errors, errors[:5]
        stations = [s for s in str(com.GetSingleItem("General,Stations")).split(",") if s]
        assert set(stations) == sites
        for station in stations:
            sensors = str(com.GetSingleItem(f"STATION:{station},Sensors")).split(",")
            assert set(s for s in sensors if s) == stored.get(station, set()), station
    finally:
        program.stop()
