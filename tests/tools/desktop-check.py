#!/usr/bin/python3
"""Uses the program as a screen reader user does: through the accessibility interface (AT-SPI)
alone. Run inside a D-Bus session on a display with the program started with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (tests/scripts/desktop-accessibility.sh and
desktop-window-manager.sh do that).

  desktop-check.py page [SHOTS]
      the page's roles and names, Eliminar and back by the accessibility action, the file
      dialog (Spanish, the program's filter, PERFIL.ICC and gris.Icm of the folder the program
      started in listed, notes.txt not), both lists read as a screen reader reads them (named
      by their chosen item, labelled by Impresora and Archivo(s)) once PERFIL.ICC is chosen,
      closing; with SHOTS, screenshots of the sheet and the file dialog go there (xwd and
      convert).
  desktop-check.py cancel-under-wm [SHOTS]
      while a download waits with the off-line box up (the caller starts it, to a stopped
      queue), a click on the sheet, then a click on the progress window's Cancelar with the
      pointer (xdotool); with SHOTS, a screenshot of the screen after the click on the sheet.

  desktop-check.py printers QUEUE... [--not QUEUE...]
      the printer list of the open sheet holds every QUEUE named and none after --not; the
      sheet shows no message box.

Exit status 0 when every check passes; the first failure is printed and ends the run.
"""
import os
import subprocess
import sys
import time

import pyatspi

DEADLINE = 30.0


