"""The program for each test, stopped whatever the test's outcome; a test
closes it itself to judge how it exits. Each program's files are in a
folder of its own under the test's tmp_path, which pytest keeps for the
last few sessions."""

import pytest

from atspi_app import App


@pytest.fixture
def launch(tmp_path):
    apps = []

    def start(**kwargs):
        work = tmp_path / f"app{len(apps)}"
        work.mkdir()
        apps.append(App(work, **kwargs))
        return apps[-1]

    yield start
    for app in apps:
        app.discard()
