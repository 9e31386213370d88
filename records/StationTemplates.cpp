/*
 * Attaches a station to a template station and detaches it by editing the station's ",Sensors"
 * list and ",Template" item and by copying or dropping sensor topics and decode chains.
 * AssignTemplate copies each template sensor the station lacks as a sensor whose TemplateName is
 * the template sensor's topic. UnAssignTemplate recognises those copies by scanning that name
 * back, and keeps every other sensor.
 */
#include "records/DecodeRecords.h"
#include "records/SensorRecords.h"
#include "records/StationRecords.h"
#include "store/Formatter.h"
#include "store/Scanner.h"
#include "store/TextHelpers.h"

// Attaching a station to a template station and detaching it again.

namespace nb {

void AssignTemplate(TSetupAccess& access, std::string_view station,
                    std::string_view templateStation) {
    const std::string topic = StationTopic(station);
    std::string sensors, templateSensors;
    access.GetSetupValue(topic + ",Sensors", "", sensors);
    access.GetSetupValue(StationTopic(templateStation) + ",Sensors", "", templateSensors);
    // ",Template" is set before the sensor list is checked, so a template with no sensors is still
    // attached.
    access.SetSetupValue(topic + ",Template", StationTopic(templateStation));
    if (templateSensors.empty())
        return;

    for (const std::string& sensor : ListElements(templateSensors)) {
        // Empty names and sensors the station already has are skipped, so a station's own sensors
        // are never overwritten.
        if (sensor.empty() || ListPosition(sensor, sensors) != 0)
            continue;
        sensors = sensors.empty() ? sensor : sensors + "," + sensor;
        TSensorSetup copy;
        // Defaults for the template station are overlaid by its stored values; station and
        // TemplateName are then replaced for the copy.
        DefaultSensorSetup(templateStation, sensor, copy);
        if (!ReadSensorSetup(access, templateStation, sensor, copy))
            continue;
        copy.Station.assign(station);
        copy.TemplateName = SensorTopic(templateStation, sensor);
        // Copy mode skips the stored read, so the whole copied record is written.
        WriteSensorSetup(access, station, sensor, copy, TRecordWrite::Copy);
        CopyDecodeChains(access, station, templateStation, sensor);
    }
    // An empty list deletes the item rather than storing an empty text.
    if (sensors.empty())
        access.Store()->DeleteItem(topic + ",Sensors");
    else
        access.SetSetupValue(topic + ",Sensors", sensors);
}

void UnAssignTemplate(TSetupAccess& access, std::string_view station,
                      std::string_view templateStation) {
    const std::string topic = StationTopic(station);
    std::string sensors, kept;
    access.GetSetupValue(topic + ",Sensors", "", sensors);
    for (const std::string& sensor : ListElements(sensors)) {
        std::string templateName;
        // The sensor's own ",Template" item is read directly, not through templates, so only the
        // copy's own naming decides whether it is dropped.
        access.GetSetupValue(SensorTopic(station, sensor) + ",Template", "", templateName);
        templateName = TrimBlanks(templateName);
        std::string kind, owner, name;
        // A template copy names the same sensor of the template station (compared
        // exactly, as the copy wrote it).
        if (!templateName.empty() && ScanText(templateName, "%s:%s:%p", &kind, &owner, &name) &&
            owner == templateStation && name == sensor) {
            // A template copy loses its whole topic and its decode chains and is left out of the
            // kept list.
            access.DropTopic(SensorTopic(station, sensor));
            RemoveDecodeChains(access, station, sensor);
            continue;
        }
        // Kept sensors stay in their original order.
        kept = kept.empty() ? sensor : kept + "," + sensor;
    }
    // The station is detached and stamped even when no sensor was a copy.
    access.SetSetupValue(topic + ",Sensors", kept);
    access.SetSetupValue(topic + ",Template", "");
    access.SetSetupValue(topic + ",Modified", DateTimeText(NowEpochSeconds()));
}

} // namespace nb
