#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

  python3 tests/layer_includes.py SOURCE_ROOT

The layers, lowest first: common, wav, analysis, output, cli. A file may
include headers of its own layer and of the layers below it, so that the
reader, the analysis and the outputs never depend on the command line, and
the analysis never on the files it is given.
"""

import os
import re
import sys

LAYERS = ['common', 'wav', 'analysis', 'output', 'cli']
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')


def main():
    src = os.path.join(sys.argv[1], 'src')
    wrong = []
    for layer in LAYERS:
        for folder, _, names in os.walk(os.path.join(src, layer)):
            for name in sorted(names):
                path = os.path.join(folder, name)
                with open(path, encoding='utf-8') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) in LAYERS and LAYERS.index(m.group(1)) > LAYERS.index(layer):
                            wrong.append('%s:%d: %s includes from %s, a layer above it' %
                                         (os.path.relpath(path, sys.argv[1]), number, layer, m.group(1)))
    for line in wrong:
        print(line)
    print('%d includes run up the layers' % len(wrong))
    return 1 if wrong else 0


if __name__ == '__main__':
    sys.exit(main())
