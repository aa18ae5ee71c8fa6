"""Seed writers of the fuzz targets, one module per area (see scripts/gen_fuzz_seeds.py)."""
