#!/usr/bin/python3
"""Real input: the built program on an X display of its own, driven by real key presses, clicks
and drags (xdotool), read through its window title, its widgets over the accessibility bus and
the store it leaves behind, on pages served from 127.0.0.1.

These catch what the offscreen tests cannot: the focus moving between a page's renderer and the
window's widgets, the engine's own handling of keys, real drags and dialogs, and a server that
misbehaves.

    realinput.py --program build/dev/vestaline [unittest arguments, e.g. RealInput.test_drag]

Each case starts a fresh display, buses, server and program with an empty profile.
"""
import os
import shutil
import signal
import socket
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Pages, Program, Session, holds, html, wait_for, workdir  # noqa: E402

PROGRAM = None

# A text field over most of the page, so that a click anywhere in the page's middle lands in it;
# what is typed into it becomes the page's title, which the window title shows.
FORM = html("<input id='f' autocomplete='off' style='width:100%;height:80vh;font-size:40px' "
            "onfocus=\"document.title = 'field focused'\" "
            "oninput=\"document.title = 'typed ' + this.value\">", "Form page")
START_PAGE_TITLE = "Vestaline"
CUT_SIZE = 200_000
CUT_SENT = 50_000


def deep_page(handler):
    """/deep?n=N: section N, all of it a link to section N + 1."""
    query = urllib.parse.parse_qs(urllib.parse.urlsplit(handler.path).query)
    n = int(query.get("n", ["0"])[0])
    html(f"<a href='/deep?n={n + 1}' style='display:block;height:80vh;font-size:40px'>deeper</a>",
         f"Reference manual, section {n}")(handler)


def cut_download(handler):
    """An attachment that announces CUT_SIZE bytes, sends CUT_SENT and hangs up."""
    handler.send_response(200)
    handler.send_header("Content-Type", "application/octet-stream")
    handler.send_header("Content-Disposition", 'attachment; filename="cut.bin"')
    handler.send_header("Content-Length", str(CUT_SIZE))
    handler.end_headers()
    handler.wfile.write(b"x" * CUT_SENT)
    handler.wfile.flush()
    handler.close_connection = True
    handler.connection.shutdown(socket.SHUT_RDWR)


