#!/usr/bin/python3
"""Asks an X window to close as a window manager does when its close button is
pressed (a WM_DELETE_WINDOW message).  Usage: close-window.py [--on-enter] WINDOW-ID
With --on-enter it connects, prints "ready", and sends the message once a line
arrives on standard input, so a caller can time the close without this
script's own start-up."""
import sys

from Xlib import X, display, protocol

on_enter = sys.argv[1] == "--on-enter"
connection = display.Display()
window = connection.create_resource_object("window", int(sys.argv[-1]))
protocols = connection.intern_atom("WM_PROTOCOLS")
delete = connection.intern_atom("WM_DELETE_WINDOW")
message = protocol.event.ClientMessage(window=window, client_type=protocols,
                                       data=(32, [delete, X.CurrentTime, 0, 0, 0]))
if on_enter:
    print("ready", flush=True)
    sys.stdin.readline()
window.send_event(message, event_mask=X.NoEventMask)
connection.flush()
