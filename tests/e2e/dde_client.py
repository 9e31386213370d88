"""A DDE client of NBSetup, run as its own process: it connects to topic DATA,
starts an advise link on each ITEM with a sink object of its own, and writes one
line per advise received to standard output ("advise <topic> <item> <data>"). It
prints "ready <conversation path>" once the links are on, then reads commands from
standard input: "poke <item> <value>" pokes through its own conversation and
prints "poked"; "stop <item>" ends its advise link and prints "stopped". With --hang each advise is answered only after a long wait."""
import argparse
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SINK = "com.orvane.NBSetup.DDEAdviseSink"
CONVERSATION = "com.orvane.NBSetup.DDEConversation"


class Sink(dbus.service.Object):
    def __init__(self, bus, path, hang):
        super().__init__(bus, path)
        self.hang = hang

    @dbus.service.method(SINK, in_signature="ssay", out_signature="")
    def OnAdvise(self, topic, item, data):
        if self.hang:
            time.sleep(self.hang)
        print(f"advise {topic} {item} {bytes(data).decode('latin-1')}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("items", nargs="*")
    parser.add_argument("--hang", type=float, default=0)
    options = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    dde = bus.get_object("com.orvane.NBSetup", "/DDE")
    path = dde.Connect("NBSetup", "DATA", dbus_interface="com.orvane.NBSetup.DDE")
    conversation = dbus.Interface(bus.get_object("com.orvane.NBSetup", path), CONVERSATION)
    Sink(bus, "/AdviseSink", options.hang)
    for item in options.items:
        conversation.AdviseStart(item, "CF_TEXT", dbus.ObjectPath("/AdviseSink"))
    print(f"ready {path}", flush=True)

    def command(source, condition):
        line = sys.stdin.readline()
        if not line:
            GLib.MainLoop().quit()
            return False
        words = line.split(" ", 2)
        if words[0] == "poke":
            conversation.Poke(words[1], "CF_TEXT", dbus.ByteArray(words[2].rstrip("\n").encode()),
                              reply_handler=lambda: print("poked", flush=True),
                              error_handler=lambda e: print(f"error {e}", flush=True))
        elif words[0] == "stop":
            conversation.AdviseStop(words[1].rstrip("\n"),
                                    reply_handler=lambda: print("stopped", flush=True),
                                    error_handler=lambda e: print(f"error {e}", flush=True))
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
