# SPDX-License-Identifier: Apache-2.0
"""The GIL is released while a scene is read or converted, and calls from several threads are
taken one at a time."""

import sys
import threading
import time

import pytest

import quenasset
from conftest import big_scene


@pytest.mark.parametrize("call", ["load", "convert"])
def test_another_thread_runs_python_during_the_call(tmp_path, call):
    path = big_scene(tmp_path / "big.json", 5000)
    library = quenasset.default_library()
    scene = quenasset.load_scene(path)
    counter = [0]
    started = threading.Event()
    stop = threading.Event()

    def count():
        while not stop.is_set():
            counter[0] += 1
            started.set()
            time.sleep(0)  # lets the GIL go, so the main thread gets it back when it asks

    # The main thread is never made to hand the GIL over: the counter moves during the call
    # only when the call itself lets the GIL go.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(60)
    thread = threading.Thread(target=count)
    try:
        thread.start()
        assert started.wait(30)
        before = counter[0]
        if call == "load":
            quenasset.load_scene(path)
        else:
            quenasset.convert(scene, library)
        during = counter[0] - before
    finally:
        stop.set()
        thread.join()
        sys.setswitchinterval(interval)
    assert during > 0


def test_conversions_in_several_threads_give_what_one_gives():
    library = quenasset.default_library()
    expected = quenasset.convert(quenasset.sample_scene(), library).files[0].summary
    results = []
    errors = []

    def work():
        try:
            for _ in range(5):
                scene = quenasset.sample_scene()
                results.append(quenasset.convert(scene, library).files[0].summary)
                assert len(scene.objects) > 0
        except Exception as error:  # reported below, with the thread's traceback lost
            errors.append(error)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    assert results == [expected] * 20


def test_one_scene_read_while_another_thread_converts_it():
    scene = quenasset.sample_scene()
    library = quenasset.default_library()
    seen = []
    done = threading.Event()

    def read():
        while not done.is_set():
            for obj in list(scene.objects):
                try:
                    seen.append((obj.name, len(obj.properties)))
                except ValueError:
                    pass  # removed by the conversion meanwhile

    reader = threading.Thread(target=read)
    reader.start()
    try:
        report = quenasset.convert(scene, library)
    finally:
        done.set()
        reader.join()
    assert report.ok and seen
