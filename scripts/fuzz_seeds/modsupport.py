"""Seeds of the fuzz targets of this area."""
