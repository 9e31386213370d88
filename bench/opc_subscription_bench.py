"""A data-access client's subscriptions over D-Bus: 10 groups of 10,000 items of the
running NBSetup at 200 ms, a sink that counts what it receives, and a writer that
changes 1 % of the items before each pulse through one WriteVQT. Prints the
callbacks and items a second the client received and NBSetup's processor time per
update pass, first with nothing changing (the baseline: passes that only read the
store), then with the writes. Run bench/run_opc_update_bench.sh --bus."""
import argparse
import os
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NB = "com.orvane.NBSetup"
GROUPS, ITEMS = 10, 10_000


class Sink(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.callbacks = self.items = 0

    @dbus.service.method(NB + ".IOPCDataCallback", in_signature="uuiiaua(qv)aqatai")
    def OnDataChange(self, transid, group, quality, error, clients, values, qualities, stamps,
                     errors):
        self.callbacks += 1
        self.items += len(clients)


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(seconds, step, writer, ids, sink, pid):
    context = GLib.MainContext.default()
    sink.callbacks = sink.items = 0
    began, cpu = time.monotonic(), cpu_seconds(pid)
    tick = 0
    while time.monotonic() - began < seconds:
        if step:
            batch = ids[tick % step::step]
            writer.WriteVQT(batch, dbus.Array(
                [((dbus.UInt16(8), dbus.String(f"{tick}", variant_level=1)), False,
                  dbus.UInt16(0), False, dbus.UInt64(0)) for _ in batch],
                signature="((qv)bqbt)"))
            tick += 1
        end = time.monotonic() + 0.2
        while time.monotonic() < end:
            context.iteration(False) or time.sleep(0.002)
    elapsed = time.monotonic() - began
    return (sink.callbacks / elapsed, sink.items / elapsed,
            (cpu_seconds(pid) - cpu) / (elapsed / 0.2))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=10)
    options = parser.parse_args()
    bus = dbus.SessionBus(mainloop=dbus.mainloop.glib.DBusGMainLoop())
    pid = int(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").GetConnectionUnixProcessID(
        NB, dbus_interface="org.freedesktop.DBus"))
    path = bus.get_object(NB, "/OPC/DA3").CreateInstance(dbus_interface=NB + ".ClassFactory")
    server = bus.get_object(NB, path)
    space = dbus.Interface(server, NB + ".IOPCBrowseServerAddressSpace")
    names = dbus.Interface(bus.get_object(NB, space.BrowseOPCItemIDs(3, "", 0, 0)[1]),
                           NB + ".IEnumString")
    ids = []
    while len(ids) < GROUPS * ITEMS:  # every 19th identifier, spread over the store
        hr, batch, _ = names.Next(1)
        ids += [str(n) for n in batch]
        names.Skip(18)
    sink = Sink(bus, "/Sink")
    for g in range(GROUPS):
        hr, _, _, group_path = dbus.Interface(server, NB + ".IOPCServer").AddGroup(
            f"g{g}", True, dbus.UInt32(200), dbus.UInt32(g), dbus.Array([], signature="i"),
            dbus.Array([], signature="d"), dbus.UInt32(0), "")
        group = bus.get_object(NB, group_path)
        defs = [("", i, True, dbus.UInt32(n), dbus.ByteArray(b""), dbus.UInt16(0))
                for n, i in enumerate(ids[g * ITEMS:(g + 1) * ITEMS])]
        hr, _, _ = group.AddItems(dbus.Array(defs, signature="(ssbuayq)"),
                                  dbus_interface=NB + ".IOPCItemMgt")
        assert hr == 0, hr
        group.Advise(dbus.ObjectPath("/Sink"),
                     dbus_interface=NB + ".IOPCDataCallbackConnectionPoint")
    run(2, 0, None, ids, sink, pid)  # the first cycles report every item
    writer = dbus.Interface(server, NB + ".IOPCItemIO")
    quiet = run(options.seconds, 0, writer, ids, sink, pid)
    busy = run(options.seconds, 100, writer, ids, sink, pid)
    print(f"subscriptions over D-Bus: {len(ids)} items in {GROUPS} groups at 200 ms, "
          f"{options.seconds:.0f} s each")
    for label, (calls, items, cpu) in (("no item changing", quiet),
                                       ("1 % changing per pulse", busy)):
        print(f"  {label:24} {calls:6.1f} callbacks/s {items:9.0f} items/s  "
              f"NBSetup {cpu * 1e3:6.1f} ms processor time per pass")


if __name__ == "__main__":
    main()
