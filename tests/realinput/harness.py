"""What the real-input tests stand on: a private X display with a session bus and an accessibility
bus, the program started on it with a profile of its own, real input through xdotool, the
program's widgets read as a screen reader reads them (AT-SPI), and pages served on 127.0.0.1.

Every wait polls a condition until a deadline; nothing here sleeps for a fixed time in the hope
that something has happened.
"""
import ctypes
import ctypes.util
import http.server
import os
import random
import shutil
import signal
import socketserver
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

# Generous: a first start of the engine on a busy two-core machine takes seconds.
TIMEOUT = float(os.environ.get("VL_REALINPUT_TIMEOUT", "30"))
SCREEN = "1280x900x24"


class Timeout(AssertionError):
    pass


def wait_for(what, probe, until=bool, timeout=TIMEOUT, interval=0.1):
    """Polls probe() until until(its value) is true and returns the value; fails naming what was
    awaited and what probe() last said (its value, or the error it raised)."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            value = probe()
            if until(value):
                return value
            last = repr(value)
        except AssertionError:  # the program is gone: no use waiting
            raise
        except Exception as e:  # a widget read racing a change of the window: try again
            last = f"{type(e).__name__}: {e}"
        if time.monotonic() > deadline:
            raise Timeout(f"timed out after {timeout:.0f} s waiting for {what} (last seen: {last})")
        time.sleep(interval)


def holds(what, probe, seconds):
    """Checks that probe() stays true for the given time: for a change that must NOT happen, which
    no event announces (a delayed selection opening a node, say)."""
    deadline = time.monotonic() + seconds
    reads = 0
    while time.monotonic() < deadline:
        try:
            value = probe()
        except Exception:  # a widget read racing a change of the window
            time.sleep(0.05)
            continue
        reads += 1
        if not value:
            raise AssertionError(f"{what} no longer holds (now: {value!r})")
        time.sleep(0.05)
    if not reads:
        raise AssertionError(f"{what}: no read succeeded")


def _need(tool):
    path = shutil.which(tool)
    if not path:
        raise RuntimeError(f"{tool} is not installed (scripts/vestaline.sh install installs it)")
    return path


class Session:
    """An Xvfb display, a D-Bus session bus and the accessibility bus on it. All three run in
    process groups of their own, ended by their ids when the session ends."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.procs = []
        self.display = None
        self.bus = None

    def start(self):
        xvfb = _need("Xvfb")
        launcher = next((p for p in ("/usr/libexec/at-spi-bus-launcher",
                                     "/usr/lib/at-spi2-core/at-spi-bus-launcher")
                         if os.path.exists(p)), None)
        if not launcher:
            raise RuntimeError("at-spi-bus-launcher not found (package at-spi2-core)")
        _need("dbus-daemon")
        _need("xdotool")
        try:
            import gi
            gi.require_version("Atspi", "2.0")
        except (ImportError, ValueError) as e:
            raise RuntimeError(f"{sys.executable} cannot read the accessibility bus ({e}): "
                               "python3-gi and gir1.2-atspi-2.0 are needed") from e

        self.display = self._start_display(xvfb)

        r, w = os.pipe()
        self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                     f"--print-address={w}"], pass_fds=(w,))
        os.close(w)
        with os.fdopen(r) as pipe:
            self.bus = pipe.readline().strip()
        if not self.bus:
            raise RuntimeError("dbus-daemon did not start")

        self.runtime = os.path.join(self.workdir, "runtime")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        self._spawn([launcher, "--launch-immediately"], env=self.env())
        # This process reads the widgets too: the accessibility library finds the bus through
        # these when it first starts.
        os.environ.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus,
                          XDG_RUNTIME_DIR=self.runtime)
        wait_for("the accessibility bus", self._a11y_bus_up)

    def _start_display(self, xvfb):
        """An Xvfb on a display number of its own: a random one above those that xvfb-run and
        the usual tools take, so that displays other tests start and end beside this one never
        share its number."""
        rng = random.Random()
        for _ in range(20):
            number = rng.randrange(300, 3000)
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            # Xvfb writes the number to the pipe once it accepts clients, and ends at once
            # when the number is taken after all. Without -noreset it starts afresh whenever
            # its last client leaves (each xdotool call is one), refusing clients meanwhile.
            r, w = os.pipe()
            proc = self._spawn([xvfb, f":{number}", "-displayfd", str(w), "-screen", "0", SCREEN,
                                "-nolisten", "tcp", "-noreset"], pass_fds=(w,))
            os.close(w)
            with os.fdopen(r) as pipe:
                ready = pipe.readline().strip()
            display = f":{number}"
            if ready == str(number) and subprocess.run(
                    ["xdotool", "getdisplaygeometry"], env={"DISPLAY": display},
                    capture_output=True).returncode == 0:
                return display
            _end_group(proc)
            self.procs.remove(proc)
        raise RuntimeError("no X display could be started")

    def _a11y_bus_up(self):
        from gi.repository import Gio, GLib
        conn = Gio.DBusConnection.new_for_address_sync(
            self.bus, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        try:
            reply = conn.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                   None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 2000, None)
            return bool(reply.unpack()[0])
        finally:
            conn.close_sync(None)

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if k in ("PATH", "LANG", "LC_ALL", "TZ")}
        env.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus,
                   XDG_RUNTIME_DIR=self.runtime)
        env.update(extra)
        return env

    def _spawn(self, argv, **kw):
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        proc = spawn(argv, **kw)
        self.procs.append(proc)
        return proc

    def stop(self):
        # The launcher starts the accessibility bus and its registry in its own group.
        for proc in reversed(self.procs):
            _end_group(proc)
        self.procs = []

    # Real input, as the X server delivers it.
    def xdotool(self, *args):
        out = subprocess.run(["xdotool", *map(str, args)], env=self.env(), capture_output=True,
                             text=True, timeout=TIMEOUT)
        if out.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(map(str, args))}: {out.stderr.strip()}")
        return out.stdout.strip()

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", 30, text)

    def pointer(self):
        """Where the pointer is: x, y and the top-level window under it."""
        where = dict(line.split("=", 1) for line in
                     self.xdotool("getmouselocation", "--shell").split() if "=" in line)
        return int(where["X"]), int(where["Y"]), where.get("WINDOW", "0")

    def move(self, x, y):
        # "--sync" waits for the pointer to move, forever when it is there already.
        if self.pointer()[:2] != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    def click(self, x, y, button=1):
        """Clicks at x, y, giving the window there the keyboard focus first, as a window manager
        does on a click (there is none here)."""
        self.move(x, y)
        self.focus_window_under_pointer()
        self.xdotool("click", button)

    def click_until(self, what, x, y, probe, until=bool, retry=3.0, timeout=TIMEOUT):
        """Clicks at x, y until probe() passes until(), clicking again every retry seconds: a page
        drops the input it gets before its first paint, which nothing outside it reports."""
        deadline = time.monotonic() + timeout
        while True:
            self.click(x, y)
            try:
                return wait_for(what, probe, until,
                                timeout=min(retry, max(0.1, deadline - time.monotonic())))
            except Timeout:
                if time.monotonic() >= deadline:
                    raise

    def focus_window_under_pointer(self):
        window = self.pointer()[2]
        if window != "0":
            self.xdotool("windowfocus", "--sync", window)

    def drag(self, start, end, steps=12):
        """Presses the left button at start, moves to end in small steps (a drag starts only
        after the pointer has travelled a little) and releases it there."""
        self.move(*start)
        self.xdotool("mousedown", 1)
        (x0, y0), (x1, y1) = start, end
        for i in range(1, steps + 1):
            self.xdotool("mousemove", "--sync", x0 + (x1 - x0) * i // steps,
                         y0 + (y1 - y0) * i // steps)
            time.sleep(0.03)  # pacing only: each step is its own motion event for the drag
        self.xdotool("mouseup", 1)


def spawn(argv, **kw):
    """Starts argv in a process group of its own, which ends when this process does, even when
    it is killed (a test's timeout): the display, buses and program never outlive their test."""
    if shutil.which("setpriv"):
        argv = ["setpriv", "--pdeathsig", "TERM", "--", *argv]
    return subprocess.Popen(argv, start_new_session=True, **kw)


def _end_group(proc, grace=5.0):
    if proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()


class Program:
    """The program under test with a fresh profile: HOME and the XDG folders under workdir, so
    its tree store is workdir/data/Vestaline/tree.sqlite."""

    def __init__(self, session, executable, args, workdir):
        self.session = session
        self.home = os.path.join(workdir, "home")
        self.data = os.path.join(workdir, "data")
        for d in (self.home, self.data, os.path.join(workdir, "config"),
                  os.path.join(workdir, "cache")):
            os.makedirs(d, exist_ok=True)
        env = session.env(
            HOME=self.home, XDG_DATA_HOME=self.data,
            XDG_CONFIG_HOME=os.path.join(workdir, "config"),
            XDG_CACHE_HOME=os.path.join(workdir, "cache"),
            QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
            print("realinput: running as root: QTWEBENGINE_DISABLE_SANDBOX=1 for the program "
                  "(Chromium has no sandbox for root)", file=sys.stderr)
        self.log_path = os.path.join(workdir, "program.log")
        self.log = open(self.log_path, "wb")
        self.proc = spawn([executable, *args], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.pid = self.proc.pid
        wait_for("the program's window", self._main_window)
        self.ax = Accessible(self.pid)

    def _main_window(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"the program ended with exit code {self.proc.returncode}; "
                                 f"its output:\n{self.output()}")
        # Titled from the start ("Loading..."), unlike the engine's views, which are X windows
        # of their own; larger than any dialog. Qt makes the window anew once it holds a page
        # (another kind of surface), so it is looked up again on every read.
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                             env=self.session.env(), capture_output=True, text=True)
        best, area = None, 0
        for window in out.stdout.split():
            if not self._name(window):
                continue
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                      env=self.session.env(), capture_output=True, text=True).stdout
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            size = int(values.get("WIDTH", 0)) * int(values.get("HEIGHT", 0))
            if size > area:
                best, area = window, size
        return best

    def windows(self):
        """The program's X windows on screen, pop-up menus included."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                             env=self.session.env(), capture_output=True, text=True)
        return set(out.stdout.split())

    def _name(self, window):
        return subprocess.run(["xdotool", "getwindowname", window], env=self.session.env(),
                              capture_output=True, text=True).stdout.rstrip("\n")

    @property
    def store_path(self):
        return os.path.join(self.data, "Vestaline", "tree.sqlite")

    def title(self):
        window = self._main_window()
        return self._name(window) if window else ""

    def wait_title(self, want, what=None, timeout=TIMEOUT):
        """Waits for the window title to be want (a string) or to pass want (a function)."""
        def probe():
            title = self.title()
            return title if (want(title) if callable(want) else title == want) else _Seen(title)
        named = f"window title {want!r}" if isinstance(want, str) else "the window title"
        return wait_for(f"{what} ({named})" if what else named, probe, timeout=timeout)

    def output(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")[-4000:]

    def close(self, timeout=TIMEOUT):
        """Closes the window as its close button does and waits for the program to end; fails
        on any exit code but 0."""
        if self.proc.poll() is None:
            window = self._main_window()
            if window:
                close_window(self.session.display, int(window))
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                raise AssertionError(f"the program did not end within {timeout:.0f} s of its "
                                     "window's close")
        if self.proc.returncode != 0:
            raise AssertionError(f"the program ended with exit code {self.proc.returncode}; "
                                 f"its output:\n{self.output()}")

    def kill(self):
        _end_group(self.proc)
        self.log.close()

    def stored_nodes(self):
        """The store's nodes after the program has ended, as {id: row}."""
        db = sqlite3.connect(f"file:{self.store_path}?mode=ro", uri=True)
        try:
            db.row_factory = sqlite3.Row
            return {r["id"]: dict(r) for r in db.execute("SELECT * FROM node ORDER BY parent, position")}
        finally:
            db.close()


def close_window(display, window):
    """Asks a top-level window to close as a window manager's close button does: the client
    message WM_DELETE_WINDOW (xdotool has no command for it; windowclose destroys the window)."""
    c = ctypes
    x11 = c.CDLL(c.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = c.c_void_p
    x11.XOpenDisplay.argtypes = [c.c_char_p]
    x11.XInternAtom.restype = c.c_ulong
    x11.XInternAtom.argtypes = [c.c_void_p, c.c_char_p, c.c_int]
    x11.XSendEvent.argtypes = [c.c_void_p, c.c_ulong, c.c_int, c.c_long, c.c_void_p]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [c.c_void_p]

    class ClientMessage(c.Structure):
        _fields_ = [("type", c.c_int), ("serial", c.c_ulong), ("send_event", c.c_int),
                    ("display", c.c_void_p), ("window", c.c_ulong), ("message_type", c.c_ulong),
                    ("format", c.c_int), ("data", c.c_long * 5)]

    class XEvent(c.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", c.c_long * 24)]

    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, window, 0, 0, c.byref(event))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


class _Seen(str):
    """A false value that still says what was seen, for the timeout's message."""

    def __bool__(self):
        return False


class Accessible:
    """The program's widgets over AT-SPI, read afresh on every call (no cache)."""

    def __init__(self, pid):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        self.Atspi = Atspi
        self.S, self.R = Atspi.StateType, Atspi.Role
        self.pid = pid
        self.app = wait_for("the program on the accessibility bus", self._find_app)

    def _find_app(self):
        desk = self.Atspi.get_desktop(0)
        for i in range(desk.get_child_count()):
            app = desk.get_child_at_index(i)
            if app is not None and app.get_process_id() == self.pid:
                app.set_cache_mask(self.Atspi.Cache.NONE)
                return app
        return None

    def states(self, obj):
        return set(obj.get_state_set().get_states())

    def showing(self, obj):
        return obj is not None and self.S.SHOWING in self.states(obj)

    def windows(self):
        """The program's showing top-level windows: frames, dialogs, menus."""
        out = []
        for i in range(self.app.get_child_count()):
            w = self.app.get_child_at_index(i)
            if w is not None and self.showing(w):
                out.append(w)
        return out

    def frame(self):
        frames = [w for w in self.windows() if w.get_role() == self.R.FRAME]
        if not frames:
            raise LookupError("no showing main window")
        return frames[0]

    def walk(self, obj, depth=0):
        """Depth first; stays out of web pages and of the tree's rows."""
        yield obj
        role = obj.get_role()
        if role in (self.R.DOCUMENT_WEB, self.R.DOCUMENT_FRAME, self.R.TREE, self.R.TREE_TABLE) \
                or depth > 25:
            return
        for i in range(obj.get_child_count()):
            child = obj.get_child_at_index(i)
            if child is not None:
                yield from self.walk(child, depth + 1)

    def find(self, root, pred):
        return next((o for o in self.walk(root) if pred(o)), None)

    def extents(self, obj):
        e = obj.get_extents(self.Atspi.CoordType.SCREEN)
        return e.x, e.y, e.width, e.height

    def centre(self, obj):
        x, y, w, h = self.extents(obj)
        return x + w // 2, y + h // 2

    def text(self, obj):
        return self.Atspi.Text.get_text(obj, 0, self.Atspi.Text.get_character_count(obj))

    # The main window's parts.
    def tree(self):
        trees = [o for o in self.walk(self.frame()) if o.get_role() in (self.R.TREE, self.R.TREE_TABLE)]
        return next((t for t in trees if self.showing(t)), trees[0] if trees else None)

    def address_bar(self):
        return self.find(self.frame(), lambda o: o.get_role() == self.R.TEXT
                         and "EditableText" in o.get_interfaces())

    def status_bar(self):
        return self.find(self.frame(), lambda o: o.get_role() == self.R.STATUS_BAR)

    def page_area(self):
        """The page area beside the tree: its caption for "no page" and the stacked pages."""
        caption = self.find(self.frame(), lambda o: o.get_role() == self.R.LABEL
                            and o.get_name() == "No page to display")
        if caption is None:
            raise LookupError("no page area")
        x, y, w, h = self.extents(caption.get_parent())
        return (x, y, w, h) if w > 0 and h > 0 else None

    def rows(self):
        """The tree's visible rows, top to bottom: dicts of text, level, centre, selected."""
        tree = self.tree()
        if tree is None:
            raise LookupError("no tree")
        rows = []
        for r in range(self.Atspi.Table.get_n_rows(tree)):
            cell = self.Atspi.Table.get_accessible_at(tree, r, 0)
            if cell is None:
                raise LookupError(f"row {r} vanished while read")
            x, y, w, h = self.extents(cell)
            st = self.states(cell)
            rows.append(dict(text=cell.get_name(), x=x, centre=(x + w // 2, y + h // 2),
                             box=(x, y, w, h), selected=self.S.SELECTED in st,
                             focused=self.S.FOCUSED in st))
        return rows

    def row(self, text):
        hits = [r for r in self.rows() if r["text"] == text]
        if len(hits) != 1:
            raise LookupError(f"{len(hits)} rows read {text!r}")
        return hits[0]

    def status_texts(self):
        bar = self.status_bar()
        if bar is None:
            return []
        labels = [bar.get_child_at_index(i) for i in range(bar.get_child_count())]
        return [l.get_name() or "" for l in labels
                if l is not None and l.get_role() == self.R.LABEL and self.showing(l)]

    def panes(self):
        """Which of tree, address bar and status bar are showing."""
        return dict(tree=self.showing(self.tree()), address=self.showing(self.address_bar()),
                    status=self.showing(self.status_bar()))

    def focus(self):
        """tree, address or other: where the keyboard focus is in the main window."""
        for o in self.walk(self.frame()):
            if self.S.FOCUSED in self.states(o):
                if o.get_role() in (self.R.TREE, self.R.TREE_TABLE):
                    return "tree"
                if o.get_role() == self.R.TEXT:
                    return "address"
        return "other"

    def menu_items(self):
        """The items of the showing pop-up menu: {text: item}."""
        for w in self.windows():
            if w.get_role() in (self.R.POPUP_MENU, self.R.MENU):
                items = {}
                for i in range(w.get_child_count()):
                    item = w.get_child_at_index(i)
                    if item is not None and item.get_role() in (self.R.MENU_ITEM, self.R.MENU,
                                                                 self.R.CHECK_MENU_ITEM):
                        items[item.get_name()] = item
                return items
        return {}

    def dialog(self, title):
        """The showing dialog of that title once it takes keys: active, with the keyboard focus
        in one of its text fields (a file dialog's file name)."""
        dialog = next((w for w in self.windows() if w.get_role() in
                       (self.R.DIALOG, self.R.FILE_CHOOSER) and w.get_name() == title), None)
        if dialog is None or self.S.ACTIVE not in self.states(dialog):
            return None
        focused = self.find(dialog, lambda o: o.get_role() == self.R.TEXT
                            and self.S.FOCUSED in self.states(o))
        return dialog if focused is not None else None


class Pages:
    """A small HTTP server on 127.0.0.1, on a port of its own. routes maps a path to a function
    of the request handler that answers it; each request's path is recorded in order."""

    def __init__(self, routes):
        self.routes = routes
        self.requests = []
        pages = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                pages.requests.append(self.path)
                answer = pages.routes.get(self.path.split("?")[0])
                if answer is None:
                    self.send_error(404)
                    return
                answer(self)

            def log_message(self, *args):
                pass

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.server.server_address[1]}{path}"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def html(body, title):
    """A route that answers with a small HTML page."""
    def answer(handler):
        data = (f"<!DOCTYPE html><html><head><meta charset='utf-8'><title>{title}</title></head>"
                f"<body style='margin:0'>{body}</body></html>").encode()
        handler.send_response(200)
        handler.send_header("Content-Type", "text/html; charset=utf-8")
        handler.send_header("Content-Length", str(len(data)))
        handler.end_headers()
        handler.wfile.write(data)
    return answer


def workdir():
    return tempfile.mkdtemp(prefix="vl-realinput-")
