"""nbsetupctl user administration against a throwaway registry file."""
import os
import stat

import pytest


def test_add_list_remove(ctl):
    assert ctl("user", "add", "Alice", "--access", "1000000000", stdin="Secret\n").returncode == 0
    assert ctl("user", "add", "Reader", "--access", "2", stdin="pw\n").returncode == 0
    listed = ctl("user", "list")
    assert listed.returncode == 0
    assert listed.stdout.splitlines() == ["Alice\tFULL\t1000000000", "Reader\tREAD-ONLY\t2"]
    assert stat.S_IMODE(os.stat(ctl.registry).st_mode) == 0o600
    # The password is not stored in clear.
    assert "Secret" not in ctl.registry.read_text(encoding="latin-1")
    assert ctl("user", "remove", "Reader").returncode == 0
    assert ctl("user", "list").stdout.splitlines() == ["Alice\tFULL\t1000000000"]
    assert ctl("user", "remove", "Reader").returncode == 1


@pytest.mark.parametrize("args,password", [
    (["user", "add", "A", "--access", "x1"], "pw\n"),
    (["user", "add", "A", "--access", "123456789012"], "pw\n"),
    (["user", "add", "A\\B", "--access", "1"], "pw\n"),
    (["user", "add", "A", "--access", "1"], "has:colon\n"),
    (["user", "add", "A", "--access", "1"], "x" * 30 + "\n"),
    (["user", "add", "A", "--access", "1"], ""),
])
def test_bad_input_is_refused(ctl, args, password):
    result = ctl(*args, stdin=password)
    assert result.returncode == 1
    assert result.stderr.startswith("nbsetupctl: ")
    assert ctl("user", "list").stdout == ""


def test_usage(ctl):
    assert ctl("user").returncode == 2
    assert ctl("nothing", "here").returncode == 2
