# The thumbnail filter's order written out plainly: reads the catalogs with Python's sqlite3 and
# sorts in Python, without the filter's SQL. Argument: JSON with "catalogs" ([index, folder]),
# "sort1", "sort2", "order", "mask", "or", "showSelected", "selected" ([[db, hid]]) and, when only
# some entries are shown, "present" ([[db, hid]]).
# Or "cases": a list of such objects (each with its own fields, the catalogs shared), answered
# one after the other, each answer ended by a line "--".
# Prints "db:hid" per output entry, in order.
import json
import re
import sqlite3
import sys
from functools import cmp_to_key

FIELDS = [('V', 'name'), ('V', 'sortdate'), ('V', 'rating'), ('V', 'label'), ('V', 'tag'),
          ('C', 'userOrder'), ('X', 'Focal Length'), ('X', 'Shutter Speed'), ('X', 'F-Number'),
          ('X', 'ISO'), ('X', 'Flash'), ('X', 'Metering Mode'), ('X', 'Whitebalance Mode')]


def affinity(value):
    # What a column of integer affinity stores.
    if isinstance(value, str):
        text = value.strip()
        if re.fullmatch(r'[+-]?\d+', text):
            return int(text)
        if re.fullmatch(r'[+-]?(\d+\.\d*|\.\d+|\d+)([eE][+-]?\d+)?', text):
            number = float(text)
            return int(number) if number.is_integer() else number
    if isinstance(value, float) and value.is_integer():
        return int(value)
    return value


def rank(value):
    if value is None:
        return 0
    if isinstance(value, (int, float)):
        return 1
    return 2


def compare_values(a, b):
    ra, rb = rank(a), rank(b)
    if ra != rb:
        return -1 if ra < rb else 1
    if ra == 0:
        return 0
    if ra == 2:
        # NOCASE folds ASCII letters only.
        a = ''.join(chr(ord(c) + 32) if 'A' <= c <= 'Z' else c for c in a)
        b = ''.join(chr(ord(c) + 32) if 'A' <= c <= 'Z' else c for c in b)
    return (a > b) - (a < b)


def group_passes(mask, first, count, value):
    bits = [(mask >> (first + i)) & 1 for i in range(count)]
    if sum(bits) in (0, count):
        return None
    return value is not None and 0 <= value < count and bits[value] == 1


def main():
    arguments = json.loads(sys.argv[1])
    if 'cases' not in arguments:
        answer(arguments)
        return
    for case in arguments['cases']:
        answer(dict(case, catalogs=arguments['catalogs']))
        print('--')


def answer(args):
    mask, use_or = args['mask'], args['or']
    selected = {tuple(s) for s in args['selected']}
    present = {tuple(p) for p in args['present']} if 'present' in args else None
    rows = []
    for index, folder in args['catalogs']:
        con = sqlite3.connect('file:%s/base?mode=ro' % folder, uri=True)
        con.execute("attach database ? as meta", ('file:%s/meta?mode=ro' % folder,))
        for hid, parent, child, user_order in con.execute(
                "select hid, id, childID, userOrder from Container where childID in (select id from Version)"):
            if present is not None and (index, hid) not in present:
                continue
            name, sortdate, rating, label, tag = con.execute(
                "select name, sortdate, rating, label, tag from Version where id = ?", (child,)).fetchone()
            parent_row = con.execute("select isStack, userOrder from Container where childID = ?",
                                     (parent,)).fetchone()
            values = {'name': name, 'sortdate': sortdate, 'rating': rating, 'label': label, 'tag': tag}

            def key(field):
                kind, data = FIELDS[field]
                if kind == 'V':
                    return affinity(values[data])
                if kind == 'C':
                    return affinity(user_order)
                node = con.execute("select id from MetaData where path = ?",
                                   ('Root of All Meta;EXIF;' + data,)).fetchone()
                if node is None:
                    return 1
                found = con.execute("select value from Browse where childID = ? and id = ?",
                                    (child, node[0])).fetchone()
                return affinity(found[0]) if found else None

            rows.append({'db': index, 'hid': hid, 'parent': parent, 'userOrder': user_order,
                         'isStackMember': parent_row is not None and parent_row[0] == 1,
                         'stackOrder': parent_row[1] if parent_row else None,
                         'rating': rating, 'label': label, 'tag': tag,
                         'k1': key(args['sort1']), 'k2': key(args['sort2'])})

    def passes(row):
        results = [r for r in (group_passes(mask, 1, 6, row['rating']), group_passes(mask, 7, 6, row['label']),
                               group_passes(mask, 13, 3, row['tag'])) if r is not None]
        if not results:
            return True
        combined = any(results) if use_or else all(results)
        return combined or (args['showSelected'] and (row['db'], row['hid']) in selected)

    for row in rows:
        row['s1'], row['s2'] = row['k1'], row['k2']
    stacks = {}
    for row in rows:
        if row['isStackMember'] and passes(row):
            stacks.setdefault((row['db'], row['parent']), []).append(row)
    for (db, parent), members in stacks.items():
        representative = min(members, key=lambda r: (r['userOrder'], r['hid']))
        for row in rows:
            if row['db'] == db and row['parent'] == parent and row['isStackMember']:
                row['s1'], row['s2'] = representative['k1'], representative['k2']
                if FIELDS[args['sort1']][0] == 'C':
                    row['s1'] = row['stackOrder']
                if FIELDS[args['sort2']][0] == 'C':
                    row['s2'] = row['stackOrder']

    direction = -1 if args['order'] else 1

    def compare(a, b):
        for name, sign in (('s1', direction), ('s2', direction)):
            c = compare_values(a[name], b[name])
            if c:
                return c * sign
        for name in ('parent', 'userOrder'):
            c = (a[name] > b[name]) - (a[name] < b[name])
            if c:
                return c
        return 0

    for row in sorted((r for r in rows if passes(r)), key=cmp_to_key(compare)):
        print('%d:%d' % (row['db'], row['hid']))


main()
