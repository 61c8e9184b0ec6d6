"""A program under test stopped in the middle of a batch: once a folder holds its first image, stopped
with SIGSTOP, and only then the folder listed, so that what the test does next (cut a file, wait past a
time limit, start a second run) happens while nothing of it runs."""
import os
import signal
import time


def wait_stopped(pid):
    """Waits until every thread of pid has stopped: a SIGSTOP is sent at once but takes hold a little
    later, and a thread still running meanwhile can create a file after the folder was listed."""
    deadline = time.monotonic() + 60
    while True:
        states = []
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/stat") as f:
                    states.append(f.read().rsplit(")", 1)[1].split()[0])
            except FileNotFoundError:  # a thread that has ended
                pass
        if all(state in "tT" for state in states):
            return
        assert time.monotonic() < deadline, f"the run did not stop: {states}"
        time.sleep(0.001)


def stop_after_first_image(run, folder):
    """Stops run (a Popen) once folder holds an image, and answers what the folder holds then."""
    deadline = time.monotonic() + 60
    while not (os.path.isdir(folder) and any(n.endswith(".png") for n in os.listdir(folder))):
        assert run.poll() is None and time.monotonic() < deadline, f"no image was written into {folder}"
        time.sleep(0.001)
    run.send_signal(signal.SIGSTOP)
    wait_stopped(run.pid)
    return sorted(os.listdir(folder))
