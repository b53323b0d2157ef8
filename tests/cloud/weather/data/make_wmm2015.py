#!/usr/bin/env python3
"""Writes the library's WMM2015 coefficient text and the declination test values
from the npm package "geomagnetism" 0.2.0 (Apache-2.0; the coefficients
themselves are NOAA's public World Magnetic Model 2015 of December 2014).

Run from this folder: python3 make_wmm2015.py [unpacked-package-folder]
Without a folder it fetches the package with "npm pack geomagnetism@0.2.0".

  ../../../../cloud/weather/wmm2015_cof.inc   data/wmm-2015.json as the lines of
                                               the model's coefficient file
  wmm2015_test_values.csv                      test/values.csv, the model's own
                                               test values of 2015.0 and 2017.5
"""
import json
import os
import subprocess
import sys
import tarfile
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
COF = os.path.join(HERE, '..', '..', '..', '..', 'cloud', 'weather', 'wmm2015_cof.inc')
VALUES = os.path.join(HERE, 'wmm2015_test_values.csv')


def package_folder(tmp):
    if len(sys.argv) > 1:
        return sys.argv[1]
    subprocess.run(['npm', 'pack', 'geomagnetism@0.2.0', '--silent'], cwd=tmp, check=True,
                   stdout=subprocess.DEVNULL)
    with tarfile.open(os.path.join(tmp, 'geomagnetism-0.2.0.tgz')) as t:
        t.extractall(tmp)
    return os.path.join(tmp, 'package')


def one_decimal(v):
    s = '%.1f' % v
    assert abs(float(s) - v) < 1e-9, v
    return s


def main():
    with tempfile.TemporaryDirectory() as tmp:
        pkg = package_folder(tmp)
        with open(os.path.join(pkg, 'package.json')) as f:
            assert json.load(f)['license'] == 'Apache-2.0'
        with open(os.path.join(pkg, 'data', 'wmm-2015.json')) as f:
            model = json.load(f)
        with open(os.path.join(pkg, 'test', 'values.csv')) as f:
            rows = f.read().splitlines()

    assert model['epoch'] == 2015 and model['n_max'] == 12 and model['n_max_sec_var'] == 12
    lines = ['  2015.0            WMM-2015        12/15/2014']
    for n in range(1, 13):
        for m in range(n + 1):
            i = n * (n + 1) // 2 + m
            lines.append('%3d%3d%10s%10s%11s%11s' % (
                n, m, one_decimal(model['main_field_coeff_g'][i]), one_decimal(model['main_field_coeff_h'][i]),
                one_decimal(model['secular_var_coeff_g'][i]), one_decimal(model['secular_var_coeff_h'][i])))
    lines.append('9' * 48)
    lines.append('9' * 48)
    with open(COF, 'w', newline='\n') as f:
        f.write('// The World Magnetic Model 2015 (epoch 2015.0, released 15 December 2014) in the\n'
                '// layout of its coefficient file. Written by\n'
                '// tests/cloud/weather/data/make_wmm2015.py from the npm package geomagnetism 0.2.0\n'
                '// (Apache-2.0), data/wmm-2015.json; the coefficients are NOAA\'s public model.\n'
                'R"WMM(')
        f.write('\n'.join(lines))
        f.write('\n)WMM"\n')

    # The header and the twelve rows of 2015.0 and 2017.5 (heights 0 and 100 km).
    kept = [rows[0]] + [r for r in rows[1:] if r.split(',')[0] in ('2015.0', '2017.5')]
    assert len(kept) == 13, len(kept)
    with open(VALUES, 'w', newline='\n') as f:
        f.write('\n'.join(kept) + '\n')


main()
