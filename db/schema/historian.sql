-- A parameter database for NB Setup's historian back end on PostgreSQL (a test
-- database, or the NB Setup part of a real one). Run it with psql in an empty
-- database, from any directory:
--
--   psql -v ON_ERROR_STOP=1 -d DATABASE -f historian.sql
--
-- The historian's procedures name their arguments @IN_ followed by the column
-- name. PostgreSQL names arguments without a marker, so NB Setup calls
-- nb_insert_or_update_site(in_station_id => ..., ...) where the historian is
-- given @IN_STATION_ID = ...: an argument @IN_X of the historian is the argument
-- in_x here. NB Setup relies only on the procedures' names, their argument names
-- and on each inserting a missing row or updating the row that exists.

BEGIN;

\set sites nb_sites
\set sensors nb_sitesensors
\set coordinate 'DOUBLE PRECISION'
\ir stations.sql

CREATE OR REPLACE FUNCTION nb_insert_or_update_sensor(
    in_ste_station_id VARCHAR,
    in_sensorname VARCHAR,
    in_enabled CHAR,
    in_data_table TEXT,
    in_description TEXT,
    in_manufacturer TEXT,
    in_model_number TEXT,
    in_shef_pe_code TEXT,
    in_parameter_code TEXT,
    in_alt_parameter_code_1 TEXT,
    in_alt_parameter_code_2 TEXT,
    in_equation TEXT,
    in_rating_table TEXT,
    in_offset DOUBLE PRECISION,
    in_shift DOUBLE PRECISION,
    in_high_high_limit DOUBLE PRECISION,
    in_high_limit DOUBLE PRECISION,
    in_low_limit DOUBLE PRECISION,
    in_low_low_limit DOUBLE PRECISION,
    in_roc_limit DOUBLE PRECISION,
    in_std_dev_limit DOUBLE PRECISION,
    in_avg_limit DOUBLE PRECISION,
    in_high_high_alarm INTEGER,
    in_high_alarm INTEGER,
    in_low_alarm INTEGER,
    in_low_low_alarm INTEGER,
    in_roc_alarm INTEGER,
    in_no_change_alarm INTEGER,
    in_text_alarm INTEGER,
    in_std_dev_alarm INTEGER,
    in_avg_alarm INTEGER,
    in_roc_interval INTEGER,
    in_no_change_interval INTEGER,
    in_std_dev_interval INTEGER,
    in_avg_interval INTEGER,
    in_deadband DOUBLE PRECISION,
    in_text_limit TEXT,
    in_gpnumber1 DOUBLE PRECISION,
    in_gpnumber2 DOUBLE PRECISION,
    in_gpstring1 TEXT,
    in_gpstring2 TEXT,
    in_coefficient1 DOUBLE PRECISION,
    in_coefficient2 DOUBLE PRECISION,
    in_coefficient3 DOUBLE PRECISION,
    in_coefficient4 DOUBLE PRECISION,
    in_coefficient5 DOUBLE PRECISION,
    in_alert_id INTEGER,
    in_alert_type TEXT,
    in_tagname TEXT,
    in_raw TEXT,
    in_right_digit INTEGER,
    in_left_digit INTEGER,
    in_is_text CHAR,
    in_roundoff_time TIME,
    in_data_store_interval TIME,
    in_units TEXT,
    in_template_name TEXT,
    in_status INTEGER,
    in_reference_1 DOUBLE PRECISION,
    in_reference_2 DOUBLE PRECISION,
    in_data_exch_num TEXT,
    in_mike11_label_1 TEXT,
    in_mike11_label_2 TEXT)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO nb_sitesensors (ste_station_id, sensorname, enabled, data_table, description,
        manufacturer, model_number, shef_pe_code, parameter_code, alt_parameter_code_1,
        alt_parameter_code_2, equation, rating_table, "offset", shift, high_high_limit,
        high_limit, low_limit, low_low_limit, roc_limit, std_dev_limit, avg_limit,
        high_high_alarm, high_alarm, low_alarm, low_low_alarm, roc_alarm, no_change_alarm,
        text_alarm, std_dev_alarm, avg_alarm, roc_interval, no_change_interval,
        std_dev_interval, avg_interval, deadband, text_limit, gpnumber1, gpnumber2, gpstring1,
        gpstring2, coefficient1, coefficient2, coefficient3, coefficient4, coefficient5,
        alert_id, alert_type, tagname, rawlist, right_digit, left_digit, is_text, roundoff_time,
        data_store_interval, units, template_name, status, reference_1, reference_2,
        data_exch_num, mike11_label_1, mike11_label_2)
    VALUES (in_ste_station_id, in_sensorname, in_enabled, in_data_table, in_description,
        in_manufacturer, in_model_number, in_shef_pe_code, in_parameter_code,
        in_alt_parameter_code_1, in_alt_parameter_code_2, in_equation, in_rating_table,
        in_offset, in_shift, in_high_high_limit, in_high_limit, in_low_limit, in_low_low_limit,
        in_roc_limit, in_std_dev_limit, in_avg_limit, in_high_high_alarm, in_high_alarm,
        in_low_alarm, in_low_low_alarm, in_roc_alarm, in_no_change_alarm, in_text_alarm,
        in_std_dev_alarm, in_avg_alarm, in_roc_interval, in_no_change_interval,
        in_std_dev_interval, in_avg_interval, in_deadband, in_text_limit, in_gpnumber1,
        in_gpnumber2, in_gpstring1, in_gpstring2, in_coefficient1, in_coefficient2,
        in_coefficient3, in_coefficient4, in_coefficient5, in_alert_id, in_alert_type,
        in_tagname, in_raw, in_right_digit, in_left_digit, in_is_text, in_roundoff_time,
        in_data_store_interval, in_units, in_template_name, in_status, in_reference_1,
        in_reference_2, in_data_exch_num, in_mike11_label_1, in_mike11_label_2)
    ON CONFLICT (ste_station_id, sensorname) DO UPDATE SET
        enabled = EXCLUDED.enabled,
        data_table = EXCLUDED.data_table,
        description = EXCLUDED.description,
        manufacturer = EXCLUDED.manufacturer,
        model_number = EXCLUDED.model_number,
        shef_pe_code = EXCLUDED.shef_pe_code,
        parameter_code = EXCLUDED.parameter_code,
        alt_parameter_code_1 = EXCLUDED.alt_parameter_code_1,
        alt_parameter_code_2 = EXCLUDED.alt_parameter_code_2,
        equation = EXCLUDED.equation,
        rating_table = EXCLUDED.rating_table,
        "offset" = EXCLUDED."offset",
        shift = EXCLUDED.shift,
        high_high_limit = EXCLUDED.high_high_limit,
        high_limit = EXCLUDED.high_limit,
        low_limit = EXCLUDED.low_limit,
        low_low_limit = EXCLUDED.low_low_limit,
        roc_limit = EXCLUDED.roc_limit,
        std_dev_limit = EXCLUDED.std_dev_limit,
        avg_limit = EXCLUDED.avg_limit,
        high_high_alarm = EXCLUDED.high_high_alarm,
        high_alarm = EXCLUDED.high_alarm,
        low_alarm = EXCLUDED.low_alarm,
        low_low_alarm = EXCLUDED.low_low_alarm,
        roc_alarm = EXCLUDED.roc_alarm,
        no_change_alarm = EXCLUDED.no_change_alarm,
        text_alarm = EXCLUDED.text_alarm,
        std_dev_alarm = EXCLUDED.std_dev_alarm,
        avg_alarm = EXCLUDED.avg_alarm,
        roc_interval = EXCLUDED.roc_interval,
        no_change_interval = EXCLUDED.no_change_interval,
        std_dev_interval = EXCLUDED.std_dev_interval,
        avg_interval = EXCLUDED.avg_interval,
        deadband = EXCLUDED.deadband,
        text_limit = EXCLUDED.text_limit,
        gpnumber1 = EXCLUDED.gpnumber1,
        gpnumber2 = EXCLUDED.gpnumber2,
        gpstring1 = EXCLUDED.gpstring1,
        gpstring2 = EXCLUDED.gpstring2,
        coefficient1 = EXCLUDED.coefficient1,
        coefficient2 = EXCLUDED.coefficient2,
        coefficient3 = EXCLUDED.coefficient3,
        coefficient4 = EXCLUDED.coefficient4,
        coefficient5 = EXCLUDED.coefficient5,
        alert_id = EXCLUDED.alert_id,
        alert_type = EXCLUDED.alert_type,
        tagname = EXCLUDED.tagname,
        rawlist = EXCLUDED.rawlist,
        right_digit = EXCLUDED.right_digit,
        left_digit = EXCLUDED.left_digit,
        is_text = EXCLUDED.is_text,
        roundoff_time = EXCLUDED.roundoff_time,
        data_store_interval = EXCLUDED.data_store_interval,
        units = EXCLUDED.units,
        template_name = EXCLUDED.template_name,
        status = EXCLUDED.status,
        reference_1 = EXCLUDED.reference_1,
        reference_2 = EXCLUDED.reference_2,
        data_exch_num = EXCLUDED.data_exch_num,
        mike11_label_1 = EXCLUDED.mike11_label_1,
        mike11_label_2 = EXCLUDED.mike11_label_2;
