"""A client of NBSetup's automation channel with event sinks, run as its own
process: it makes an automation object, connects SINKS sinks to it and writes one
line per received event to standard output ("<sink> <event> <arg>|<arg>...").
With --hang SECONDS each event is answered only after that long; with --only EVENT
the sinks serve that event alone and answer every other with an error
(org.freedesktop.DBus.Error.UnknownMethod). It prints
"ready <object path>" once connected and runs until killed."""
import argparse
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

EVENTS = "com.orvane.NBSetup.INBSEtupComEvents"
EVENT_NAMES = ["OnResetParams", "OnResetAllParams", "OnAppShutdown", "OnResetCOMParams",
               "OnItemChange", "OnMuxParamsChange", "OnDecoderParamsChange",
               "OnRtuServerParamsChange", "OnSensorDecodeParamsChange", "OnDAPSParamsChange",
               "OnUserLoginChange", "OnHeartBeat", "OnDDSParamsChange", "OnXLinkParamsChange"]


def make_sink_class(hang, only=None):
    signatures = {"OnItemChange": "sss", "OnSensorDecodeParamsChange": "ssss",
                  "OnUserLoginChange": "sss", "OnHeartBeat": "ss"}

    def record(self, name, args):
        print(f"{self.label} {name} {'|'.join(str(a) for a in args)}", flush=True)
        if hang:
            time.sleep(hang)

    # dbus-python reads the argument count from the signature of each method.
    def handler(name, count):
        if count == 1:
            def method(self, a):
                record(self, name, [a])
        elif count == 2:
            def method(self, a, b):
                record(self, name, [a, b])
        elif count == 3:
            def method(self, a, b, c):
                record(self, name, [a, b, c])
        else:
            def method(self, a, b, c, d):
                record(self, name, [a, b, c, d])
        method.__name__ = name
        return method

    members = {}
    for name in EVENT_NAMES:
        if only and name != only:
            continue
        signature = signatures.get(name, "s")
        members[name] = dbus.service.method(EVENTS, in_signature=signature, out_signature="")(
            handler(name, len(signature)))

    def init(self, bus, path, label):
        dbus.service.Object.__init__(self, bus, path)
        self.label = label
    members["__init__"] = init
    return type("Sink", (dbus.service.Object,), members)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sinks", type=int, default=1)
    parser.add_argument("--hang", type=float, default=0)
    parser.add_argument("--only")
    options = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    factory = bus.get_object("com.orvane.NBSetup", "/NBSetupCom")
    path = factory.CreateInstance(dbus_interface="com.orvane.NBSetup.ClassFactory")
    point = dbus.Interface(bus.get_object("com.orvane.NBSetup", path),
                           "com.orvane.NBSetup.IConnectionPoint")
    sink_class = make_sink_class(options.hang, options.only)
    sinks = []
    for i in range(options.sinks):
        sinks.append(sink_class(bus, f"/Sink{i}", f"sink{i}"))
        point.Advise(dbus.ObjectPath(f"/Sink{i}"))
    print(f"ready {path}", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
