"""A window manager that has stalled: it takes over the X server's map
requests (as every manager does) and never carries one out, so no window
of another client is ever shown. Prints "ready" once it holds the requests,
then reads and drops the server's events until it is killed.

Usage: python3 tests/e2e/stalled_manager.py   (with DISPLAY set)
"""
import ctypes
import sys

xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

SUBSTRUCTURE_REDIRECT_MASK = 1 << 20

display = xlib.XOpenDisplay(None)
if not display:
    print("stalled manager: the X server cannot be reached")
    sys.exit(2)
xlib.XSelectInput(display, xlib.XDefaultRootWindow(display), SUBSTRUCTURE_REDIRECT_MASK)
xlib.XSync(display, 0)
print("ready", flush=True)
event = ctypes.create_string_buffer(192)  # room for any XEvent
while True:
    xlib.XNextEvent(display, event)
