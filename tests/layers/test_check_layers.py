#!/usr/bin/env python3
"""scripts/check-layers on small trees of its own: what it refuses and what it lets pass."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-layers')

TABLE = '''lower
upper   lower
'''

# name: (files of the tree, what the check must print; nothing: it passes)
CASES = {
    'an include the table allows': (
        {'upper/A.cpp': '#include "lower/L.h"\n', 'lower/L.h': ''},
        None),
    'an include the table does not allow': (
        {'lower/L.cpp': '#include "upper/A.h"\n', 'upper/A.h': ''},
        'lower/L.cpp:1: includes "upper/A.h" (upper/A.h), but lower may include only: its own files'),
    'two units that include each other': (
        {'lower/A.cpp': '#include "lower/A.h"\n#include "lower/B.h"\n', 'lower/A.h': '',
         'lower/B.cpp': '#include "lower/A.h"\n', 'lower/B.h': ''},
        'lower: its files include each other in a circle: A -> B -> A'),
    'a circle through a header without a source': (
        {'lower/A.cpp': '#include "lower/Shared.h"\n', 'lower/A.h': '',
         'lower/Shared.h': '#include "lower/B.h"\n',
         'lower/B.cpp': '#include "lower/A.h"\n', 'lower/B.h': ''},
        'lower: its files include each other in a circle: A -> B -> A'),
    'a source that reaches its own header through a shared one': (
        {'lower/Core.h': '#include "lower/Errors.h"\n', 'lower/Internal.h': '#include "lower/Core.h"\n',
         'lower/Errors.h': '', 'lower/Errors.cpp': '#include "lower/Internal.h"\n',
         'lower/Brick.cpp': '#include "lower/Internal.h"\n'},
        None),
    'a header and its own source': (
        {'lower/A.h': '#include "lower/B.h"\n', 'lower/A.cpp': '#include "lower/A.h"\n', 'lower/B.h': ''},
        None),
}


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for name, (files, expected) in CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as tree:
                for path, text in dict(files, **{'scripts/layers.txt': TABLE}).items():
                    os.makedirs(os.path.join(tree, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(tree, path), 'w', encoding='utf-8') as f:
                        f.write(text)
                run = subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)
                if expected is None:
                    self.assertEqual((run.returncode, run.stderr), (0, ''))
                else:
                    self.assertEqual(run.returncode, 1)
                    self.assertIn(expected, run.stderr)


if __name__ == '__main__':
    unittest.main()