def fail(message):
    print("desktop-check: FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def until(what, probe, seconds=DEADLINE):
    """Polls probe() until it returns something true, with a deadline."""
    end = time.monotonic() + seconds
    while True:
        try:
            value = probe()
        except Exception:  # the tree changes under us while windows come and go
            value = None
        if value:
            return value
        if time.monotonic() > end:
            fail(what)
        time.sleep(0.05)


def application():
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name.lower().startswith("orvanta"):
                return app
        return None

    return until("the program does not show on the accessibility bus", find)


def descendants(node, keep):
    found = []
    stack = [node]
    while stack:
        n = stack.pop()
        if n is None:
            continue
        try:
            if keep(n):
                found.append(n)
            stack.extend(n[i] for i in range(n.childCount))
        except Exception:
            pass
    return found


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find(app, role, name=None, only_showing=True):
    def keep(n):
        return (n.getRoleName() == role and (name is None or n.name == name)
                and (not only_showing or showing(n)))

    return descendants(app, keep)


def one(app, role, name=None, what=None):
    return until(what or "no %s named %r" % (role, name),
                 lambda: (find(app, role, name) or [None])[0])


def labelled_by(node):
    """The names of the labels a control names in its labelled-by relation."""
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def labelled(app, role, label, what):
    """The one showing control of role whose labelled-by relation names label."""
    return until(what, lambda: ([n for n in find(app, role) if label in labelled_by(n)]
                                or [None])[0])


def read_list(combo, label):
    """What a screen reader says of a list: its name, which must be the chosen item, and its
    label, which must be the one expected."""
    chosen, labels = combo.name, labelled_by(combo)
    print("screen reader: list %r, labelled by %s" % (chosen, labels))
    if not chosen:
        fail("the list labelled %r names no chosen item" % label)
    if label not in labels:
        fail("the list %r is labelled by %s, not %r" % (chosen, labels, label))
    return chosen


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def act(node, *names):
    action = node.queryAction()
    available = [action.getName(i) for i in range(action.nActions)]
    for i, n in enumerate(available):
        if n.lower() in names:
            action.doAction(i)
            return
    fail("%r offers no action %s, only %s" % (node.name, names, available))


def frames(app):
    return [n for n in app if n is not None and showing(n)]


def client_window(win):
    """The application's window inside a window manager's frame (or the window itself)."""
    tree = subprocess.run(["xwininfo", "-tree", "-id", win], capture_output=True,
                          text=True).stdout
    for line in tree.splitlines():
        parts = line.split()
        if len(parts) > 1 and parts[0].startswith("0x") and parts[1].startswith('"'):
            return parts[0]
    return win


def screenshot(folder, name, frame=None):
    """An accessible frame's window (or the whole screen), saved as PNG. Xvfb's picture of
    the whole screen leaves windows mapped late black, so a frame is taken by its own
    window."""
    out = os.path.join(folder, name + ".png")
    # For the eye only: windows just raised get a moment to repaint before the picture.
    time.sleep(0.5)
    args = ["-root"]
    if frame is not None:
        # The top-level window at the frame's middle holds it.
        x, y, w, h = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        args = ["-id", client_window(window_under(x + w // 2, y + h // 2))]
    xwd = subprocess.run(["xwd", "-silent"] + args, check=True, capture_output=True)
    subprocess.run(["convert", "xwd:-", out], input=xwd.stdout, check=True)
    print("screenshot: " + out)


def check_page(shots):
    app = application()
    sheet = until("no sheet window", lambda: (frames(app) or [None])[0])

    # Roles and names.
    radios = {r.name: r for r in find(app, "radio button", only_showing=False)}
    for name in ("Perfil", "Descargar", "Eliminar", "Disco", "Flash", "Memoria"):
        if name not in radios:
            fail("no radio button %r (radio buttons: %s; check boxes: %s)" % (
                name, sorted(radios), [c.name for c in find(app, "check box")]))
    if find(app, "check box", only_showing=False):
        fail("check boxes on the page: %s" % [c.name for c in find(app, "check box")])
    printers = labelled(app, "combo box", "Impresora", "no list labelled by Impresora")
    # The printer list reads its chosen printer (the demo's first PostScript queue).
    chosen = until("the printer list does not read its chosen printer",
                   lambda: printers.name if printers.name.startswith("Alpha_") else None)
    read_list(printers, "Impresora")
    print("radio buttons: %s; printer list labelled 'Impresora' reads %r" % (
        sorted(radios), chosen))
    if not checked(radios["Descargar"]) or checked(radios["Eliminar"]):
        fail("the page does not open with Descargar checked")
    one(app, "push button", "Descargar", "no push button Descargar")
    if shots:
        screenshot(shots, "sheet-download", sheet)

    # Eliminar by the accessibility action alone: the page answers as to a click.
    act(radios["Eliminar"], "toggle", "press", "click")
    until("Eliminar is not checked after its action", lambda: checked(radios["Eliminar"]))
    until("Descargar stays checked beside Eliminar", lambda: not checked(radios["Descargar"]))
    one(app, "push button", "Eliminar", "the push button does not read Eliminar")
    field = one(app, "text", "Archivo(s)", "no field named Archivo(s) for the name to delete")
    until("the file list is still shown",
          lambda: not [c for c in find(app, "combo box") if "Archivo(s)" in labelled_by(c)])
    print("Eliminar: checked alone, push button 'Eliminar', name field %r shown" % field.name)
    if shots:
        screenshot(shots, "sheet-delete", sheet)

    act(radios["Descargar"], "toggle", "press", "click")
    until("Descargar is not checked after its action", lambda: checked(radios["Descargar"]))
    until("Eliminar stays checked beside Descargar", lambda: not checked(radios["Eliminar"]))
    one(app, "push button", "Descargar", "the push button does not read Descargar again")
    labelled(app, "combo box", "Archivo(s)", "the file list is not shown again")
    until("the name field is still shown", lambda: not find(app, "text", "Archivo(s)"))
    print("Descargar: checked alone again, push button 'Descargar', file list shown")

    # The file dialog: Spanish, the program's filter, the upper-case file listed.
    act(one(app, "push button", "Examinar"), "press", "click")
    dialog = until("no file dialog Abrir",
                   lambda: [f for f in frames(app) if f.name == "Abrir"])[0]
    labels = {l.name for l in find(dialog, "label")}
    for spanish in ("Ver en:", "Ficheros de tipo:"):
        if spanish not in labels:
            fail("the file dialog has no label %r (labels: %s)" % (spanish, sorted(labels)))
    if "Look in:" in labels:
        fail("the file dialog speaks English")
    types = [c for c in find(dialog, "combo box")
             if c.name.startswith("rgbSource") or "Simulation" in c.name]
    if not types or types[0].name != "rgbSource / Simulation (*.icm; *.icc)":
        fail("filter text is %r" % [c.name for c in find(dialog, "combo box")])
    texts = [t.queryText().getText(0, -1) for t in find(dialog, "text")
             if "Text" in pyatspi.listInterfaces(t)]
    if "*.icc; *.icm" not in texts:
        fail("the file-name field does not start with '*.icc; *.icm' (fields: %s)" % texts)

    def cells():
        return {c.name for c in descendants(
            dialog, lambda n: n.getRoleName() in ("table cell", "list item"))}

    listed = until("PERFIL.ICC and gris.Icm are not listed",
                   lambda: (lambda c: c if {"PERFIL.ICC", "gris.Icm"} <= c else None)(cells()))
    if "notes.txt" in listed:
        fail("notes.txt is listed")
    buttons = {b.name for b in find(dialog, "push button")}
    if "Cancelar" not in buttons:
        fail("the file dialog has no Cancelar (buttons: %s)" % sorted(buttons))
    print("file dialog: labels %s, filter %r, listed %s" % (
        sorted(labels), types[0].name, sorted(n for n in listed if "." in n)))
    if shots:
        screenshot(shots, "file-dialog", dialog)
    act(one(dialog, "push button", "Cancelar"), "press", "click")
    until("the file dialog stays open", lambda: not [f for f in frames(app) if f.name == "Abrir"])

    # A file chosen by its name: the file list reads it as its chosen item.
    act(one(app, "push button", "Examinar"), "press", "click")
    dialog = until("no file dialog Abrir",
                   lambda: [f for f in frames(app) if f.name == "Abrir"])[0]
    name_field = until("no file-name field", lambda: [
        t for t in find(dialog, "text") if "EditableText" in pyatspi.listInterfaces(t)
        and t.queryText().getText(0, -1) == "*.icc; *.icm"][0])
    name_field.queryEditableText().setTextContents("PERFIL.ICC")
    until("the file-name field does not take PERFIL.ICC",
          lambda: name_field.queryText().getText(0, -1) == "PERFIL.ICC")
    act(one(dialog, "push button", "Abrir"), "press", "click")
    until("the file dialog stays open after Abrir",
          lambda: not [f for f in frames(app) if f.name == "Abrir"])
    files = labelled(app, "combo box", "Archivo(s)", "no list labelled by Archivo(s)")
    until("the file list does not read the chosen file",
          lambda: files.name.endswith("/PERFIL.ICC"))
    read_list(files, "Archivo(s)")
    if shots:
        screenshot(shots, "sheet-file-chosen", sheet)

    # Close the sheet with its Cancelar.
    act(one(sheet, "push button", "Cancelar"), "press", "click")


def window_of(node):
    while node.parent is not None and node.parent.getRoleName() != "application":
        node = node.parent
    return node


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def pointer():
    shell = subprocess.run(["xdotool", "getmouselocation", "--shell"], check=True,
                           capture_output=True, text=True).stdout
    return dict(l.split("=", 1) for l in shell.split())


def move(x, y):
    # --sync waits for the pointer to move, and so for ever when it is there already.
    here = pointer()
    if (int(here["X"]), int(here["Y"])) != (x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)


def window_under(x, y):
    move(x, y)
    return pointer().get("WINDOW")


def click(x, y):
    move(x, y)
    subprocess.run(["xdotool", "click", "1"], check=True)


def check_cancel_under_wm(shots):
    app = application()
    sheet = until("no sheet window", lambda: (frames(app) or [None])[0])
    # The test build's script has started the download; the queue is stopped.
    box = until("no off-line box", lambda: [
        l for l in find(app, "label") if l.name == "La impresora está fuera de línea"])[0]
    cancel = until("no progress window with Cancelar",
                   lambda: [b for b in find(app, "push button", "Cancelar")
                            if b.getState().contains(pyatspi.STATE_ENABLED)])[0]
    cx, cy, cw, ch = extents(cancel)
    px, py = cx + cw // 2, cy + ch // 2
    # A point of the sheet away from the box and the progress window: near its bottom left.
    sx, sy, sw, sh = extents(sheet)
    spot = (sx + 12, sy + sh - 12)
    progress_window = window_under(px, py)
    sheet_window = window_under(*spot)
    if progress_window == sheet_window:
        fail("Cancelar is covered by the sheet before any click")
    click(*spot)
    until("after a click on the sheet the progress window is below it",
          lambda: window_under(px, py) == progress_window, 5)
    print("click on the sheet (%d,%d): the window at Cancelar (%d,%d) is still the progress "
          "window %s (sheet %s)" % (spot[0], spot[1], px, py, progress_window, sheet_window))
    if shots:
        screenshot(shots, "screen-after-sheet-click")
        screenshot(shots, "progress-window", window_of(cancel))
        screenshot(shots, "offline-box", window_of(box))
    click(px, py)
    until("the progress window stays after Cancelar",
          lambda: not find(app, "push button", "Cancelar") or
          all(not showing(b) for b in find(app, "push button", "Cancelar")
              if extents(b) == (cx, cy, cw, ch)), 15)
    print("Cancelar pressed with the pointer: the progress window is gone")


def check_printers(wanted, unwanted):
    app = application()
    until("no sheet window", lambda: (frames(app) or [None])[0])
    printers = labelled(app, "combo box", "Impresora", "no list labelled by Impresora")

    def items():
        names = [n.name for n in descendants(printers, lambda n: n.getRoleName() in (
            "list item", "menu item", "table cell")) if n is not printers]
        return names if all(w in names for w in wanted) else None

    listed = until("the printer list does not hold %s" % wanted, items)
    print("printer list: %s" % listed)
    for name in unwanted:
        if name in listed:
            fail("the printer list holds %s" % name)
    # The sheet is the program's one window; a message box would be a second one.
    windows = ["%s %r" % (f.getRoleName(), f.name) for f in frames(app)]
    if len(windows) != 1:
        fail("the program shows %d windows: %s" % (len(windows), windows))


def main(argv):
    if len(argv) >= 3 and argv[1] == "printers":
        rest = argv[2:]
        cut = rest.index("--not") if "--not" in rest else len(rest)
        check_printers(rest[:cut], rest[cut + 1:])
        print("desktop-check: passed")
        return 0
    if len(argv) in (2, 3) and argv[1] == "page":
        check_page(argv[2] if len(argv) > 2 else None)
    elif len(argv) in (2, 3) and argv[1] == "cancel-under-wm":
        check_cancel_under_wm(argv[2] if len(argv) > 2 else None)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    print("desktop-check: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
