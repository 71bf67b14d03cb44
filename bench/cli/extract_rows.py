#!/usr/bin/python3
"""The anchor the command-line front end is measured against: the same job in a
few lines of Python. Reads the search reply (as curl prints it) on standard input,
percent-decodes it, cuts the result table out between its two markers and writes
number, name, applicant and class of each row as TAB-separated UTF-8.

    curl -s --data 'brand_name=NAME&type=CLASS' 'http://HOST/query/index.php?m=&c=base_query&a=base_query' |
        /usr/bin/python3 extract_rows.py CLASS
"""
import re
import sys
import urllib.parse

CELL = r'</td>\n\t {20}<td>([\s\S]*?)</td>'
ROW = re.compile(r'<tr>\n {22}\t<td>([\s\S]*?)' + CELL + CELL[len('</td>'):], re.IGNORECASE)

page = urllib.parse.unquote(sys.stdin.buffer.read().decode('utf-8', 'replace'))
table = page.partition('no_border">')[2].partition('<div class="holder"></div>')[0]
escape = str.maketrans({'\\': '\\\\', '\t': '\\t', '\r': '\\r', '\n': '\\n'})
out = [f'{n.translate(escape)}\t{name.translate(escape)}\t{owner.translate(escape)}\t{sys.argv[1]}\n'
       for n, name, owner in ROW.findall(table)]
sys.stdout.write(''.join(out))
