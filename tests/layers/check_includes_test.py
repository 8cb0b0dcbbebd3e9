#!/usr/bin/env python3
"""The include-edge check on small trees of its own: each bad edge is found
and printed with its place, and the edges the layering allows pass."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

# A tree in which every edge is allowed.
GOOD_TREE = {
    "platform/file.h": "#pragma once\n#include <cstdint>\n",
    "platform/file.cpp": '#include "platform/file.h"\n',
    "archive/dir.cpp": '#include "archive/dir.h"\n#include "platform/file.h"\n',
    "archive/dir.h": "#pragma once\n",
    "kit/api/kit.h": "#pragma once\n",
    "kit/core.h": "#pragma once\n",
    "kit/draw/raster.h": "#pragma once\n",
    "kit/draw/raster.cpp": '#include "raster.h"\n#include "archive/dir.h"\n#include "platform/file.h"\n',
    "game/parts.cpp": '#include "game/parts.h"\n#include "kit/api/kit.h"\n#include "SDL.h"\n',
    "game/parts.h": "#pragma once\n",
    "tools/pack.cpp": '#include "archive/dir.h"\n#include "game/parts.h"\n#include "kit/core.h"\n',
    "tests/support/fixture.h": "#pragma once\n",
    "tests/game/parts_test.cpp": '#include "game/parts.h"\n#include "tests/support/fixture.h"\n',
    "bench/bench.cpp": '#include "tests/support/fixture.h"\n#include "tools/x.h"\n',
    "fuzz/fuzz.cpp": '#include "game/parts.h"\n',
}


def run_check(extra_files):
    """The check's exit status and output over GOOD_TREE plus extra_files."""
    with tempfile.TemporaryDirectory() as root:
        for name, text in {**GOOD_TREE, **extra_files}.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            status = check_includes.main(["check_includes.py", root])
        return status, output.getvalue().splitlines()


class IncludeEdges(unittest.TestCase):
    def test_allowed_edges_pass(self):
        status, lines = run_check({})
        self.assertEqual(status, 0, lines)

    def test_each_bad_edge_is_printed_with_its_place(self):
        cases = [
            ("platform_up_to_archive", "platform/x.cpp", '#include "archive/dir.h"\n',
             "platform/x.cpp:1 -> archive/dir.h (platform -> archive)"),
            ("archive_up_to_kit", "archive/x.cpp", '#include "platform/file.h"\n#include "kit/api/kit.h"\n',
             "archive/x.cpp:2 -> kit/api/kit.h (archive -> kit)"),
            ("game_past_kit", "game/x.cpp", '#include "kit/api/kit.h"\n#include "archive/dir.h"\n',
             "game/x.cpp:2 -> archive/dir.h (game -> archive)"),
            ("game_into_the_kits_own", "game/x.cpp", '#include "kit/api/kit.h"\n#include "kit/core.h"\n',
             "game/x.cpp:2 -> kit/core.h (game -> kit)"),
            ("game_into_a_folder_named_like_api", "game/x.cpp", '#include "kit/api_more/x.h"\n',
             "game/x.cpp:1 -> kit/api_more/x.h (game -> kit)"),
            ("game_relative_into_the_kit", "game/x.cpp", '#include "../kit/core.h"\n',
             "game/x.cpp:1 -> ../kit/core.h (game -> kit)"),
            ("kit_up_to_game", "kit/x.cpp", '#include "game/parts.h"\n',
             "kit/x.cpp:1 -> game/parts.h (kit -> game)"),
            ("tool_into_tests", "tools/x.cpp", '#include "tests/support/fixture.h"\n',
             "tools/x.cpp:1 -> tests/support/fixture.h (tools -> tests)"),
            ("spaced_directive", "archive/y.cpp", '  #  include "tests/support/fixture.h"\n',
             "archive/y.cpp:1 -> tests/support/fixture.h (archive -> tests)"),
            ("angled_include_of_ours", "platform/y.h", "#include <kit/api/kit.h>\n",
             "platform/y.h:1 -> kit/api/kit.h (platform -> kit)"),
            ("relative_escape", "game/y.cpp", '#include "../tests/support/fixture.h"\n',
             "game/y.cpp:1 -> ../tests/support/fixture.h (game -> tests)"),
            ("missing_test_header", "kit/y.cpp", '#include "tests/gone.h"\n',
             "kit/y.cpp:1 -> tests/gone.h (kit -> tests)"),
        ]
        for name, path, text, expected in cases:
            with self.subTest(name):
                status, lines = run_check({path: text})
                self.assertEqual(status, 1, lines)
                self.assertEqual(lines[:-1], [expected])

    def test_every_bad_edge_of_a_file_is_printed(self):
        status, lines = run_check({"game/z.cpp": '#include "archive/dir.h"\n#include "platform/file.h"\n'})
        self.assertEqual(status, 1)
        self.assertEqual(lines[:-1], ["game/z.cpp:1 -> archive/dir.h (game -> archive)",
                                      "game/z.cpp:2 -> platform/file.h (game -> platform)"])


if __name__ == "__main__":
    unittest.main()
