#!/usr/bin/python3
"""The selection window as a screen reader user meets it.

The real program runs on a real X server (Xvfb, 1366 x 768) with a window
manager (openbox) and the desktop's accessibility bus; this test reads the
windows through AT-SPI and drives them with key presses only, the way a
person who cannot use a mouse does. The worklist is DCMTK's wlmscpfs, the
archive DCMTK's storescp, both on 127.0.0.1.

    accessibility_test.py --program Quillharbor --shim libqh_loopback_bind.so [unittest args]
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SKIP = 77  # ctest's SKIP_RETURN_CODE for a machine without the packages

ARGS = None


def wait_until(what, seconds, step=0.1):
    """Polls `what` until it returns something true, at most `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        result = what()
        if result or time.monotonic() > deadline:
            return result
        time.sleep(step)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_accepts(port):
    with socket.socket() as s:
        s.settimeout(0.2)
        return s.connect_ex(("127.0.0.1", port)) == 0


class Desktop:
    """An X server, a window manager and a session bus with the accessibility
    bus behind it, shared by the tests of one run."""

    def __init__(self):
        self.procs = []
        self.env = dict(os.environ)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR"):
            self.env.pop(name, None)
        self.runtime = tempfile.mkdtemp(prefix="qh-a11y-run-")
        os.chmod(self.runtime, 0o700)
        # The X server picks a free display number and says which.
        read_end, write_end = os.pipe()
        self.procs.append(subprocess.Popen(
            ["/usr/bin/Xvfb", "-displayfd", str(write_end), "-screen", "0", "1366x768x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=[write_end]))
        os.close(write_end)
        with os.fdopen(read_end) as said:
            number = said.readline().strip()  # ends when the server is ready, or gone
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env.update(DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime)
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True, env=self.env, check=True, timeout=20).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
        self.bus_pid = int(bus[1])
        self.procs.append(subprocess.Popen(["/usr/bin/openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))
        time.sleep(0.5)  # the window manager takes the screen
        # pyatspi finds the bus through these when it is first imported.
        os.environ.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=bus[0], XDG_RUNTIME_DIR=self.runtime)

    def close(self):
        for proc in reversed(self.procs):
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
        try:
            os.kill(self.bus_pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        # The accessibility bus launcher leaves with the session bus.
        shutil.rmtree(self.runtime, ignore_errors=True)


DESKTOP = None


def worklist_item(folder, name, patient, patient_id, accession, uid):
    dump = "\n".join([
        "(0008,0005) CS [ISO_IR 100]",
        "(0008,0050) SH [%s]" % accession,
        "(0010,0010) PN [%s]" % patient,
        "(0010,0020) LO [%s]" % patient_id,
        "(0010,0030) DA [19700101]",
        "(0010,0040) CS [F]",
        "(0020,000d) UI [%s]" % uid,
        "(0040,1001) SH [RP-%s]" % accession,
        "(0032,1060) LO [Referral letter]",
        "(0040,0100) SQ (Sequence with undefined length)",
        "  (fffe,e000) na (Item with undefined length)",
        "    (0008,0060) CS [OT]",
        "    (0040,0001) AE [QUILLHARBOR]",
        "    (0040,0002) DA [%s]" % time.strftime("%Y%m%d"),
        "    (0040,0007) LO [Referral letter]",
        "  (fffe,e00d) na",
        "(fffe,e0dd) na",
        ""])
    source = os.path.join(folder, name + ".dump")
    with open(source, "w", encoding="latin-1") as f:
        f.write(dump)
    subprocess.run(["dump2dcm", "-q", source, os.path.join(folder, name + ".wl")], check=True, timeout=30)
    os.remove(source)


def letter(path, pages):
    """A PDF whose pages carry the given lines of text."""
    ps = ["%!PS"]
    for lines in pages:
        ps.append("/Helvetica findfont 20 scalefont setfont")
        for row, text in enumerate(lines):
            ps.append("72 %d moveto (%s) show" % (720 - 30 * row, text))
        ps.append("showpage")
    subprocess.run(["gs", "-q", "-sDEVICE=pdfwrite", "-dNOPAUSE", "-dBATCH", "-sOutputFile=" + path, "-"],
                   input="\n".join(ps).encode(), check=True, timeout=60)


class Job:
    """One print job: the peers, the user's settings and the running program."""

    def __init__(self, pages, options=(), second_destinations=False):
        self.work = tempfile.mkdtemp(prefix="qh-a11y-")
        self.peers = []
        worklist = os.path.join(self.work, "wl", "WORKLIST")
        os.makedirs(worklist)
        open(os.path.join(worklist, "lockfile"), "w").close()
        worklist_item(worklist, "jane", "DOE^JANE", "PID-4711", "ACC1", "1.2.826.0.1.3680043.2.1125.4711")
        worklist_item(worklist, "hans", "ROE^HANS", "PID-4712", "ACC2", "1.2.826.0.1.3680043.2.1125.4712")
        self.received = os.path.join(self.work, "received")
        os.makedirs(self.received)
        worklist_port, archive_port = free_port(), free_port()
        peer_env = dict(DESKTOP.env, LD_PRELOAD=ARGS.shim)
        self.peers.append(subprocess.Popen(
            ["wlmscpfs", "-dfr", "-dfp", os.path.join(self.work, "wl"), str(worklist_port)], env=peer_env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.peers.append(subprocess.Popen(
            ["storescp", "-aet", "ARCHIVE", "-od", self.received, "-uf", str(archive_port)], env=peer_env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for port in (worklist_port, archive_port):
            if not wait_until(lambda: port_accepts(port), 10):
                raise RuntimeError("a DICOM peer does not listen")
        self.data = os.path.join(self.work, "data")
        config = os.path.join(self.data, "Quillharbor", "Config")
        os.makedirs(config, mode=0o700)
        settings = ["[DicomOptions]", "StringGrid1_RowCount=%d" % (5 if second_destinations else 3),
                    "Cell_1_0=Worklist", "Cell_1_1=127.0.0.1", "Cell_1_2=%d" % worklist_port, "Cell_1_3=WORKLIST",
                    "Cell_1_4=0",
                    "Cell_2_0=Archive", "Cell_2_1=127.0.0.1", "Cell_2_2=%d" % archive_port, "Cell_2_3=ARCHIVE",
                    "Cell_2_4=3",
                    ] + ([
                    "Cell_3_0=Worklist 2", "Cell_3_1=127.0.0.1", "Cell_3_2=%d" % worklist_port, "Cell_3_3=WORKLIST",
                    "Cell_3_4=0",
                    "Cell_4_0=Archive 2", "Cell_4_1=127.0.0.1", "Cell_4_2=%d" % archive_port, "Cell_4_3=ARCHIVE",
                    "Cell_4_4=3"] if second_destinations else []) + [
                    "LECallingAET_Text=QUILLHARBOR", "LETimeout_Text=10", "StorageTypeRB_ItemIndex=0",
                    "DOCBRequireStudyID_Checked=FALSE", "DOCBRequireStudyDescription_Checked=FALSE",
                    "DOCBRequireSeriesDescription_Checked=FALSE"] + list(options) + [""]
        with open(os.path.join(config, "Quillharbor.ini"), "w") as f:
            f.write("\r\n".join(settings))
        letter(os.path.join(self.data, "Quillharbor", "QuillharborPort.xps"), pages)
        env = dict(DESKTOP.env, XDG_DATA_HOME=self.data, QUILLHARBOR_COMMON_DATA=os.path.join(self.work, "common"),
                   QUILLHARBOR_SITE_CONF=os.path.join(self.work, "site.conf"), QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        self.program = subprocess.Popen([ARGS.program], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.app = wait_until(self._application, 60, 0.5)
        if not self.app:
            raise RuntimeError("the program did not appear on the accessibility bus")
        self.window = wait_until(lambda: self.top("Select Patient and Study"), 60, 0.5)
        if not self.window:
            raise RuntimeError("the window did not open")
        # The window takes the keyboard once the window manager gave it focus.
        wait_until(lambda: self.window.getState().contains(pyatspi.STATE_ACTIVE), 10)

    def _application(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "Quillharbor" and app.get_process_id() == self.program.pid:
                return app
        return None

    def top(self, title):
        """The program's top-level window with that title, when it is open."""
        for window in self.app:
            if window is not None and window.name == title and \
                    window.getState().contains(pyatspi.STATE_SHOWING):
                return window
        return None

    def close(self):
        if self.program.poll() is None:
            self.program.terminate()
            try:
                self.program.wait(30)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()
        for peer in self.peers:
            peer.terminate()
            peer.wait(10)
        shutil.rmtree(self.work, ignore_errors=True)

    def log_tail(self):
        try:
            with open(os.path.join(self.data, "Quillharbor", "Quillharbor.log"), encoding="utf-8",
                      errors="replace") as f:
                return "the program's log ends:\n" + "".join(f.readlines()[-40:])
        except OSError as error:
            return str(error)

    def stored(self):
        """The Patient IDs of the objects the archive received."""
        ids = []
        for name in sorted(os.listdir(self.received)):
            out = subprocess.run(["dcmdump", "-q", "+P", "0010,0020", os.path.join(self.received, name)],
                                 capture_output=True, text=True, timeout=30).stdout
            ids.append(out[out.find("[") + 1:out.find("]")])
        return ids


# --- what a screen reader sees ---------------------------------------------

INTERACTIVE = {
    "push button", "check box", "radio button", "combo box", "text", "password text", "spin button", "page tab",
    "tree", "table", "tree table", "list", "menu item", "toggle button", "slider",
}


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def walk(node, into_hidden=False):
    """Every node under `node` that is shown, depth first."""
    for child in node:
        if child is None or not (into_hidden or showing(child)):
            continue
        yield child
        # A combo box's list and a list's or table's rows are its content,
        # not controls of their own.
        if child.getRoleName() not in ("combo box", "list", "tree", "table", "tree table"):
            yield from walk(child, into_hidden)


def spoken_name(node):
    """What a screen reader says a control is: its own name, else the label
    it is labelled by. A combo box's own name on this platform is its value,
    which names nothing."""
    own = node.name.strip()
    if node.getRoleName() == "combo box":
        items = {item.name.strip() for child in node if child is not None and child.getRoleName() == "list"
                 for item in child if item is not None}
        try:
            items.add(node.queryText().getText(0, -1).strip())
        except NotImplementedError:
            pass
        if own in items:
            own = ""
    if own:
        return own
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                target = relation.getTarget(i)
                if target is not None and target.name.strip():
                    return target.name.strip()
    return ""


def controls(window):
    """(role, spoken name) of every interactive control a user can reach."""
    found = []
    for node in walk(window):
        role = node.getRoleName()
        if role not in INTERACTIVE:
            continue
        if role == "list" and node.parent is not None and node.parent.getRoleName() == "combo box":
            continue
        if role == "menu item" and node.parent is not None and node.parent.getRoleName() != "menu bar":
            continue  # a closed menu's entries
        found.append((role, spoken_name(node)))
    return found


def focused(window):
    for node in walk(window):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    return None


KEYSYMS = {"Tab": 0xff09, "Return": 0xff0d, "Escape": 0xff1b, "Up": 0xff52, "Down": 0xff54, "F4": 0xffc1}


def press(keysym_name, *modifiers):
    """Presses one key, with modifiers held, as the keyboard would."""
    codes = {"alt": 64, "ctrl": 37, "shift": 50}  # the keycodes of Xvfb's default keymap
    for modifier in modifiers:
        pyatspi.Registry.generateKeyboardEvent(codes[modifier], None, pyatspi.KEY_PRESS)
    keysym = KEYSYMS.get(keysym_name) or ord(keysym_name)
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    for modifier in reversed(modifiers):
        pyatspi.Registry.generateKeyboardEvent(codes[modifier], None, pyatspi.KEY_RELEASE)
    time.sleep(0.15)


def type_text(text):
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
    time.sleep(0.2)


def tab_to(window, role, name, limit=60):
    """Presses Tab until the control is focused; the control, or None when
    Tab never reaches it."""
    for _ in range(limit):
        node = focused(window)
        if node is not None and node.getRoleName() == role and spoken_name(node) == name:
            return node
        press("Tab")
    return None


def text_of(window, fragment):
    """The first shown node whose name holds `fragment`."""
    for node in walk(window):
        if fragment in node.name:
            return node
    return None


def dialog_with(job, fragment, seconds=15):
    """A dialog of the program that shows `fragment`, once it opens."""
    def find():
        for window in job.app:
            if window is None or window.name == "Select Patient and Study" or not showing(window):
                continue
            if text_of(window, fragment) is not None:
                return window
        return None
    return wait_until(find, seconds, 0.25)


# --- the tests --------------------------------------------------------------

class KeyboardOnly(unittest.TestCase):

    def search_and_pick(self, job, patient_id):
        window = job.window
        self.assertIsNotNone(tab_to(window, "text", "Patientid:"), controls(window))
        type_text(patient_id)
        press("Return")
        results = next((n for n in walk(window) if n.name == "Search results"), None)
        self.assertIsNotNone(results)
        self.assertTrue(wait_until(lambda: results.queryTable().nRows == 1, 20), "one patient found")
        self.assertIsNotNone(tab_to(window, "tree", "Search results"))
        press("Down")
        self.assertTrue(wait_until(lambda: text_of(window, patient_id), 10), "the patient panel shows the patient")

    def test_search_pick_and_store_with_the_keyboard(self):
        job = Job([["Referral letter", "Printed to Quillharbor"]])
        self.addCleanup(job.close)
        self.search_and_pick(job, "PID-4711")
        self.assertIsNotNone(tab_to(job.window, "push button", "Continue"))
        press("Return")
        self.assertEqual(wait_until(lambda: job.program.poll() is not None, 60), True, "the program ended")
        # "Continue" ends with 1, as every path but "Don't print" does.
        self.assertEqual((job.program.returncode, job.stored()), (1, ["PID-4711"]), job.log_tail())

    def test_two_patients_are_asked_about_and_enter_keeps_the_document(self):
        job = Job([["Report", "Patient ID: PID-4711"], ["Report", "Patient ID: PID-4712"]])
        self.addCleanup(job.close)
        self.assertTrue(wait_until(lambda: text_of(job.window, "PID-4712"), 20), "the warning names both patients")
        self.search_and_pick(job, "PID-4711")
        self.assertIsNotNone(tab_to(job.window, "push button", "Continue"))
        press("Return")
        question = dialog_with(job, "names 2 patients")
        self.assertIsNotNone(question, "Continue asks before storing the other patient's page")
        press("Return")  # the default answer is No
        self.assertTrue(wait_until(lambda: not showing(question), 10))
        self.assertIsNone(job.program.poll())
        self.assertEqual(job.stored(), [])

        press("F4", "alt")
        discard = dialog_with(job, "Discard")
        self.assertIsNotNone(discard, "Alt+F4 asks before the document is thrown away")
        press("Return")  # the default answer is No
        self.assertTrue(wait_until(lambda: not showing(discard), 10))
        time.sleep(1)
        self.assertIsNone(job.program.poll(), "the document is still open")
        self.assertIsNotNone(job.top("Select Patient and Study"))


# Every control a user can reach, by role and the name a screen reader says:
# with one query source and one archive (the worklist's fields, no choice of
# source or destination), and with two of each (no source chosen yet).
COMMON = [
    ("menu item", "Options"), ("menu item", "Help"),
    ("page tab", "Search"), ("page tab", "Add Patient"),
    ("text", "Name:"), ("text", "Patientid:"), ("check box", "Birthdate:"), ("spin button", "Birthdate:"),
    ("combo box", "Sex:"), ("text", "Accession Nr.:"), ("check box", "Studydate:"), ("spin button", "Studydate:"),
    ("tree", "Search results"),
    ("text", "Study ID:"), ("combo box", "Study Description:"), ("text", "Series number:"),
    ("combo box", "Series Description:"), ("text", "Referring Physician"), ("text", "Operator name:"),
    ("push button", "Search"), ("push button", "Clear"),
    ("text", "Query name"), ("combo box", "Load, save or delete queries"),
    ("push button", "Save"), ("push button", "Delete"),
    ("push button", "Don't print"), ("push button", "Continue"), ("push button", "Import File"),
]
SELECTION_WINDOW = {
    "one of each": sorted(COMMON + [
        ("text", "Req. Proc. Id:"), ("text", "Sched. Stat. AET:"), ("check box", "Startdate:"),
        ("spin button", "Startdate:"), ("combo box", "Modality:"),
    ]),
    "two of each": sorted(COMMON + [
        ("tree", "Studies"), ("combo box", "Query Source :"), ("combo box", "Destination :"),
    ]),
}


class ScreenReader(unittest.TestCase):

    def test_every_control_of_the_selection_window_has_a_name(self):
        for setup, expected in SELECTION_WINDOW.items():
            with self.subTest(setup):
                job = Job([["Referral letter"]], second_destinations=setup == "two of each", options=[
                    "DOCBAddNewPatients_Checked=TRUE", "DOCBSaveQueries_Checked=TRUE",
                    "DOCBImportSourceDoc_Checked=TRUE"])
                try:
                    found = sorted(controls(job.window))
                    if ARGS.dump:
                        print("\n".join("%s | %s" % c for c in found))
                    self.assertEqual(found, expected)
                finally:
                    job.close()

    def test_every_control_of_the_options_dialog_has_a_name(self):
        job = Job([["Referral letter"]])
        self.addCleanup(job.close)
        press("o", "alt")
        press("s")
        dialog = wait_until(lambda: job.top("Options"), 15)
        self.assertIsNotNone(dialog, "Alt+O, S opens the options")
        seen = {}
        for _ in range(6):  # each page once, Ctrl+Tab to the next
            # The tab list is named by the page it shows.
            tabs = next((n for n in walk(dialog) if n.getRoleName() == "page tab list"), None)
            self.assertIsNotNone(tabs)
            if tabs.name in seen:
                break
            seen[tabs.name] = sorted(set(controls(dialog)))
            if tabs.name == "Matching":
                # The rules' search fields are read with the table.
                table = next(n for n in walk(dialog) if n.getRoleName() == "table")
                fields = [table.queryTable().getAccessibleAt(row, 0).name
                          for row in range(table.queryTable().nRows)]
                self.assertGreater(len(fields), 1)
                self.assertIn("Patient ID", fields)
            press("Tab", "ctrl")
        if ARGS.dump:
            for page, found in seen.items():
                print("PAGE", page)
                print("\n".join("%s | %s" % c for c in found))
        unnamed = [(page, role) for page, found in seen.items() for role, name in found if not name]
        self.assertEqual(unnamed, [])
        self.assertEqual(seen, OPTIONS_DIALOG)


ENDING = [("page tab", "Dicom Options"), ("page tab", "General options"), ("page tab", "Matching"),
          ("push button", "Cancel"), ("push button", "Ok")]
OPTIONS_DIALOG = {
    "Dicom Options": sorted(ENDING + [
        ("check box", "PatientID for Study ID"), ("check box", "Require Series Description"),
        ("check box", "Require Study Description"), ("check box", "Require Study Id"),
        ("table", "Destinations"), ("text", "Description"), ("text", "Host"), ("text", "Port"), ("text", "AET"),
        ("push button", "Add destination"), ("push button", "Remove destination"), ("push button", "Verify"),
        ("push button", "TLS of the selected destination"),
        ("radio button", "Query - MWL"), ("radio button", "Query - PatientRoot"),
        ("radio button", "Query - StudyRoot"), ("radio button", "Storage"),
        ("text", "Calling AET"), ("text", "Institution Name:"), ("text", "Station Name:"), ("text", "Timeout (s)"),
        ("text", "Poll Interval (s)"),
    ]),
    "General options": sorted(ENDING + [
        ("list", "Default Study Descriptions"), ("text", "Default Study Descriptions"),
        ("push button", "Add study description"), ("push button", "Remove study description"),
        ("list", "Default Series Description"), ("text", "Default Series Description"),
        ("push button", "Add series description"), ("push button", "Remove series description"),
        ("check box", "Allow adding new patients"), ("check box", "Allow saving of queries"),
        ("combo box", "Language:"),
        ("check box", "Store text of PDF"), ("check box", "Disable Raster EMF"), ("check box", "Allow combine files"),
        ("check box", "All CAPS Search"), ("check box", "Append * to queries"),
        ("radio button", "Encapsulated PDF"), ("radio button", "Secondary Capture"),
        ("spin button", "Resolution:"),
    ]),
    "Matching": sorted(ENDING + [
        ("table", "Matching rules"), ("push button", "Add"), ("push button", "Remove"), ("push button", "Up"),
        ("push button", "Down"), ("push button", "Defaults"), ("push button", "Try on this document"),
        ("text", "What the rules find"),
    ]),
}


def main():
    global ARGS, DESKTOP, pyatspi
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--dump", action="store_true", help="print what the windows expose")
    ARGS, rest = parser.parse_known_args()
    for tool in ("/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/libexec/at-spi-bus-launcher"):
        if not os.path.exists(tool):
            print("skipped: %s is missing" % tool)
            return SKIP
    DESKTOP = Desktop()
    try:
        import pyatspi as atspi
        pyatspi = atspi
        result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
        return 0 if result.wasSuccessful() else 1
    finally:
        DESKTOP.close()


if __name__ == "__main__":
    sys.exit(main())
