"""The program for each test, stopped and its folder removed whatever the
test's outcome; a test closes it itself to judge how it exits."""

import pytest

from atspi_app import App


@pytest.fixture
def launch():
    apps = []

    def start(**kwargs):
        apps.append(App(**kwargs))
        return apps[-1]

    yield start
    for app in apps:
        app.discard()
