#!/usr/bin/python3
"""An assistive tool for the AT-SPI test: reads Selvane's window through the
desktop's accessibility bus, as a screen reader does, and presses an element.

  atspi_client.py tree            one JSON object: the window and its nodes
  atspi_client.py press LABEL     runs the default action of the node named LABEL

Prints {"error": TEXT} and exits 1 when the application or the node is not
there (yet: the caller asks again).
"""
import json
import sys

import pyatspi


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
    return {
        "name": node.name,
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
        for node in window:
            if node is not None and node.name == label:
                action = node.queryAction()
                names = [action.getName(i).lower() for i in range(action.nActions)]
                if "press" not in names:
                    fail("%s has no press action (%s)" % (label, names))
                # Read first: the press may take the node out of the tree.
                pressed = node.description
                done = action.doAction(names.index("press"))
                print(json.dumps({"pressed": pressed, "done": bool(done)}))
                return
        fail("no node named " + label)
    fail("unknown command " + sys.argv[1])


main()