END
$$;

CREATE OR REPLACE FUNCTION nb_insert_or_update_pollgroups(
    in_group_num VARCHAR,
    in_enabled CHAR,
    in_station_list TEXT,
    in_base_time INTEGER,
    in_interval INTEGER,
    in_poll_type INTEGER,
    in_control TEXT,
    in_control_only CHAR,
    in_override_order CHAR,
    in_reset_rtable CHAR,
    in_time_sync INTEGER,
    in_time_sync_port TEXT,
    in_time_limit TIME,
    in_description TEXT,
    in_clients TEXT,
    in_log_file TEXT,
    in_log_file_path TEXT,
    in_owner TEXT)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO nb_pollgroups (group_num, enabled, station_list, base_time, interval, poll_type,
        control, control_only, override_order, reset_rtable, time_sync, time_sync_port,
        time_limit, description, clients, log_file, log_file_path, owner)
    VALUES (in_group_num, in_enabled, in_station_list, in_base_time, in_interval, in_poll_type,
        in_control, in_control_only, in_override_order, in_reset_rtable, in_time_sync,
        in_time_sync_port, in_time_limit, in_description, in_clients, in_log_file,
        in_log_file_path, in_owner)
    ON CONFLICT (group_num) DO UPDATE SET
        enabled = EXCLUDED.enabled,
        station_list = EXCLUDED.station_list,
        base_time = EXCLUDED.base_time,
        interval = EXCLUDED.interval,
        poll_type = EXCLUDED.poll_type,
        control = EXCLUDED.control,
        control_only = EXCLUDED.control_only,
        override_order = EXCLUDED.override_order,
        reset_rtable = EXCLUDED.reset_rtable,
        time_sync = EXCLUDED.time_sync,
        time_sync_port = EXCLUDED.time_sync_port,
        time_limit = EXCLUDED.time_limit,
        description = EXCLUDED.description,
        clients = EXCLUDED.clients,
        log_file = EXCLUDED.log_file,
        log_file_path = EXCLUDED.log_file_path,
        owner = EXCLUDED.owner;
END
$$;

\ir common.sql

COMMIT;
