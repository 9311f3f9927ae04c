"""The real program on a fake device, seen through AT-SPI as a screen reader
sees it, and driven with the X server's own input. Used by tests/a11y/, under
tests/a11y/session.sh, which gives it a display and the buses."""

import array
import functools
import json
import os
import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

FAKEDEV_PLUGIN = os.environ["FAKEDEV_PLUGIN"]
# The shell harness starts, waits for and closes the program, for the shell
# tests and these alike.
HARNESS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness.sh")


def fail(message):
    raise AssertionError(message)


def harness(*args, env=None):
    """Runs a function of the harness; its stdout, or None if it failed (its
    own message is on stderr)."""
    done = subprocess.run(["bash", HARNESS, *map(str, args)], stdout=subprocess.PIPE,
                          text=True, env=env)
    return done.stdout.strip() if done.returncode == 0 else None


@functools.cache
def patience(wait):
    """Seconds of the harness's patience for a wait: "title_s" for the
    program to follow an act, "window_s", "change_s", "exit_s"."""
    return json.loads(harness("patience"))[wait]


def wait_for(what, probe, seconds=None):
    """Polls probe() until it returns something true; fails after seconds,
    by default the patience for the program to follow an act."""
    deadline = time.monotonic() + (patience("title_s") if seconds is None else seconds)
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            fail(f"gave up waiting for {what}")
        time.sleep(0.05)


def walk(node):
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def first(node, role):
    """The first node of that role under `node`, itself included, or None."""
    return next((n for n in walk(node) if n.get_role() == role), None)


def application(pid):
    """The application of the process `pid` on the accessibility bus, or None."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


class App:
    """The program under test, on a fake device of the named shape, its
    files in the folder work; fakedev: parameters of the device beyond the
    shape's."""

    def __init__(self, work, fakedev="", shape="stereo48k"):
        self.work = str(work)
        self.shape = shape
        self.channels = int(harness("shape_frames", shape).split()[0])
        self.raw = os.path.join(self.work, "out.raw")
        self.conf = os.path.join(self.work, "fakedev.conf")
        self.err = os.path.join(self.work, "err")
        env = dict(os.environ)
        env.pop("NO_AT_BRIDGE", None)
        env["ALSA_CONFIG_PATH"] = self.write_conf(fakedev)
        self.process = subprocess.Popen(
            ["bash", HARNESS, "exec_app", os.path.join(self.work, "out"), self.err], env=env)
        try:
            self.window_id = harness("find_window", self.process.pid)
            if not self.window_id:
                fail(f"no window; the program's stderr: {self.stderr()}")
            self.root = wait_for("the program on the accessibility bus", self._find)
            self.frame = wait_for("its window", lambda: self.find(Atspi.Role.FRAME))
        except BaseException:
            self.discard()
            raise

    def write_conf(self, fakedev):
        """The fake device's own writer makes the file; returns ALSA_CONFIG_PATH."""
        # alsa-lib reads a changed file again at the next open.
        writer = os.path.join(os.path.dirname(FAKEDEV_PLUGIN), "fakedev_conf")
        done = subprocess.run(
            [writer, "--shape", self.shape, FAKEDEV_PLUGIN, self.conf, f'file "{self.raw}" {fakedev}'],
            stdout=subprocess.PIPE, text=True, check=True)
        return done.stdout.strip()

    def _find(self):
        app = application(self.process.pid)
        if app is None and self.process.poll() is not None:
            fail(f"the program exited with {self.process.returncode}: {self.stderr()}")
        return app

    def find(self, role):
        return first(self.root, role)

    def all(self, role):
        return [n for n in walk(self.root) if n.get_role() == role]

    def slider(self, name):
        found = [s for s in self.all(Atspi.Role.SLIDER) if s.get_name() == name]
        if len(found) != 1:
            fail(f"{len(found)} sliders named {name!r}")
        return found[0]

    def title(self):
        return self.frame.get_name()

    def wait_title(self, expected):
        """The window's title, and then what a screen reader reads of it."""
        if harness("wait_title", expected, env=dict(os.environ, APP_WINDOW=self.window_id)) is None:
            fail(f"the title never read {expected!r}")
        wait_for(f"the title {expected!r} on the accessibility bus (it is {self.title()!r})",
                 lambda: self.title() == expected)

    def stderr(self):
        with open(self.err) as f:
            return f.read()

    def settled_frames(self):
        """Frames of the device's file that no restart can take back."""
        return int(harness("settled_frames_in", self.raw, self.shape))

    def samples(self):
        """The first channel of the device's file."""
        data = array.array("f")
        with open(self.raw, "rb") as f:
            data.frombytes(f.read())
        return data[::self.channels]

    def burst_check(self, hz, db, skip):
        if harness("check_burst", self.raw, self.shape, hz, db, skip) is None:
            fail(f"the device did not get one burst of {hz} Hz at -{db} dB")

    def close(self, stderr_lines=()):
        """Closes the window as a window manager would; the program must exit
        0 and say exactly stderr_lines on stderr, beyond what a sanitized
        build may add."""
        closed = harness("close_window", self.window_id, self.process.pid) is not None
        status = self.process.wait()
        if not closed:
            fail("the program did not exit")
        if status != 0:
            fail(f"the program exited with {status}")
        lines = harness("stderr_beyond_allowed", self.err).splitlines()
        if lines != list(stderr_lines):
            fail("the program said on stderr:\n" + "\n".join(lines))

    def discard(self):
        """Stops the program if it still runs: TERM, and KILL if it has not
        ended within the patience for an exit."""
        if self.process.poll() is not None:
            return
        self.process.terminate()
        try:
            self.process.wait(timeout=patience("exit_s"))
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


def extents(node):
    return node.get_extents(Atspi.CoordType.SCREEN)
