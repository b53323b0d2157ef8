#!/usr/bin/env bash
# Writes the SkySight test grids from skysight_grid.cdl with ncgen
# (netcdf-bin): the same grid as a classic netCDF file and as a netCDF-4
# (HDF5) file. Run from anywhere; the files land beside this script.
set -euo pipefail
cd "$(dirname "$0")"
ncgen -k nc3 -o skysight_grid_classic.nc skysight_grid.cdl
ncgen -k nc4 -o skysight_grid_nc4.nc skysight_grid.cdl
# One SkySight archive entry holding every variable of the products.
ncgen -k nc3 -o skysight_entry.nc skysight_entry.cdl
