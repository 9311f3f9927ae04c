"""The real program on a fake device, seen through AT-SPI as a screen reader
sees it, and driven with the X server's own input. Used by tests/a11y/, under
tests/a11y/session.sh, which gives it a display and the buses."""

import array
import os
import signal
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

TONMIRA = os.environ["TONMIRA"]
FAKEDEV_PLUGIN = os.environ["FAKEDEV_PLUGIN"]
TOOLS_DIR = os.environ["TOOLS_DIR"]
SANITIZED = bool(os.environ.get("TONMIRA_SANITIZED"))
RATE = 48000
FRAME_BYTES = 8  # two channels of F32
# Sanitized builds answer slowly.
PATIENCE = 16.0 if SANITIZED else 4.0


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    raise SystemExit(1)


def wait_for(what, probe, patience=PATIENCE):
    """Polls probe() until it returns something true; fails after patience s."""
    deadline = time.monotonic() + patience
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


class App:
    """The program under test. fakedev: extra parameters of the fake device."""

    def __init__(self, fakedev=""):
        self.work = tempfile.mkdtemp()
        self.raw = os.path.join(self.work, "out.raw")
        self.conf = os.path.join(self.work, "fakedev.conf")
        alsa_config_path = self.write_conf(fakedev)
        env = dict(os.environ)
        env.pop("NO_AT_BRIDGE", None)
        env.update(
            ALSA_CONFIG_PATH=alsa_config_path,
            G_DEBUG="fatal-warnings",
            GDK_BACKEND="x11",
        )
        self.out = open(os.path.join(self.work, "out"), "w")
        self.err = open(os.path.join(self.work, "err"), "w")
        self.process = subprocess.Popen([TONMIRA], env=env, stdout=self.out, stderr=self.err)
        self.root = wait_for("the program on the accessibility bus", self._find)
        self.frame = wait_for("its window", lambda: self.find(Atspi.Role.FRAME))
        self.window_id = wait_for("its X window", self._x_window)

    def write_conf(self, fakedev):
        """The fake device's own writer makes the file; returns ALSA_CONFIG_PATH."""
        # alsa-lib reads a changed file again at the next open.
        params = (
            'channels_min 2 channels_max 2 rates [ 48000 ] formats [ "FLOAT_LE" ] '
            f'file "{self.raw}" {fakedev}'
        )
        writer = os.path.join(os.path.dirname(FAKEDEV_PLUGIN), "fakedev_conf")
        done = subprocess.run(
            [writer, FAKEDEV_PLUGIN, self.conf, params], stdout=subprocess.PIPE, text=True, check=True
        )
        return done.stdout.strip()

    def _find(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        if self.process.poll() is not None:
            fail(f"the program exited with {self.process.returncode}: {self.stderr()}")
        return None

    def _x_window(self):
        found = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
            capture_output=True, text=True)
        lines = found.stdout.split()
        return lines[0] if lines else None

    def find(self, role):
        return next((n for n in walk(self.root) if n.get_role() == role), None)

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
        wait_for(f"the title {expected!r} (it is {self.title()!r})",
                 lambda: self.title() == expected)

    def stderr(self):
        self.err.flush()
        with open(self.err.name) as f:
            return f.read()

    def settled_frames(self):
        """Frames of the device's file that no restart can take back: the
        newest 256 ms are still queued at the device, and a restart drops
        them from its file."""
        frames = os.path.getsize(self.raw) // FRAME_BYTES
        return max(frames - RATE * 256 // 1000, 0)

    def samples(self):
        """The first channel of the device's file."""
        data = array.array("f")
        with open(self.raw, "rb") as f:
            data.frombytes(f.read())
        return data[::2]

    def burst_check(self, hz, db, skip):
        check = subprocess.run(
            [os.path.join(TOOLS_DIR, "frame_check"), self.raw, "F32", "2", str(RATE),
             str(skip), "0", f"{hz}:{db}"], capture_output=True, text=True)
        if check.returncode != 0:
            fail(f"the device did not get one burst of {hz} Hz at -{db} dB: {check.stdout}")

    def close(self, stderr_lines=()):
        """Closes the window as a window manager would; the program must exit
        0 and say exactly stderr_lines on stderr (a sanitized build may add an
        underrun while it starts)."""
        subprocess.run([os.path.join(TOOLS_DIR, "wm_close"), self.window_id], check=True)
        try:
            status = self.process.wait(timeout=20 * (4 if SANITIZED else 1))
        except subprocess.TimeoutExpired:
            self.process.send_signal(signal.SIGKILL)
            fail("the program did not exit")
        if status != 0:
            fail(f"the program exited with {status}")
        lines = [l for l in self.stderr().splitlines()
                 if not (SANITIZED and l == "audio stream error: Broken pipe")]
        if lines != list(stderr_lines):
            fail("the program said on stderr:\n" + "\n".join(lines))


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


def extents(node):
    return node.get_extents(Atspi.CoordType.SCREEN)
