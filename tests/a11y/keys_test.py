"""No single key press or click makes a column more than 10 dB louder: Home,
five presses of Page_Down and clicks in the trough with each button, given
with the X server's own input to the focused 25 Hz column. Checked on the
title after every event and on what the device played."""

import time

from atspi_app import Atspi, extents, fail, xdo

TITLE = "GTK3_Tonmira - 25 Hz @ -{} dB | SR 48000 Hz"


def test_no_single_act_makes_a_column_more_than_10_db_louder(launch):
    app = launch()
    column = app.slider("25 Hz")
    xdo("windowfocus", "--sync", app.window_id)
    if not Atspi.Component.grab_focus(column):
        fail("the 25 Hz column took no focus")
    box = extents(column)
    centre_x = box.x + box.width // 2
    # In the trough, clear of the knob at every level it stands at here.
    below_knob = box.y + box.height * 85 // 100
    above_knob = box.y + box.height * 15 // 100

    def key(name, db):
        xdo("key", name)
        app.wait_title(TITLE.format(db))

    def click(button, y, db):
        xdo("mousemove", str(centre_x), str(y), "click", str(button))
        app.wait_title(TITLE.format(db))

    key("End", 120)
    key("Home", 110)  # one page louder, not full scale
    for db in (100, 90, 80, 70, 60):
        key("Page_Down", db)
    click(1, below_knob, 50)
    click(2, below_knob, 40)
    click(3, above_knob, 50)
    if Atspi.Value.get_current_value(column) != 50.0:
        fail(f"the column stands at {Atspi.Value.get_current_value(column)}")

    # The last click plays from silence, so that its burst can be checked whole.
    time.sleep(3.3)
    skip = app.settled_frames()
    click(1, below_knob, 40)
    time.sleep(3.5)
    app.close()

    app.burst_check(25, 40, skip)
    samples = app.samples()
    loudest_before = max(map(abs, samples[:skip]))
    last_burst = max(map(abs, samples[skip:]))
    if loudest_before > last_burst * (1 + 1e-6):
        fail(f"a sample of {loudest_before} before the last burst, whose peak is {last_burst}")
