"""Timing shared by the map benchmarks: the best of a few runs, and one
line per comparison."""

import time


def best(function, repeat=3):
    """(best time in seconds, result of the last run)."""
    times = []
    result = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = function()
        times.append(time.perf_counter() - start)
    return min(times), result


def report(name, ours, plain, width=58):
    print(f"{name:{width}s} plixa {ours * 1e3:9.1f} ms   plain {plain * 1e3:9.1f} ms   "
          f"ratio {plain / ours:6.1f}x", flush=True)
