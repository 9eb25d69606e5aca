#!/usr/bin/env python3
"""Whole-file mutations of the corpus's raw files through the program's reading path.

Usage: scripts/raw-mutation-loop.py [--minutes 20] [--build build] [--images DIR]
       (DIR: the corpus, else $LUMORA_TEST_IMAGES, else ../shared/testimages)

Each round copies raw files of the corpus (and files of the test raw writer, for the formats the
corpus holds no whole file of), damages every copy (flipped bits, overwritten bytes, a cut, bytes
put in or taken out; most of them in the first 64 KB, where the structures are, and one in five a
bit of a TIFF directory entry's type, count or value), and reads the
copies in one process of test_cameras's "readRaws" role: metadata and set-up, preview,
thumbnail, raw data and decode, as the program reads a file. It counts the mutations, the
processes that ended other than by returning (a crash of the program's side: must be 0), those
that hung, and the files LibRaw's helpers stopped on (refused files, which are fine). Copies
that ended or hung a process are kept under the work folder's "kept" for a look.
"""

import argparse
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
RAW_EXTENSIONS = ('.cr2', '.crw', '.nef', '.orf', '.mrw', '.rw2', '.rwl', '.srw', '.dcr', '.kdc', '.dng')


def corpus(images, work):
    files = []
    for folder, _, names in os.walk(os.path.join(images, 'raw')):
        files += [os.path.join(folder, n) for n in names if n.lower().endswith(RAW_EXTENSIONS)]
    writer = os.path.join(SOURCE, 'tests', 'fixtures', 'raw_writer.py')
    made = os.path.join(work, 'written')
    os.makedirs(made, exist_ok=True)
    for name, keys in (('w.NEF', ['kind=nef', 'layout=packed12']), ('w16.NEF', ['kind=nef', 'layout=words16']),
                       ('w.ORF', ['kind=orf', 'layout=packed12']), ('w.MRW', ['kind=mrw', 'layout=packed12']),
                       ('w.SRW', ['kind=srw', 'layout=packed12', 'width=140', 'height=80']),
                       ('w.RW2', ['kind=rw2', 'layout=compressed', 'width=560', 'height=240'])):
        path = os.path.join(made, name)
        size = [] if any(k.startswith('width') for k in keys) else ['width=320', 'height=240']
        subprocess.run([sys.executable, writer, path] + keys + size + ['pattern=random'], check=True,
                       stdout=subprocess.DEVNULL)
        files.append(path)
    dcr = os.path.join(made, 'w.DCR')
    if subprocess.run([sys.executable, os.path.join(SOURCE, 'tests', 'fixtures', 'dcr_writer.py'), dcr],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
        files.append(dcr)
    return files


def tiff_entries(data):
    """The positions of the entries of a TIFF structure's directories (the chain, SubIFDs, the
    EXIF directory), for the headers of TIFF, ORF and RW2; none for other files."""
    if len(data) < 8 or data[:2] not in (b'II', b'MM'):
        return []
    order = '<' if data[:2] == b'II' else '>'
    entries, seen = [], set()
    pending = [struct.unpack(order + 'I', data[4:8])[0]]
    while pending and len(seen) < 32:
        at = pending.pop()
        if at in seen or at <= 0 or at + 2 > len(data):
            continue
        seen.add(at)
        count = struct.unpack(order + 'H', data[at:at + 2])[0]
        for i in range(min(count, 512)):
            entry = at + 2 + 12 * i
            if entry + 12 > len(data):
                break
            entries.append(entry)
            tag, _, number, value = struct.unpack(order + 'HHII', data[entry:entry + 12])
            if tag in (330, 34665) and number == 1:
                pending.append(value)
            elif tag == 330 and 1 < number <= 8 and value + 4 * number <= len(data):
                pending += list(struct.unpack(order + '%dI' % number, data[value:value + 4 * number]))
        following = at + 2 + 12 * count
        if following + 4 <= len(data):
            pending.append(struct.unpack(order + 'I', data[following:following + 4])[0])
    return entries


def mutate(data, rng):
    data = bytearray(data)
    head = min(len(data), 65536)
    kind = rng.choice(('bits', 'bits', 'bits', 'bytes', 'cut', 'insert', 'delete', 'anywhere', 'entry', 'entry'))
    entries = tiff_entries(data) if kind == 'entry' else []
    if kind == 'entry' and not entries:
        kind = 'bits'
    if kind == 'entry':
        # One bit of a directory entry's type, count or value: the structures' own fields.
        entry = rng.choice(entries)
        at = entry + rng.randrange(2, 12)
        data[at] ^= 1 << rng.randrange(8)
    elif kind in ('bits', 'anywhere'):
        span = head if kind == 'bits' else len(data)
        for _ in range(rng.randint(1, 8)):
            at = rng.randrange(span)
            data[at] ^= 1 << rng.randrange(8)
    elif kind == 'bytes':
        for _ in range(rng.randint(1, 4)):
            at = rng.randrange(head)
            data[at] = rng.choice((0, 0xFF, rng.randrange(256)))
    elif kind == 'cut':
        data = data[:rng.randrange(len(data))]
    elif kind == 'insert':
        at = rng.randrange(head)
        data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 16)))
    else:
        at = rng.randrange(head)
        del data[at:at + rng.randint(1, 16)]
    return bytes(data), kind


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--minutes', type=float, default=20)
    parser.add_argument('--build', default=os.path.join(SOURCE, 'build'))
    parser.add_argument('--images', default=os.environ.get('LUMORA_TEST_IMAGES',
                                                           os.path.join(SOURCE, '..', 'shared', 'testimages')))
    parser.add_argument('--batch', type=int, default=12)
    parser.add_argument('--seed', type=int, default=int(time.time()))
    args = parser.parse_args()
    program = os.path.join(args.build, 'tests', 'test_cameras')
    if not os.path.isdir(os.path.join(args.images, 'raw')):
        print('no corpus at %s (--images or LUMORA_TEST_IMAGES)' % args.images, file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix='raw-mutations-')
    kept = os.path.join(work, 'kept')
    os.makedirs(kept)
    sources = [(path, open(path, 'rb').read()) for path in corpus(args.images, work)]
    rng = random.Random(args.seed)
    mutations = deaths = hangs = stops = rounds = 0
    end = time.time() + args.minutes * 60
    print('seed %d, %d source files, work folder %s' % (args.seed, len(sources), work), flush=True)
    while time.time() < end:
        rounds += 1
        folder = os.path.join(work, 'round')
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        paths = []
        for i in range(args.batch):
            source, data = rng.choice(sources)
            mutant, _ = mutate(data, rng)
            path = os.path.join(folder, '%02d-%s' % (i, os.path.basename(source)))
            with open(path, 'wb') as out:
                out.write(mutant)
            paths.append(path)
        environment = dict(os.environ, LUMORA_TEST_CHILD='readRaws', LUMORA_TEST_CHILD_ARGUMENTS='\n'.join(paths),
                           QT_QPA_PLATFORM='offscreen', LUMORA_TEST_IMAGES=args.images)
        try:
            run = subprocess.run([program], env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 timeout=600)
            mutations += len(paths)
            log = run.stderr.decode('utf-8', 'replace') + run.stdout.decode('utf-8', 'replace')
            # Files LibRaw stopped on (a helper's crash), each once however often it was refused.
            stops += len({line.split(' could not be read: LibRaw stopped on it')[0] for line in log.splitlines()
                          if ' could not be read: LibRaw stopped on it' in line})
            if run.returncode != 0:
                deaths += 1
                keep = os.path.join(kept, 'death-%d' % rounds)
                shutil.copytree(folder, keep)
                print('round %d: the reading process ended with %d; copies kept in %s' % (rounds, run.returncode, keep),
                      flush=True)
        except subprocess.TimeoutExpired:
            hangs += 1
            mutations += len(paths)
            keep = os.path.join(kept, 'hang-%d' % rounds)
            shutil.copytree(folder, keep)
            print('round %d: the reading process hung; copies kept in %s' % (rounds, keep), flush=True)
        if rounds % 20 == 0:
            print('%d mutations, %d process deaths, %d hangs, %d files LibRaw stopped on' % (mutations, deaths, hangs, stops),
                  flush=True)
    print('done: %d mutations in %d processes, %d process deaths, %d hangs, %d files LibRaw stopped on (seed %d)'
          % (mutations, rounds, deaths, hangs, stops, args.seed), flush=True)
    return 1 if deaths or hangs else 0


if __name__ == '__main__':
    sys.exit(main())
