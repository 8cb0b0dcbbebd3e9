"""Whether the running IBus composes: a client of its own types "a" into an
input context of its own and prints what the engine shows (the preedit text)
and commits. Exit 0 when the preedit or the commit holds あ, as Anthy in
hiragana mode gives; 1 when not; 2 when IBus cannot be reached.

Usage: /usr/bin/python3 tests/e2e/ime_probe.py   (the system's python3,
whose gi module has IBus), with the session bus and HOME of the IBus daemon.
"""
import sys

import gi

gi.require_version("IBus", "1.0")
from gi.repository import GLib, IBus  # noqa: E402

IBus.init()
bus = IBus.Bus()
if not bus.is_connected():
    print("ime probe: IBus cannot be reached")
    sys.exit(2)
context = bus.create_input_context("kelmora-ime-probe")
seen = []
context.connect("update-preedit-text", lambda _c, text, _cursor, _visible: seen.append(text.get_text()))
context.connect("commit-text", lambda _c, text: seen.append(text.get_text()))
context.set_capabilities(IBus.Capabilite.PREEDIT_TEXT | IBus.Capabilite.FOCUS)
context.focus_in()
engine = context.get_engine()
# The key "a" (keycode 38 of X, 30 of the kernel), pressed and released.
context.process_key_event(IBus.a, 30, 0)
context.process_key_event(IBus.a, 30, IBus.ModifierType.RELEASE_MASK)
loop = GLib.MainLoop()
GLib.timeout_add(500, loop.quit)
loop.run()
shown = [text for text in seen if text]
print(f"ime probe: engine {engine.get_name() if engine else None}, 'a' shows {shown}")
sys.exit(0 if "あ" in shown else 1)
