#!/usr/bin/python3
"""Whole-process timings of trademark-query against its anchor, curl piped into
extract_rows.py, for result pages of 50 to 50,000 rows served by the demo
service, plus the two pages whose anchors repeat (5,000 rows with empty number
cells, 2,000 rows numbered 1, 11, 111, ...) served by a loopback fixture.

Runs alternate between the two commands in a shuffled order, so a busy machine
slows both alike; each figure is the median of the runs with its range, and the
ratio is CLI / anchor. The added cost per row is the slope between two sizes.
Peak memory (max RSS) is measured once per command with /usr/bin/time.

    bench/cli/cli_bench.py [--build build] [--runs 15] [--sizes-only]

--sizes-only leaves out the two tables whose anchors repeat (for a build that
takes minutes over them).
"""
import argparse
import http.server
import os
import random
import statistics
import subprocess
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SEARCH = '/query/index.php?m=&c=base_query&a=base_query'
SIZES = [50, 500, 2000, 10000, 50000]
ROW = '<tr>\n' + ' ' * 22 + '\t<td>'
NEXT = '</td>\n\t' + ' ' * 20 + '<td>'


def page(rows):
    body = ''.join(ROW + NEXT.join(cells) + '</td>\n</tr>\n' for cells in rows)
    return ('<html><body><table class="no_border">\n' + body + '</table>\n<div class="holder"></div>\n'
            '</body></html>\n').encode()


# Pages only a fixture can serve: the demo's data has a number in every row.
PATHOLOGICAL = {
    40: ('5,000 rows, empty number cells', lambda: page([['', f'Name {i:05d}', 'Owner'] for i in range(5000)])),
    41: ('2,000 rows numbered 1, 11, 111, ...',
         lambda: page([['1' * i, f'Name {i:05d}', f'Owner {i}'] for i in range(1, 2001)])),
}


class Fixture(http.server.BaseHTTPRequestHandler):
    pages = {}

    def do_POST(self):
        form = self.rfile.read(int(self.headers.get('Content-Length', 0))).decode()
        kind = int(dict(p.split('=', 1) for p in form.split('&')).get('type', '0'))
        body = self.pages.get(kind, b'')
        self.send_response(200)
        self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def timed(command):
    began = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - began


def peak_kib(command):
    done = subprocess.run(['/usr/bin/time', '-f', '%M'] + command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=False)
    return int(done.stderr.strip().splitlines()[-1])


def commands(cli, host, class_number, name):
    anchor = (f"curl -s --data 'brand_name={name}&type={class_number}' 'http://{host}{SEARCH}' | "
              f"/usr/bin/python3 {HERE}/extract_rows.py {class_number}")
    return [cli, '--host', host, str(class_number), name], ['bash', '-c', anchor]


def measure(pair, runs):
    times = ([], [])
    for _ in range(runs):
        order = [0, 1]
        random.shuffle(order)
        for k in order:
            times[k].append(timed(pair[k]))
    return times


def show(label, times, memory):
    cli, anchor = (statistics.median(t) for t in times)
    print(f'{label:38} CLI {cli * 1e3:8.1f} ms [{min(times[0]) * 1e3:.1f}..{max(times[0]) * 1e3:.1f}] '
          f'{memory[0] / 1024:6.1f} MiB | anchor {anchor * 1e3:8.1f} ms '
          f'[{min(times[1]) * 1e3:.1f}..{max(times[1]) * 1e3:.1f}] {memory[1] / 1024:6.1f} MiB | '
          f'ratio {cli / anchor:.2f}', flush=True)
    return cli, anchor


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', default=os.path.join(HERE, '..', '..', 'build'))
    parser.add_argument('--runs', type=int, default=15)
    parser.add_argument('--sizes-only', action='store_true')
    args = parser.parse_args()
    cli = os.path.join(args.build, 'cli', 'trademark-query')
    with tempfile.NamedTemporaryFile('w', suffix='.tsv') as data:
        for k, size in enumerate(SIZES):
            data.write(f'@series\t{10 + k}\tSize{chr(97 + k) * 2}\t{size}\t{(k + 1) * 10000001}\t示例软件有限公司\n')
        data.flush()
        demo = subprocess.Popen([os.path.join(args.build, 'demo', 'trademark-demo-service'), '--port', '0',
                                 '--data', data.name], stdout=subprocess.PIPE, text=True)
        host = demo.stdout.readline().split('//')[1].strip()
        Fixture.pages = {kind: make() for kind, (_, make) in PATHOLOGICAL.items()}
        fixture = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Fixture)
        threading.Thread(target=fixture.serve_forever, daemon=True).start()
        try:
            medians = {}
            for k, size in enumerate(SIZES):
                pair = commands(cli, host, 10 + k, f'Size{chr(97 + k) * 2}')
                medians[size] = show(f'{size} rows', measure(pair, args.runs), [peak_kib(c) for c in pair])
            for a, b in zip(SIZES, SIZES[1:]):
                per_row = [(medians[b][i] - medians[a][i]) / (b - a) * 1e6 for i in (0, 1)]
                print(f'added cost per row {a}..{b}: CLI {per_row[0]:.2f} us, anchor {per_row[1]:.2f} us')
            fixture_host = f'127.0.0.1:{fixture.server_address[1]}'
            for kind, (label, _) in ({} if args.sizes_only else PATHOLOGICAL).items():
                pair = commands(cli, fixture_host, kind, 'x')
                show(label, measure(pair, max(3, args.runs // 5)), [peak_kib(c) for c in pair])
        finally:
            fixture.shutdown()
            demo.terminate()
            demo.wait()


if __name__ == '__main__':
    main()
