#!/usr/bin/python3
"""An assistive tool for the AT-SPI test: reads Selvane's window through the
desktop's accessibility bus, as a screen reader does, and presses an element.

  atspi_client.py tree            one JSON object: the window and its nodes
  atspi_client.py press LABEL [ID]
                                  runs the Press action of the node named
                                  LABEL; with ID, then listens until the
                                  window announces a new child with that id
                                  (or 10 seconds pass) and lists what it heard

Prints {"error": TEXT} and exits 1 when the application or the node is not
there (yet: the caller asks again).
"""
import json
import sys

import pyatspi
from gi.repository import GLib


def selvane_window():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name != "selvane":
            continue
        for window in app:
            if window is not None and window.getRole() == pyatspi.ROLE_FRAME:
                return window
    return None


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return [e.x, e.y, e.width, e.height]


def describe(node):
    try:
        action = node.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        actions = []
    try:
        text = node.queryText().getText(0, -1)
    except NotImplementedError:
        text = None
    return {
        "name": node.name,
        "text": text,
        "id": node.description,
        "role": node.getRoleName(),
        "states": sorted(pyatspi.stateToString(s) for s in node.getState().getStates()),
        "extents": extents(node),
        "actions": actions,
        "children": [describe(c) for c in node if c is not None],
    }


def fail(text):
    print(json.dumps({"error": text}))
    sys.exit(1)


def main():
    window = selvane_window()
    if window is None:
        fail("no selvane window on the accessibility bus")
    if sys.argv[1] == "tree":
        print(json.dumps(describe(window)))
        return
    if sys.argv[1] == "press":
        label = sys.argv[2]
        wanted = sys.argv[3] if len(sys.argv) > 3 else None
        node = next((n for n in window if n is not None and n.name == label), None)
        if node is None:
            fail("no node named " + label)
        action = node.queryAction()
        names = [action.getName(i).lower() for i in range(action.nActions)]
        if "press" not in names:
            fail("%s has no press action (%s)" % (label, names))
        # Read first: the press may take the node out of the tree.
        out = {"pressed": node.description}
        if wanted is None:
            out["done"] = bool(action.doAction(names.index("press")))
            print(json.dumps(out))
            return
        heard = []

        def on_event(event):
            child = event.any_data if event.type.startswith("object:children-changed") else None
            heard.append([event.type, event.source.description if event.source else "",
                          child.description if child is not None else ""])
            if child is not None and event.type.endswith(":add") and heard[-1][2] == wanted:
                pyatspi.Registry.stop()

        # Registered before the press: the registry tells the program of the
        # listener before this client can send the press.
        pyatspi.Registry.registerEventListener(on_event, "object:children-changed",
                                               "object:property-change:accessible-name", "focus:")

        def press():
            out["done"] = bool(action.doAction(names.index("press")))
            return False

        GLib.idle_add(press)
        GLib.timeout_add_seconds(10, lambda: pyatspi.Registry.stop() or False)
        pyatspi.Registry.start()
        out["heard"] = heard
        print(json.dumps(out))
        return
    fail("unknown command " + sys.argv[1])


main()
