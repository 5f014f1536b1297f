"""The real build/marlpdf as a screen reader meets it: read and driven over
the accessibility bus (AT-SPI), with the pointer moved by xdotool. Each case
starts the program in a home of its own on the X server of xvfb-run, inside
a session bus of this run's own, which the script starts (dbus-run-session):

    xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" python3 accessibility_bus_test.py build/marlpdf

The accessibility bus that session starts keeps its socket in the session's
runtime folder, named after the X display. Without a runtime folder it falls
back to one folder of the user's, shared by every session, and display
numbers come round again: the bus daemon of an earlier session on the same
display, as it exits, removes the socket of this one, and a program started
after that never reaches the bus. So the session gets a runtime folder of its
own, and the cases run while such an earlier daemon goes away.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing"))
from text_pdf import write_text_pdf  # noqa: E402

import pyatspi  # noqa: E402

MARLPDF = None
WAIT = 120
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
# Set in the session bus the script starts for itself.
IN_SESSION = "MARL_ACCESSIBILITY_BUS_SESSION"


def temporary_base():
    base = os.environ.get("MARL_TEST_TMP") or tempfile.gettempdir()
    os.makedirs(base, exist_ok=True)
    return base


def application_version():
    """The version the program calls its own: a settings file that names it
    shows no notice of an update at the start."""
    with open(os.path.join(ROOT, "marl-core", "src", "runtime", "app_version.h")) as f:
        return re.search(r'application_version = "([^"]+)"', f.read()).group(1)


def eventually(probe, limit=WAIT):
    """The first true value of `probe`, polled until `limit` seconds; None."""
    end = time.monotonic() + limit
    while True:
        try:
            value = probe()
        except Exception:  # a node may go away while it is read
            value = None
        if value:
            return value
        if time.monotonic() > end:
            return None
        time.sleep(0.2)


def nodes(root):
    """Every accessible under `root`, depth first, `root` included."""
    out, stack = [], [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        out.append(node)
        try:
            stack.extend(node.getChildAtIndex(i) for i in reversed(range(node.childCount)))
        except Exception:
            pass
    return out


def find(root, role, name):
    for node in nodes(root):
        try:
            if node.getRoleName() == role and node.name == name:
                return node
        except Exception:
            pass
    return None


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def actions(node):
    """The names of the actions a screen reader is offered on `node`."""
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def faults(root):
    """What a screen reader meets under `root` that breaks the rules every
    control keeps: an action listed twice, a text in the focus chain."""
    found = []
    for node in nodes(root):
        try:
            offered = actions(node)
            role, name, held = node.getRoleName(), node.name, states(node)
        except Exception:  # a node may go away while it is read
            continue
        if len(set(offered)) != len(offered):
            found.append(f"{role} {name!r} offers {offered}")
        if role == "label" and "focusable" in held:
            found.append(f"label {name!r} is focusable")
    return found


def next_sibling(node):
    """The accessible after `node` in its parent."""
    return node.parent.getChildAtIndex(node.getIndexInParent() + 1)


def centre(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x + e.width // 2, e.y + e.height // 2


class Program:
    """build/marlpdf in a fresh home whose library holds `pdfs` (name: pages)."""

    def __init__(self, pdfs, first_run_completed=True):
        self.home = tempfile.mkdtemp(prefix="accessibility-bus-", dir=temporary_base())
        library = os.path.join(self.home, "library")
        os.makedirs(library)
        for name, pages in pdfs.items():
            write_text_pdf(os.path.join(library, name), pages)
        config = os.path.join(self.home, "config", "MarlPdf")
        os.makedirs(config)
        settings = {"roots": [library], "exclude_roots": [], "first_run_completed": first_run_completed,
                    "ocr_enabled": False, "preview_visible": True, "theme": "Dark", "max_results": 250,
                    "match_filename": False, "case_sensitive": False, "semantic_enabled": False,
                    "semantic_default_applied": True, "check_updates": False,
                    "last_version": application_version()}
        with open(os.path.join(config, "settings.json"), "w") as f:
            json.dump(settings, f)
        runtime = os.path.join(self.home, "run")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"), XDG_RUNTIME_DIR=runtime,
                   MARLPDF_UPDATE_HOST="https://127.0.0.1:1", MARLPDF_MODEL_HUB="https://127.0.0.1:1",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        # The X server, not the offscreen platform of the in-process tests.
        for name in ("QT_QPA_PLATFORM", "QT_QUICK_BACKEND"):
            env.pop(name, None)
        self.env = env
        self.log = open(os.path.join(self.home, "output.txt"), "w")
        self.process = subprocess.Popen([MARLPDF], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        # A program that has ended will not show: no need to wait for it.
        self.app = eventually(lambda: self._find_app() or self.process.poll() is not None)
        if self.app is None or self.app is True:
            status = self.process.poll()
            self.log.flush()
            with open(self.log.name, errors="replace") as f:
                output = f.read()
            self.close()
            ended = "still running" if status is None else f"ended with status {status}"
            raise AssertionError(f"the program never showed on the accessibility bus ({ended}); it wrote:\n{output}")

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == self.process.pid and app.childCount > 0:
                return app
        return None

    def wait_for(self, role, name, limit=WAIT):
        return eventually(lambda: find(self.app, role, name), limit)

    def press(self, role, name):
        """Presses the element a screen reader finds by its role and name,
        as a screen reader does."""
        node = self.wait_for(role, name)
        if node is None:
            raise AssertionError(f"no {role} {name!r}")
        offered = actions(node)
        if "Press" not in offered:
            raise AssertionError(f"{role} {name!r} offers {offered}")
        node.queryAction().doAction(offered.index("Press"))

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "50"] + list(keys), env=self.env, check=True)

    def click(self, node):
        x, y = centre(node)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=self.env, check=True)

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)


RELAY = {"relay coil manual.pdf": ["Relay coil resistance and contact ratings.\nThe relay coil draws 40 mA."]}


# Two pages of the manual, and a PDF that has none of its coil but a bench.
RELAY_AND_NOTES = {"relay coil manual.pdf": ["Relay coil resistance and contact ratings.\nThe relay coil draws 40 mA.",
                                             "The coil of the relay, wound on its bobbin."],
                   "wiring notes.pdf": ["Relay wiring notes for the bench."]}


class IndexedLibrary(unittest.TestCase):
    """One program over an indexed library for every case of the class."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program(RELAY)
        if not cls.program.wait_for("label", "1 PDF indexed"):
            cls.program.close()
            raise AssertionError("the library was never indexed")

    @classmethod
    def tearDownClass(cls):
        cls.program.close()

    def field(self):
        field = self.program.wait_for("text", "Search")
        self.assertIsNotNone(field, "the search field")
        return field

    def test_the_header_title_reads_as_text(self):
        self.assertIsNotNone(self.program.wait_for("label", "MarlPdf"))

    def test_the_search_field_takes_text_edits_and_a_selection(self):
        field = self.field()
        editable = field.queryEditableText()
        self.assertTrue(editable.setTextContents("relay"))
        text = field.queryText()
        self.assertTrue(eventually(lambda: text.getText(0, -1) == "relay"))
        self.assertTrue(editable.insertText(5, " coil", 5))
        self.assertTrue(eventually(lambda: text.getText(0, -1) == "relay coil"))
        # The text set is searched, as typed text is.
        self.assertIsNotNone(self.program.wait_for("push button", "relay coil manual.pdf"))
        self.assertTrue(text.setSelection(0, 2, 7) or text.addSelection(2, 7))
        self.assertTrue(eventually(lambda: text.getNSelections() == 1 and tuple(text.getSelection(0)) == (2, 7)))
        self.assertTrue(text.setSelection(0, 0, 5))
        self.assertTrue(eventually(lambda: tuple(text.getSelection(0)) == (0, 5)))
        self.assertTrue(editable.deleteText(5, 10))
        self.assertTrue(eventually(lambda: text.getText(0, -1) == "relay"))

    def test_a_card_header_tells_whether_its_pages_show(self):
        self.field().queryEditableText().setTextContents("coil")
        name = "relay coil manual.pdf"

        def header_with(wanted, unwanted):
            # Found again each time: a new result list brings new headers.
            header = find(self.program.app, "push button", name)
            return header if header and wanted <= states(header) and not unwanted & states(header) else None

        header = eventually(lambda: header_with({"expandable", "expanded"}, {"collapsed"}))
        self.assertIsNotNone(header, "the open card of the PDF")
        # The list settles on the search's results before the user clicks.
        time.sleep(1)
        self.program.click(find(self.program.app, "push button", name))
        self.assertIsNotNone(eventually(lambda: header_with({"expandable", "collapsed"}, {"expanded"})),
                             "the card folds")
        self.program.click(find(self.program.app, "push button", name))
        self.assertIsNotNone(eventually(lambda: header_with({"expandable", "expanded"}, {"collapsed"})),
                             "the card opens")


