"""What a screen reader is told without looking: a listening client hears
the window's new title when a slider moves, and the view's description
follows the output stopping and coming back while the window is not shown,
so that nothing draws it."""

import time

from gi.repository import GLib

from atspi_app import Atspi, fail, patience, wait_for, xdo

STOPPED = "GTK3_Tonmira - audio output stopped"
# The output watch marks a stop or a return within a redraw tick; the view's
# words may take this much longer.
WORDS_S = 2.0


def test_a_listening_client_hears_the_new_title(launch):
    app = launch()
    heard = []

    def on_name(event):
        if event.source.get_role() == Atspi.Role.FRAME:
            heard.append(event.any_data)

    listener = Atspi.EventListener.new(on_name)
    listener.register("object:property-change:accessible-name")
    try:
        for db in (30, 31):
            title = f"GTK3_Tonmira - 1000 Hz @ -{db} dB | SR 48000 Hz"
            if not Atspi.Value.set_current_value(app.slider("1000 Hz"), float(db)):
                fail("the slider refused a value")

            def got():
                GLib.MainContext.default().iteration(False)
                return title in heard

            wait_for(f"the event that names {title!r} (heard {heard})", got)
    finally:
        listener.deregister("object:property-change:accessible-name")
    app.close()


def test_the_view_says_the_output_stopped_and_came_back_undrawn(launch):
    # The device is unplugged 8 s into the run; the test takes the window off
    # the screen before that.
    app = launch(fakedev=f"vanish_after_frames {48000 * 8}")
    view = app.find(Atspi.Role.CHART)
    wait_for("the view to say there is no tone",
             lambda: view.get_description().endswith(" No recent tone output."))

    xdo("windowunmap", "--sync", app.window_id)
    try:
        # Every open fails until the device is back.
        app.write_conf(f"vanish_after_frames {48000 * 8} open_error 19")
        wait_for("the output to stop", lambda: app.title() == STOPPED,
                 seconds=8 + patience("title_s"))
        stopped = wait_for("the view to say the output stopped",
                           lambda: "Audio output stopped" in (d := view.get_description()) and d,
                           seconds=WORDS_S)
        if not stopped.endswith(" Audio output stopped. The device went away (No such device). "
                                "Trying again every second. Check that the device is plugged in."):
            fail(f"once stopped the view says {stopped!r}")

        app.write_conf("")
        wait_for("the output to come back", lambda: app.title() != STOPPED,
                 seconds=2 + patience("title_s"))
        back = wait_for("the view to say the output is back",
                        lambda: "Audio output stopped" not in (d := view.get_description()) and d,
                        seconds=WORDS_S)
        if not back.endswith(" No recent tone output."):
            fail(f"once back the view says {back!r}")
    finally:
        xdo("windowmap", "--sync", app.window_id)
    time.sleep(0.2)
    app.close(stderr_lines=["audio stream error: No such device"])
