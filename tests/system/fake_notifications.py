#!/usr/bin/env python3
"""A stand-in for the desktop's notification service (org.freedesktop.Notifications) on the
session bus it is given: it keeps every notice it is sent and, when the test asks through its
interface org.parvane.Test, plays the user's click on a notice (ActionInvoked).

    fake_notifications.py BUS_ADDRESS

Plain bodies only (no "body-markup"), so what arrives is the text as the client sends it.
"""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
TEST = "org.parvane.Test"


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.notices = []  # every Notify, in order
        self.closed = []  # ids the client closed
        self.next_id = 1

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return "fake", "parvane tests", "1", "1.2"

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        notice_id = int(replaces_id) or self.next_id
        if notice_id == self.next_id:
            self.next_id += 1
        self.notices.append({
            "id": notice_id, "replaces": int(replaces_id), "app_name": str(app_name),
            "app_icon": str(app_icon), "summary": str(summary), "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": {str(k): (bool(v) if isinstance(v, dbus.Boolean) else str(v))
                      for k, v in hints.items()},
        })
        return notice_id

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, notice_id):
        self.closed.append(int(notice_id))
        self.NotificationClosed(notice_id, 3)

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, notice_id, reason):
        pass

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, notice_id, action_key):
        pass

    @dbus.service.method(TEST, in_signature="", out_signature="s")
    def Record(self):
        return json.dumps({"notices": self.notices, "closed": self.closed}, ensure_ascii=False)

    @dbus.service.method(TEST, in_signature="us", out_signature="")
    def Invoke(self, notice_id, action_key):
        self.ActionInvoked(notice_id, action_key)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    service = Notifications(bus)
    # Claimed last, so that a client finds every method there once the name is owned.
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    GLib.MainLoop().run()
    del service, name


if __name__ == "__main__":
    main()
