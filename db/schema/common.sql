-- The tables and stored procedures that the HDB and historian databases share
-- with NB Setup's parameter back ends: decode entries, poll groups, the log-info
-- record identifiers, and the measurement procedures. Included by hdb.sql and
-- historian.sql; not run on its own.

CREATE TABLE nb_sitesensorsdecode (
    topic VARCHAR(255) NOT NULL,
    station VARCHAR(255) NOT NULL,
    sensor VARCHAR(255) NOT NULL,
    seqnum INTEGER NOT NULL,
    enabled CHAR(1),
    format TEXT,
    relative_time CHAR(1),
    relative_pos CHAR(1),
    add_base CHAR(1),
    byte_size INTEGER,
    bit_size INTEGER,
    bound1 INTEGER,
    bound2 INTEGER,
    block_id TEXT,
    byte_pos INTEGER,
    bit_pos INTEGER,
    next INTEGER,
    bit_next INTEGER,
    amount INTEGER,
    delta_time INTEGER,
    offset_time TIME,
    roundoff_time TIME,
    skip_blank INTEGER,
    skip_comma INTEGER,
    skip_lf INTEGER,
    skip_plus INTEGER,
    ignore_case CHAR(1),
    template_name TEXT,
    PRIMARY KEY (topic, station, sensor, seqnum)
);
CREATE INDEX nb_sitesensorsdecode_sensor ON nb_sitesensorsdecode (station, sensor);

CREATE TABLE nb_pollgroups (
    group_num VARCHAR(255) NOT NULL,
    enabled CHAR(1),
    station_list TEXT,
    base_time INTEGER,
    interval INTEGER,
    poll_type INTEGER,
    control TEXT,
    control_only CHAR(1),
    override_order CHAR(1),
    reset_rtable CHAR(1),
    time_sync INTEGER,
    time_sync_port TEXT,
    time_limit TIME,
    description TEXT,
    clients TEXT,
    log_file TEXT,
    log_file_path TEXT,
    owner TEXT,
    PRIMARY KEY (group_num)
);

CREATE TABLE nb_recordids (
    ste_station_id VARCHAR(255) NOT NULL,
    record_id VARCHAR(255) NOT NULL,
    sensors TEXT,
    PRIMARY KEY (ste_station_id, record_id)
);

-- The procedures of measurement storage, which other programs of the suite call.
-- NB Setup only checks that they exist; these bodies keep a test database whole.
CREATE OR REPLACE FUNCTION nb_insert_or_update_data_only(in_station_id VARCHAR,
    in_sensorname VARCHAR, in_time_tag TIMESTAMP, in_value DOUBLE PRECISION)
RETURNS void LANGUAGE plpgsql AS $$ BEGIN NULL; END $$;
CREATE OR REPLACE FUNCTION nb_update_last_update(in_station_id VARCHAR, in_time_tag TIMESTAMP)
RETURNS void LANGUAGE plpgsql AS $$ BEGIN NULL; END $$;
CREATE OR REPLACE FUNCTION nb_update_last_poll(in_station_id VARCHAR, in_time_tag TIMESTAMP)
RETURNS void LANGUAGE plpgsql AS $$ BEGIN NULL; END $$;
CREATE OR REPLACE FUNCTION nb_insert_or_update_goesqc(in_station_id VARCHAR,
    in_time_tag TIMESTAMP, in_quality VARCHAR)
RETURNS void LANGUAGE plpgsql AS $$ BEGIN NULL; END $$;
CREATE OR REPLACE FUNCTION nb_ins_or_upd_txtdata_only(in_station_id VARCHAR,
    in_sensorname VARCHAR, in_time_tag TIMESTAMP, in_text VARCHAR)
RETURNS void LANGUAGE plpgsql AS $$ BEGIN NULL; END $$;
