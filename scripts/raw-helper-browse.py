#!/usr/bin/env python3
"""Browses many copies of one sound raw file as an import does, through test_cameras's
"browseRaws" role: read-ahead threads read a few files' metadata each and end, long-lived threads
decode the readers they set up, on the LibRaw helpers those ended threads started. Every copy
must decode; the script prints each run's counts (decoded, refused, failed for the process's
want, helpers started) and the reasons of any that did not.

Usage: scripts/raw-helper-browse.py [--copies 300] [--runs 3] [--build build] [--file RAW]
       (RAW: the corpus's EOS 30D CR2 by default)
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--copies', type=int, default=300)
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--build', default=os.environ.get('LUMORA_BUILD_DIR', os.path.join(SOURCE, 'build')))
    images = os.environ.get('LUMORA_TEST_IMAGES', os.path.join(SOURCE, '..', 'shared', 'testimages'))
    parser.add_argument('--file', default=os.path.join(images, 'raw', 'Canon_EOS_30D_IMG_5952.CR2'))
    arguments = parser.parse_args()
    program = os.path.join(arguments.build, 'tests', 'test_cameras')
    if not os.path.isfile(arguments.file) or not os.access(program, os.X_OK):
        print('needs %s and %s' % (arguments.file, program), file=sys.stderr)
        return 2
    failed = False
    with tempfile.TemporaryDirectory(prefix='raw-helper-browse-') as work:
        paths = []
        for i in range(arguments.copies):
            path = os.path.join(work, 'IMG_%04d.CR2' % i)
            # Links where the file system allows: the same bytes without 300 copies of them.
            try:
                os.link(arguments.file, path)
            except OSError:
                os.symlink(os.path.abspath(arguments.file), path)
            paths.append(path)
        for run in range(arguments.runs):
            environment = dict(os.environ, LUMORA_TEST_CHILD='browseRaws',
                               LUMORA_TEST_CHILD_ARGUMENTS='\n'.join(paths), QT_QPA_PLATFORM='offscreen')
            result = subprocess.run([program], env=environment, capture_output=True, text=True, timeout=3600)
            lines = result.stdout.strip().splitlines()
            print('run %d: %s' % (run + 1, lines[0] if lines else '(no output, status %d)' % result.returncode))
            for line in lines[1:]:
                print('    ' + line)
            if result.returncode != 0 or not lines or not lines[0].startswith('decoded %d refused 0 wanting 0' % arguments.copies):
                failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