class RealInput(unittest.TestCase):
    # One display and its buses for the cases run by one process: the accessibility library
    # keeps the first bus it was given. (ctest runs each case in a process of its own.)
    @classmethod
    def setUpClass(cls):
        cls.sessiondir = workdir()
        cls.addClassCleanup(shutil.rmtree, cls.sessiondir, ignore_errors=True)
        cls.session = Session(cls.sessiondir)
        cls.addClassCleanup(cls.session.stop)
        cls.session.start()

    def setUp(self):
        self.dir = workdir()
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.pages = Pages({
            "/a": html("<p>first</p>", "Page A"),
            "/b": html("<p>second</p>", "Page B"),
            "/c": html("<p>third</p>", "Page C"),
            "/form": FORM,
            "/saveme": html("<p>realinputmarker</p>", "Save me"),
            "/download": html("<a href='/cut' style='display:block;height:80vh;font-size:40px'>"
                              "the file</a>", "Download page"),
            "/cut": cut_download,
            "/deep": deep_page,
        })
        self.addCleanup(self.pages.stop)
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.kill()
            # Shown by ctest only when the case fails.
            print(f"--- the program's output ---\n{self.program.output()}", file=sys.stderr)

    def start(self, *paths):
        """Starts the program with the pages at these paths as its command line."""
        self.program = Program(self.session, PROGRAM, [self.pages.url(p) for p in paths],
                               os.path.join(self.dir, "profile"))
        return self.program, self.program.ax

    def type_into_page_field(self, text):
        """Clicks into the form page's text field and types text: the page's title shows it once
        the keys have reached the field."""
        program, ax = self.program, self.program.ax
        x, y, w, h = wait_for("the page on screen", ax.page_area)
        self.session.click_until("the click in the page's text field (window title 'field focused')",
                                 x + w // 2, y + h // 3, program.title, lambda t: t == "field focused")
        self.session.type(text)
        program.wait_title("typed " + text, "the keys in the page's text field")

    def test_new_instance_from_page_text_field(self):
        program, ax = self.start("/form")
        program.wait_title("Form page")
        self.type_into_page_field("abc")

        self.session.key("ctrl+t")
        program.wait_title(START_PAGE_TITLE, "the start page in a new instance")
        # The tree's first node (the form page) would open after the selection delay (75 ms):
        # the new instance has to stay for many times that, with no row picked in the tree.
        holds("the start page in a new instance, no tree row selected",
              lambda: program.title() == START_PAGE_TITLE
              and not any(r["selected"] for r in ax.rows()), 1.5)
        self.assertEqual([r["text"] for r in ax.rows()], ["typed abc"],
                         "the form page's node should stay the only node")
        self.assertEqual(ax.focus(), "address", "the keyboard focus should go to the address bar")

    def test_full_view_from_page_text_field(self):
        program, ax = self.start("/form")
        program.wait_title("Form page")
        shown = dict(tree=True, address=True, status=True)
        hidden = dict(tree=False, address=False, status=False)
        wait_for("tree, address bar and status bar showing", ax.panes, lambda p: p == shown)
        self.type_into_page_field("a")

        self.session.key("F11")
        wait_for("full view: tree, address bar and status bar hidden", ax.panes, lambda p: p == hidden)
        # The keys still go to the page's field: F11 again comes from there as well.
        self.session.type("b")
        program.wait_title("typed ab")
        self.session.key("F11")
        wait_for("tree, address bar and status bar back", ax.panes, lambda p: p == shown)

    def test_tree_context_menu_delete(self):
        # Qt leaves pop-up menus out of what it shows on the accessibility bus: the menu is seen
        # as the window it opens, and Delete, last but Settings..., is chosen by keys.
        program, ax = self.start("/a", "/b", "/c")
        program.wait_title("Page A")
        rows = wait_for("three tree rows", ax.rows, lambda r: len(r) == 3)
        before = program.windows()

        self.session.click(*rows[2]["centre"], button=3)
        wait_for("the tree's context menu", lambda: program.windows() - before)
        self.session.key("Up")
        self.session.key("Up")
        self.session.key("Return")
        wait_for("the right-clicked (last) row deleted", lambda: [r["text"] for r in ax.rows()],
                 lambda texts: texts == [rows[0]["text"], rows[1]["text"]])
        # The command acted on the right-clicked node, not on the selected one, whose page
        # stays on screen.
        self.assertEqual(program.title(), "Page A")
        self.assertEqual([r["selected"] for r in ax.rows()], [True, False],
                         "the first row should stay the selected one")

        program.close()
        urls = sorted(n["url"] for n in program.stored_nodes().values())
        self.assertEqual(urls, [self.pages.url("/a"), self.pages.url("/b")],
                         "the store should no longer hold the deleted node")

    def test_drag_row_onto_row(self):
        program, ax = self.start("/a", "/b", "/c")
        program.wait_title("Page A")
        rows = wait_for("three tree rows", ax.rows, lambda r: len(r) == 3)
        a, b, c = rows

        self.session.drag(c["centre"], a["centre"])
        # Dropped on A it is A's child: gone from the roots, or shown indented under A.
        wait_for("the third row moved under the first (rows as caption and x)",
                 lambda: [(r["text"], r["x"]) for r in ax.rows()],
                 lambda seen: [t for t, x in seen if x == a["x"]] == [a["text"], b["text"]]
                 and all(x > a["x"] for t, x in seen if t == c["text"]))
        self.assertEqual(program.title(), "Page A", "the drag should not open the dragged node")

        program.close()
        nodes = program.stored_nodes()
        by_url = {n["url"]: n for n in nodes.values()}
        node_a, node_b, node_c = (by_url.get(self.pages.url(p)) for p in ("/a", "/b", "/c"))
        self.assertTrue(node_a and node_b and node_c, f"the store should hold all three nodes: {nodes}")
        self.assertEqual(node_c["parent"], node_a["id"], "C should be stored as A's child")
        self.assertEqual(node_b["parent"], 0, "B should stay a root node")
        self.assertNotIn("/c", self.pages.requests, "the dragged node should not have been loaded")

    def test_download_cut_off(self):
        program, ax = self.start("/download")
        program.wait_title("Download page")
        x, y, w, h = wait_for("the page on screen", ax.page_area)
        self.session.click_until("the download's save dialog, taking keys, after a click on the link",
                                 x + w // 2, y + h // 3, lambda: ax.dialog("Save File"), retry=5.0)
        target = os.path.join(self.dir, "cut.bin")
        self.session.key("ctrl+a")
        self.session.type(target)
        self.session.key("Return")

        wait_for("the status bar saying the download failed", ax.status_texts,
                 lambda texts: any(t.startswith("Download of cut.bin failed") for t in texts))
        self.assertFalse(os.path.exists(target), "a failed download should leave no file under its name")
        self.assertEqual(program.title(), "Download page")
        self.assertEqual([r["text"] for r in ax.rows()], ["Download page"],
                         "the download should add no node to the tree")

        program.close()
        urls = sorted(n["url"] for n in program.stored_nodes().values())
        self.assertEqual(urls, [self.pages.url("/download")],
                         "the store should hold the page's node only")

    def test_deep_branch_readable(self):
        # Following links ten deep in the tree pane of a new window: every row's caption stays
        # inside the pane, a level right of its parent's, the deepest with room for ten
        # characters of the tree's font; the deepest parent's arrow still folds it.
        program, ax = self.start("/deep?n=0")
        program.wait_title("Reference manual, section 0")
        for n in range(1, 10):
            x, y, w, h = wait_for("the page on screen", ax.page_area)
            self.session.click_until(f"the link to section {n} followed", x + w // 2, y + h // 3,
                                     program.title,
                                     lambda t, n=n: t == f"Reference manual, section {n}")
        rows = wait_for("ten rows, one a level", ax.rows, lambda r: len(r) == 10)
        tx, _, tw, _ = ax.extents(ax.tree())
        for above, below in zip(rows, rows[1:]):
            self.assertLess(above["x"], below["x"], f"{below['text']} should start right of its parent")
        x, _, w, _ = rows[-1]["box"]
        self.assertGreaterEqual(x, tx)
        self.assertLessEqual(x + w, tx + tw, "the deepest caption should end inside the tree")
        # Ten characters of the 9-point font the display has, and the row's image.
        self.assertGreaterEqual(w, 16 + 60, "the deepest caption should keep room for ten characters")

        # The arrow is left of the caption, in a place 19 pixels wide.
        x, y, _, h = rows[-2]["box"]
        self.session.click(x - 9, y + h // 2)
        wait_for("the deepest row folded away", lambda: [r["text"] for r in ax.rows()],
                 lambda texts: texts == [r["text"] for r in rows[:-1]])
        self.assertEqual(program.title(), "Reference manual, section 9", "the page should stay")

    def test_windows_read_as_windows(self):
        # A screen reader announces a window and moves between windows by their roles: the
        # downloads window reads as a frame and the settings as a dialog, each named by its title.
        program, ax = self.start("/a")
        program.wait_title("Page A")
        row = wait_for("the tree's row", ax.rows, lambda r: len(r) == 1)[0]
        self.session.click(*row["centre"])

        def tops():
            return [(w.get_role(), w.get_name()) for w in ax.windows()]

        self.session.key("ctrl+shift+y")
        wait_for("the downloads window read as a frame named Downloads", tops,
                 lambda seen: (ax.R.FRAME, "Downloads") in seen)
        self.session.key("Escape")
        wait_for("the downloads window closed", tops,
                 lambda seen: all(name != "Downloads" for _, name in seen))

        self.session.click(*row["centre"])
        self.session.key("ctrl+comma")
        wait_for("the settings read as a dialog named Settings", tops,
                 lambda seen: (ax.R.DIALOG, "Settings") in seen)
        self.session.key("Escape")
        wait_for("the settings closed", tops, lambda seen: all(name != "Settings" for _, name in seen))

    def test_save_page_dialog(self):
        program, ax = self.start("/saveme")
        program.wait_title("Save me")
        x, y, w, h = wait_for("the page on screen", ax.page_area)
        self.session.click(x + w // 2, y + h // 2)

        self.session.key("ctrl+s")
        wait_for("the save dialog, taking keys", lambda: ax.dialog("Save page as"))
        target = os.path.join(self.dir, "saved.mhtml")
        self.session.key("ctrl+a")
        self.session.type(target)
        self.session.key("Return")

        wait_for("the status bar saying the page was saved", ax.status_texts,
                 lambda texts: any(t.startswith("Downloaded saved.mhtml") for t in texts))
        self.assertTrue(os.path.isfile(target), f"the page should have been saved as {target}")
        with open(target, "rb") as f:
            self.assertIn(b"realinputmarker", f.read(), "the saved file should hold the page")


def main():
    global PROGRAM
    argv = sys.argv[1:]
    if len(argv) < 2 or argv[0] != "--program":
        print(__doc__, file=sys.stderr)
        return 2
    PROGRAM = os.path.abspath(argv[1])
    # A timeout's SIGTERM ends the case through its clean-ups, which end what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("realinput: terminated"))
    if not os.access(PROGRAM, os.X_OK):
        print(f"realinput: no program at {PROGRAM} (build the target vestaline)", file=sys.stderr)
        return 1
    result = unittest.main(module=__name__, argv=[sys.argv[0], "-v", *argv[2:]], exit=False,
                           warnings="ignore").result
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
