#!/usr/bin/python3
"""Start to window shown: the program's window (bench_window_start) against a
plain Qt Widgets window holding the same controls without the browser view
(bench_plain_window), as fresh processes in a shuffled alternating order; each
is timed from its launch (the monotonic clock, passed as --launched-at) to the
end of its first paint. Then the first detail page, a click on a row to the page
loaded, for the window as it starts now against the window made the old way
(browser view before the window is shown, OpenGL opened at start).

The plain window is also run with the browser engine's libraries linked in but
no view made (bench_plain_window_engine_linked, started without OpenGL as the
program starts): what the engine's libraries alone cost a start. --against
BUILD adds the program window of another build (e.g. an older commit's) to both
comparisons.

Each figure is the median of the runs with its range; the ratio is against the
anchor. Run under a display:

    xvfb-run -a bench/app/window_start_bench.py [--build build] [--runs 15] [--page-runs 5] [--against BUILD]
"""
import argparse
import os
import random
import statistics
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(command, key):
    out = subprocess.run(command + ['--launched-at', str(time.monotonic_ns())], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, check=False).stdout
    values = dict(line.split(': ') for line in out.splitlines() if ': ' in line)
    return float(values[key]) if key in values else None


def measure(commands, key, runs):
    times = [[] for _ in commands]
    for _ in range(runs):
        order = list(range(len(commands)))
        random.shuffle(order)
        for k in order:
            value = run(commands[k], key)
            if value is not None and value >= 0:
                times[k].append(value)
    return times


def show(label, values, anchor):
    median = statistics.median(values)
    print(f'{label:44} {median:8.1f} ms [{min(values):.1f}..{max(values):.1f}] n={len(values)} '
          f'ratio {median / statistics.median(anchor):.2f}', flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', default=os.path.join(HERE, '..', '..', 'build'))
    parser.add_argument('--runs', type=int, default=15)
    parser.add_argument('--page-runs', type=int, default=5)
    parser.add_argument('--against', help='another build folder whose program window is measured beside')
    args = parser.parse_args()
    os.environ.setdefault('QTWEBENGINE_DISABLE_SANDBOX', '1')
    folder = os.path.join(args.build, 'bench', 'app')
    window = [os.path.join(folder, 'bench_window_start')]
    plain = [os.path.join(folder, 'bench_plain_window')]
    linked = ['env', 'QT_XCB_GL_INTEGRATION=none', os.path.join(folder, 'bench_plain_window_engine_linked')]
    old = window + ['--view-before-show', '--with-opengl']
    other = [os.path.join(args.against, 'bench', 'app', 'bench_window_start')] if args.against else None

    shown = measure([plain, window, old, linked] + ([other] if other else []), 'shown_ms', args.runs)
    show('plain window, start to shown (anchor)', shown[0], shown[0])
    show('program window, start to shown', shown[1], shown[0])
    show('program window made the old way', shown[2], shown[0])
    show('plain window, browser engine linked, no view', shown[3], shown[0])
    if other:
        show(f'program window of {args.against}', shown[4], shown[0])
    views = measure([window], 'view_ms', args.runs)[0]
    show('program window, start to browser view made', views, shown[0])

    pages = measure([window + ['--first-page'], old + ['--first-page']] + ([other + ['--first-page']] if other else []),
                    'first_page_ms', args.page_runs)
    show('first detail page, made the old way (anchor)', pages[1], pages[1])
    show('first detail page, now', pages[0], pages[1])
    if other:
        show(f'first detail page, {args.against}', pages[2], pages[1])
        show(f'first detail page, now against {args.against}', pages[0], pages[2])


if __name__ == '__main__':
    main()
