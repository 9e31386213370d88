import os
import pathlib

import pytest


@pytest.fixture
def nbsetup_bin():
    path = os.environ.get("NBSETUP_BIN")
    if not path or not pathlib.Path(path).exists():
        pytest.fail("NBSETUP_BIN must name the built nbsetup executable")
    return path