class SettingsPage(unittest.TestCase):
    """What a screen reader reads on the settings page, and the switches
    there, which a reader turns as the pointer and the keys do."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program(RELAY)
        if not cls.program.wait_for("label", "1 PDF indexed"):
            cls.program.close()
            raise AssertionError("the library was never indexed")
        cls.program.press("push button", "Settings")
        if not cls.program.wait_for("label", "Keyboard and mouse"):
            cls.program.close()
            raise AssertionError("the settings page never opened")

    @classmethod
    def tearDownClass(cls):
        cls.program.close()

    def test_the_shortcut_rows_read_their_keys_and_actions(self):
        rows = [("Ctrl+F", "Search only the open PDF"), ("Tab / \u2192", "Accept the grey completion"),
                ("F", "Maximize the viewer, Esc to leave"), ("P", "Pin the page"),
                ("Drag", "Select an area; zoomed in, drag from text or Shift+drag (blank space or Ctrl+drag pans)"),
                ("Ctrl+C / Ctrl+Shift+C", "Copy selected text / table"), ("Double-click", "Zoom in, or back to fit"),
                ("Ctrl+wheel, Ctrl+0", "Zoom, fit"), ("Right-click", "More actions")]
        read = []
        for key, action in rows:
            # The action text follows its key text.
            node = find(self.program.app, "label", action)
            before = node.parent.getChildAtIndex(node.getIndexInParent() - 1) if node else None
            read.append((before.getRoleName(), before.name) if before else None)
        self.assertEqual(read, [("label", key) for key, _ in rows])

    def test_an_empty_note_is_an_empty_text(self):
        read = {}
        for title in ("Results per search", "Theme", "Page preview"):
            node = find(self.program.app, "label", title)
            self.assertIsNotNone(node, title)
            note = next_sibling(node)
            read[title] = (note.getRoleName(), note.name, note.queryText().getText(0, -1))
        self.assertEqual(read, {title: ("label", "", "") for title in read})

    def test_a_switch_is_checkable_and_its_one_action_turns_it(self):
        names = ["Read scanned pages", "Keep running in the tray when closed", "Check for updates when the app starts",
                 "Page preview", "Show Marl the mole", "Show tips in the dock"]
        read = {}
        for name in names:
            node = find(self.program.app, "check box", name)
            self.assertIsNotNone(node, name)
            read[name] = actions(node)
        # (Qt 6.4's bridge carries no checkable state, of any control: the
        # role says it, and the checked state follows the switch.)
        self.assertEqual(read, {name: ["Toggle"] for name in names})

        def tips_switch(checked):
            node = find(self.program.app, "check box", "Show tips in the dock")
            return node if node and ("checked" in states(node)) == checked else None

        switch = tips_switch(True)
        self.assertIsNotNone(switch, "the tips are shown")
        switch.queryAction().doAction(0)
        switch = eventually(lambda: tips_switch(False))
        self.assertIsNotNone(switch, "the toggle turns the tips off")
        switch.queryAction().doAction(0)
        self.assertIsNotNone(eventually(lambda: tips_switch(True)), "and on again")

    def test_no_action_twice_and_no_text_in_the_focus_chain(self):
        self.assertEqual(faults(self.program.app), [])


class SearchAndResults(unittest.TestCase):
    """The search row's texts, the lines of a page row, and the buttons of
    a result card, of the viewer and of a clip that only the pointer works."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program(RELAY_AND_NOTES)
        if not cls.program.wait_for("label", "2 PDFs indexed"):
            cls.program.close()
            raise AssertionError("the library was never indexed")

    @classmethod
    def tearDownClass(cls):
        cls.program.close()

    def open_first_page(self):
        """Searches "coil" and opens the manual's first page; its pin button."""
        self.program.wait_for("text", "Search").queryEditableText().setTextContents("coil")
        self.assertIsNotNone(self.program.wait_for("push button", "relay coil manual.pdf"), "the card of the PDF")
        row = eventually(lambda: next((n for n in nodes(self.program.app)
                                       if n.getRoleName() == "list item" and n.name.startswith("Page 1:")), None))
        self.assertIsNotNone(row, "the page row")
        self.program.click(row)
        pin = self.program.wait_for("push button", "Pin page (P)")
        self.assertIsNotNone(pin, "the page open")
        return pin

    def test_a_button_whose_action_is_off_is_disabled(self):
        pin = self.open_first_page()
        self.assertIn("sensitive", states(pin))
        previous = self.program.wait_for("push button", "Previous page")
        self.assertIsNotNone(previous, "the page navigator")
        self.assertTrue({"sensitive", "enabled"}.isdisjoint(states(previous)), "page 1 has no page before it")
        self.assertEqual(actions(previous), [])
        following = find(self.program.app, "push button", "Next page")
        self.assertIsNotNone(following)
        self.assertIn("sensitive", states(following))
        self.assertEqual(actions(following), ["Press"])

    def test_a_page_row_reads_the_words_it_lacks(self):
        # No page holds both words: each row names the one it lacks.
        self.program.wait_for("text", "Search").queryEditableText().setTextContents("coil bench")
        missing = self.program.wait_for("label", "Missing: coil")
        self.assertIsNotNone(missing, "the note of the notes' page")
        self.assertNotIn("focusable", states(missing))

    def test_the_field_says_where_the_search_looks(self):
        field = self.program.wait_for("text", "Search")
        field.queryEditableText().setTextContents("")
        status = self.program.wait_for("label", "Search inside your PDFs")
        self.assertIsNotNone(status, "the status text of the empty field")
        self.assertNotIn("focusable", states(status))

    def test_no_action_twice_and_no_text_in_the_focus_chain(self):
        self.program.wait_for("text", "Search").queryEditableText().setTextContents("relay")
        self.assertIsNotNone(self.program.wait_for("push button", "relay coil manual.pdf"), "the card of the PDF")
        self.assertIsNotNone(self.program.wait_for("check box", "Match case"), "the option pills")
        self.assertEqual(faults(self.program.app), [])

    def test_the_completion_and_the_pill_labels_read_as_texts(self):
        field = self.program.wait_for("text", "Search")
        field.queryEditableText().setTextContents("")
        self.program.click(field)
        self.program.key("r", "e", "l")
        # "rel" completes to the indexed word "relay", shown after the caret.
        self.assertIsNotNone(self.program.wait_for("label", "relay"), "the completion")
        labels = {}
        for name in ("File names", "Match case", "Exact"):
            pill = find(self.program.app, "check box", name)
            self.assertIsNotNone(pill, name)
            labels[name] = [(child.getRoleName(), child.name) for child in nodes(pill)[1:]]
        self.assertEqual(labels, {name: [("label", name)] for name in labels})

    def test_a_menu_entry_is_chosen_by_its_press(self):
        self.program.wait_for("text", "Search").queryEditableText().setTextContents("relay")
        header = self.program.wait_for("push button", "relay coil manual.pdf")
        self.assertIsNotNone(header, "the card of the PDF")
        time.sleep(1)
        x, y = centre(find(self.program.app, "push button", "relay coil manual.pdf"))
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "3"],
                       env=self.program.env, check=True)

        def entries():
            found = [n for n in nodes(self.program.app) if n.getRoleName() == "menu item" and "showing" in states(n)]
            return found if len(found) >= 5 else None

        shown = eventually(entries)
        self.assertIsNotNone(shown, "the card's menu")
        offered = {n.name: actions(n) for n in shown}
        self.assertEqual({name: [a for a in acts if a != "SetFocus"] for name, acts in offered.items()},
                         {name: ["Press"] for name in offered})
        entry = next(n for n in shown if n.name == "Search in this PDF")
        entry.queryAction().doAction(actions(entry).index("Press"))
        summary = self.program.wait_for("label", "2 matches in relay coil manual.pdf")
        self.program.press("push button", "Search everywhere")
        self.assertIsNotNone(summary, "the search went to the PDF of the card")

    def test_buttons_that_only_the_pointer_works_offer_no_action(self):
        pin = self.open_first_page()
        header = self.program.wait_for("push button", "relay coil manual.pdf")
        self.assertIsNotNone(header, "the card of the PDF")
        self.assertEqual(actions(header), [], "the card header")
        # A clip of the whole first page.
        # The page takes the keys once clicked.
        x, y = centre(pin)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x - 150), str(y + 300), "click", "1"],
                       env=self.program.env, check=True)
        self.program.key("ctrl+a")
        self.program.press("push button", "Float")
        handle = self.program.wait_for("push button", "Move this clip")
        self.assertIsNotNone(handle, "the clip's move handle")
        self.assertEqual(actions(handle), [])


