#!/usr/bin/python3
"""pandas' floor for korvelin-prep: load the three columns an analyst needs.

    /usr/bin/python3 bench/pandas_usecols.py EXPORT

Skips the header section up to "[Data]" and reads the field, temperature and
moment columns by title with pandas.read_csv(usecols=...), as floats; prints
the number of rows. Nothing else is done with them, so this is the least
work pandas needs before any check or conversion could start.
"""

import sys

import pandas as pd

COLUMNS = ["Magnetic Field (Oe)", "Temperature (K)", "Moment (emu)"]


def main(path):
    header_lines = 0
    with open(path, "r", encoding="latin-1") as f:
        for number, line in enumerate(f, start=1):
            if line.startswith("[Data]"):
                header_lines = number
                break
    table = pd.read_csv(path, skiprows=header_lines, encoding="latin-1",
                        usecols=COLUMNS, dtype=float)
    print(len(table))


if __name__ == "__main__":
    main(sys.argv[1])
