#!/usr/bin/env python3
"""Turns analyse_flight's JSON (standard input) into the rows of the contest
regression table (tests/program/contests/contest_regression_test.cpp):
one row per flight, distances in km in the table's column order, -1 where
the kind found no route. The rows are reviewed by hand before they replace
the table's."""
import json
import sys

COLUMNS = ['OLCplus', 'FaiGoal', 'FaiOutAndReturn', 'FaiFree', 'FaiTriangle', 'OLCtriangle',
           'OLCtriangleFAI', 'OLCfree', 'DMSTfree', 'DMSTtriangleFAI', 'DMSTdeclared', 'Sis']

for f in sorted(json.load(sys.stdin)['flights'], key=lambda f: f['file']):
    by_kind = {r['kind']: r for r in f['results']}
    cells = []
    for kind in COLUMNS:
        r = by_kind.get(kind)
        cells.append('%.3f' % r['distanceKm'] if r and r['state'] == 'found' else '-1')
    tri = by_kind.get('OLCplus', {}).get('triangle')
    cells.append('%.3f' % tri['distanceKm'] if tri else '-1')
    print('    {"%s", {%s}},' % (f['file'], ', '.join(cells)))