class FirstRunCard(unittest.TestCase):
    def test_the_profile_hint_is_an_empty_text(self):
        program = Program(RELAY, first_run_completed=False)
        try:
            question = program.wait_for("label", "What do you search most?")
            self.assertIsNotNone(question, "the profile question")
            parent = question.parent
            index = question.getIndexInParent()
            hint = parent.getChildAtIndex(index + 1)
            self.assertEqual((hint.getRoleName(), hint.name), ("label", ""))
            self.assertEqual(hint.queryText().getText(0, -1), "")
            # A screen reader turns the switches as the pointer does.
            switch = program.wait_for("check box", "Check for updates")
            self.assertIsNotNone(switch, "the update check's switch")
            self.assertEqual(actions(switch), ["Toggle"])
        finally:
            program.close()


def leftover_bus_path():
    """Where an accessibility bus of an earlier session on this display, one
    without a runtime folder, has its socket."""
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(cache, "at-spi", "bus" + os.environ["DISPLAY"].replace(":", "_", 1))


def setUpModule():
    """An earlier session's accessibility bus daemon on this display is still
    there when this session's bus starts, and ends right after."""
    path = leftover_bus_path()
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    leftover = subprocess.Popen(["dbus-daemon", "--config-file=/usr/share/defaults/at-spi2/accessibility.conf",
                                 "--nofork", "--print-address", "--address=unix:path=" + path],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    leftover.stdout.readline()  # listening
    # This session's bus starts.
    pyatspi.Registry.getDesktop(0).childCount
    leftover.send_signal(signal.SIGTERM)
    leftover.wait(20)
    leftover.stdout.close()


def in_own_session():
    """Runs the cases in a session bus of their own whose runtime folder is
    theirs alone; the exit status of the run."""
    runtime = tempfile.mkdtemp(prefix="accessibility-bus-session-", dir=temporary_base())
    try:
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, **{IN_SESSION: "1"})
        return subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                              env=env).returncode
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    if IN_SESSION not in os.environ:
        sys.exit(in_own_session())
    MARLPDF = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
