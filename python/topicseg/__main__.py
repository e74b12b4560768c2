"""python3 -m topicseg: the topicseg command line (topicseg --help)."""

import sys

from .cli import main

sys.exit(main())
