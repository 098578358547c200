"""What the roads of the installed launcher share: one run in the end-to-end
road's world (tests/e2e/launcher_world.py, which the road has put on the
path), reported in one line as the test stages report a case."""

import time

from launcher_world import LauncherWorld


def run_in_world(road):
    """Runs road(world) in a fresh LauncherWorld, closed however it ends;
    `road` fails by raising and returns what the "ok" line says it showed.
    Prints "FAILED: ..." or "  ok  <seconds>s  <what>"; returns the exit status."""
    started = time.monotonic()
    world = LauncherWorld()
    try:
        shown = road(world)
    except Exception as error:
        print(f"FAILED: {type(error).__name__}: {error}")
        return 1
    finally:
        world.close()
    print(f"  ok  {time.monotonic() - started:6.2f}s  {shown}")
    return 0
