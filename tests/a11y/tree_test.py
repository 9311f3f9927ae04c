"""What a screen reader finds in the window: 34 sliders named and valued as
the screen shows them, in screen order, each column label tied to its
slider; a value set by the client plays its burst; the view's description
follows its captions and notices."""

import time

from atspi_app import Atspi, extents, fail, patience, wait_for, walk

FREQUENCIES = [25, 31, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000,
               1250, 1600, 2000, 2500, 3150, 3500, 4000, 5000, 6300, 7000, 8000, 9000, 10000,
               11000, 12500, 16000]


def relation_targets(node, kind):
    return [rel.get_target(i) for rel in node.get_relation_set()
            if rel.get_relation_type() == kind for i in range(rel.get_n_targets())]


def value_text(slider):
    return Atspi.Value.get_text(slider), slider.get_attributes().get("valuetext")


def test_what_a_screen_reader_finds(launch):
    # The device is unplugged 8 s into the run, and every later open fails, so
    # that the output stops for good. The failing opens are set once this one
    # has opened, not after the burst: on a slow machine the steps before it
    # can outlast the 8 s, and a reopen would then play for 8 s more.
    app = launch(fakedev=f"vanish_after_frames {48000 * 8}")
    app.write_conf(f"vanish_after_frames {48000 * 8} open_error 19")

    # Screen order: the tree lists the columns left to right, each label first.
    in_tree = [n for n in walk(app.root) if n.get_role() in (Atspi.Role.SLIDER, Atspi.Role.LABEL)]
    sliders = [n for n in in_tree if n.get_role() == Atspi.Role.SLIDER]
    names = [s.get_name() for s in sliders]
    if names != [f"{hz} Hz" for hz in FREQUENCIES] + ["Time window"]:
        fail(f"the sliders in tree order are {names}")

    def showing_xs():
        """The x of each column that is in view, by tree order; the panel shows
        about 20 columns at the window's first width."""
        return [(i, extents(s).x) for i, s in enumerate(sliders[:33])
                if s.get_state_set().contains(Atspi.StateType.SHOWING)]

    first = showing_xs()
    Atspi.Component.grab_focus(sliders[32])  # the panel scrolls to the last column
    last = wait_for("the panel to scroll", lambda: (xs := showing_xs()) != first and xs)
    for view_xs in (first, last):
        if [x for _, x in view_xs] != sorted(x for _, x in view_xs):
            fail(f"the columns' x in tree order: {view_xs}")
    if {i for i, _ in first + last} != set(range(33)):
        fail(f"columns never in view: {first} then {last}")

    for column, (hz, slider) in enumerate(zip(FREQUENCIES, sliders)):
        labels = relation_targets(slider, Atspi.RelationType.LABELLED_BY)
        if len(labels) != 1 or labels[0].get_role() != Atspi.Role.LABEL:
            fail(f"{hz} Hz is labelled by {[l.get_name() for l in labels]}")
        label = labels[0]
        if Atspi.Text.get_text(label, 0, -1) != f"{hz}\n-40 dB":
            fail(f"{hz} Hz is labelled by the text {Atspi.Text.get_text(label, 0, -1)!r}")
        if relation_targets(label, Atspi.RelationType.LABEL_FOR) != [slider]:
            fail(f"the label of {hz} Hz is not the label for its slider")
        if in_tree.index(label) != in_tree.index(slider) - 1:
            fail(f"the label of {hz} Hz is not listed just before its slider")
        if value_text(slider) != ("-40 dB", "-40 dB"):
            fail(f"{hz} Hz reads {value_text(slider)}")
    if value_text(sliders[33]) != ("0.500 seconds", "0.500 seconds"):
        fail(f"the time window reads {value_text(sliders[33])}")

    views = app.all(Atspi.Role.CHART)
    if len(views) != 1 or views[0].get_name() != "Waveform":
        fail(f"views: {[(v.get_role_name(), v.get_name()) for v in views]}")
    view = views[0]
    if not view.get_state_set().contains(Atspi.StateType.FOCUSABLE):
        fail("the view cannot be focused, so a screen reader never reads it")
    unnamed = [n.get_role_name() for n in walk(app.root)
               if n.get_role() in (Atspi.Role.SLIDER, Atspi.Role.DRAWING_AREA, Atspi.Role.CHART)
               and not n.get_name()]
    if unnamed:
        fail(f"unnamed controls: {unnamed}")

    # Before any tone.
    wait_for("the view to say there is no tone",
             lambda: view.get_description().endswith(" No recent tone output."))

    # A value set by the client is the user's own act: it plays its burst.
    thousand = app.slider("1000 Hz")
    if not Atspi.Value.set_current_value(thousand, 50.0):
        fail("the slider refused a value")
    app.wait_title("GTK3_Tonmira - 1000 Hz @ -50 dB | SR 48000 Hz")
    if value_text(thousand) != ("-50 dB", "-50 dB"):
        fail(f"after the set 1000 Hz reads {value_text(thousand)}")
    label = relation_targets(thousand, Atspi.RelationType.LABELLED_BY)[0]
    if Atspi.Text.get_text(label, 0, -1) != "1000\n-50 dB":
        fail(f"after the set its label reads {Atspi.Text.get_text(label, 0, -1)!r}")
    during = wait_for("the view to describe the burst",
                      lambda: (d := view.get_description()).startswith("Frequency: 1000 Hz.")
                      and "No recent tone output" not in d and d)
    expected = ("Frequency: 1000 Hz. Amplitude: 0.00316227, Output: 0.316227%, Zoom: x316.23. "
                "Time Window: 0.500 s, Sample Rate: 48000 Hz.")
    if during != expected:
        fail(f"during the burst the view says {during!r}")

    # Once it has run out, the device got exactly that burst.
    time.sleep(3.5)
    wait_for("the view to say the tone is over",
             lambda: view.get_description() == expected + " No recent tone output.")
    app.burst_check(1000, 50, 0)

    # Every later open fails: the output stops and stays stopped.
    wait_for("the output to stop", lambda: app.title() == "GTK3_Tonmira - audio output stopped",
             seconds=8 + patience("title_s"))
    stopped = wait_for("the view to say the output stopped",
                       lambda: "Audio output stopped" in (d := view.get_description()) and d)
    if not stopped.endswith(" Audio output stopped. The device went away (No such device). "
                            "Trying again every second. Check that the device is plugged in."):
        fail(f"once stopped the view says {stopped!r}")

    app.close(stderr_lines=["audio stream error: No such device"])
