#!/usr/bin/python3
"""Whole-process time from closing the window to the end of the desktop program,
when the window is closed during a query whose reply holds one 10 MiB cell,
against the same close during a query with an ordinary three-row reply (the
anchor: what ending the program costs anyway). Both replies take --spread ms to
arrive (the huge one in even pieces, the small one at the end), so that the close
falls into the query; with --spread 0 they come at once and the query may be over
by the close. The script says in how many runs the query was still going.

A loopback server in this script answers the searches; bench_close_during_query
(the program's own start, event loop and exit hooks) presses the query button,
closes the window after --delay ms and prints the moment it did. The two kinds
of run alternate, so a busy machine slows both alike; each figure is the median
with its range over --runs runs, and the ratio is huge / ordinary.

    xvfb-run -a bench/app/close_during_query.py [--build build] [--runs 10] [--delay 1500]
        [--spread 3000] [--column 1]
"""
import argparse
import http.server
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'cli'))
from cli_bench import page  # noqa: E402  (the service's page layout)

ORDINARY = [[str(3000000 + i), f'名称{i}', f'申请人{i}有限公司'] for i in range(1, 4)]
# Ten MiB of text in one cell of the second row, between ordinary rows.
HUGE_CELL = ('商标名称 trademark ' * (10 * 1024 * 1024 // 24))[:10 * 1024 * 1024 // 2]
PAGES = {'ordinary': page(ORDINARY)}
for column in range(3):
    cells = ['3000002', 'Name', 'Owner']
    cells[column] = HUGE_CELL
    PAGES[f'huge{column}'] = page([ORDINARY[0], cells, ORDINARY[2]])


class Service(http.server.BaseHTTPRequestHandler):
    spread = 3.0  # seconds a reply takes to arrive
    piece = 256 * 1024

    def do_POST(self):
        form = self.rfile.read(int(self.headers.get('Content-Length', 0))).decode()
        name = dict(p.split('=', 1) for p in form.split('&')).get('brand_name', '')
        body = PAGES.get(name, PAGES['ordinary'])
        self.send_response(200)
        self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        try:
            pieces = [body[i:i + self.piece] for i in range(0, len(body), self.piece)]
            for piece in pieces:
                time.sleep(self.spread / len(pieces))
                self.wfile.write(piece)
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the program went away with the reply half read

    def log_message(self, *args):
        pass


def close_to_exit_ms(program, host, delay, name, env):
    process = subprocess.Popen([program, host, str(delay), name], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=env, text=True)
    closed = None
    running = False
    for line in process.stdout:
        if line.startswith('closed '):
            closed = int(line.split()[1])
            running = line.split()[2] == 'running'

    process.wait()
    ended = time.monotonic_ns()
    if closed is None or process.returncode != 0:
        raise SystemExit(f'{name}: the program did not close its window (exit status {process.returncode})')
    return (ended - closed) / 1e6, running


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', default=os.path.join(os.path.dirname(__file__), '..', '..', 'build'))
    parser.add_argument('--runs', type=int, default=10)
    parser.add_argument('--delay', type=int, default=1500, help='ms from the press to the close')
    parser.add_argument('--spread', type=int, default=3000, help='ms a reply takes to arrive')
    parser.add_argument('--column', type=int, default=1, help='the column (0..2) of the huge cell')
    args = parser.parse_args()
    program = os.path.join(args.build, 'bench', 'app', 'bench_close_during_query')

    Service.spread = args.spread / 1000
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Service)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    host = f'127.0.0.1:{server.server_address[1]}'
    env = dict(os.environ, QTWEBENGINE_DISABLE_SANDBOX='1', LANG='C.UTF-8', LC_ALL='C.UTF-8')
    for variable in ('http_proxy', 'HTTP_PROXY', 'all_proxy', 'ALL_PROXY'):
        env.pop(variable, None)

    huge = f'huge{args.column}'
    times = {'huge': [], 'ordinary': []}
    running = {'huge': 0, 'ordinary': 0}
    with tempfile.TemporaryDirectory() as data_home:
        env['XDG_DATA_HOME'] = data_home
        for run in range(args.runs):
            order = ['huge', 'ordinary'] if run % 2 == 0 else ['ordinary', 'huge']
            for name in order:
                took, still = close_to_exit_ms(program, host, args.delay, huge if name == 'huge' else name, env)
                times[name].append(took)
                running[name] += still
    server.shutdown()

    for name, label in (('huge', 'reply with a 10 MiB cell'), ('ordinary', 'three-row reply (anchor)')):
        runs = times[name]
        print(f'close to exit, {label}: median {statistics.median(runs):.0f} ms, '
              f'range {min(runs):.0f}..{max(runs):.0f} ms over {len(runs)} runs '
              f'(query still going at the close in {running[name]})')
    ratios = [h / o for h, o in zip(times['huge'], times['ordinary'])]
    print(f'ratio huge / anchor (pairwise): median {statistics.median(ratios):.2f}, '
          f'range {min(ratios):.2f}..{max(ratios):.2f}')


if __name__ == '__main__':
    main()
