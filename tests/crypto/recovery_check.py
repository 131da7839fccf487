#!/usr/bin/env python3
"""The recovery tool (tools/qrx-decrypt.py) on the committed vectors and on files the program made.

    recovery_check.py TOOL VECTOR_FOLDER STRONG_VECTORS

Runs the tool as a user would (password from QUORRIX_PASSWORD) and checks the plain bytes against
the committed SHA-256 values, the stored names, the no-replace rule, and that damage, truncation
and a wrong password are refused with nothing left behind. Exits 77 (skipped) without PyNaCl.
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def find_nacl_python():
    try:
        import nacl.bindings  # noqa: F401
        return None
    except ImportError:
        pass
    # A Python of its own (a virtual environment, pyenv) may lack the system's PyNaCl.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3":
        if subprocess.run(["/usr/bin/python3", "-c", "import nacl.bindings"],
                          capture_output=True).returncode == 0:
            return "/usr/bin/python3"
    print("recovery_check: skipped: PyNaCl is missing (Debian: python3-nacl)")
    sys.exit(SKIP)


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    other = find_nacl_python()
    if other:
        os.execv(other, [other] + sys.argv)
    tool, vector_folder, generator = sys.argv[1:4]
    with open(os.path.join(vector_folder, "vectors.json"), encoding="utf-8") as f:
        vectors = json.load(f)
    environment = dict(os.environ, QUORRIX_PASSWORD=vectors["password"])

    def run(*arguments, password=None):
        env = environment if password is None else dict(environment, QUORRIX_PASSWORD=password)
        return subprocess.run([sys.executable, tool] + list(arguments), env=env, capture_output=True,
                              stdin=subprocess.DEVNULL).returncode

    work = tempfile.mkdtemp(prefix="quorrix-recovery-")
    try:
        made = os.path.join(work, "made")
        os.mkdir(made)
        check(subprocess.run([generator, "--write", made]).returncode == 0, "the program writes the vector files")

        for vector in vectors["files"]:
            ident = vector["id"]
            encrypted = os.path.join(made, ident + ".qrx")
            check(sha256(encrypted) == vector["file_sha256"], ident + ": the program's file matches its vector")
            if "file" in vector:
                committed = os.path.join(vector_folder, vector["file"])
                check(sha256(committed) == vector["file_sha256"], ident + ": the committed file matches")
                out = os.path.join(work, ident + ".out")
                check(run(committed, "-o", out) == 0, ident + ": the committed file decrypts")
                check(os.path.exists(out) and sha256(out) == vector["plain_sha256"], ident + ": its plain bytes")
            # Without -o: the stored name, beside the encrypted file.
            alone = os.path.join(work, "alone-" + ident)
            os.mkdir(alone)
            shutil.copy(encrypted, alone)
            check(run(os.path.join(alone, ident + ".qrx")) == 0, ident + ": decrypts to its stored name")
            restored = os.path.join(alone, vector["name"])
            check(os.path.exists(restored) and sha256(restored) == vector["plain_sha256"],
                  ident + ": the stored name holds the plain bytes")
            # Never replaces: a second run refuses and leaves the file as it is.
            check(run(os.path.join(alone, ident + ".qrx")) == 2, ident + ": an existing file is not replaced")
            check(sha256(restored) == vector["plain_sha256"], ident + ": the existing file is unchanged")
            check(sorted(os.listdir(alone)) == sorted([ident + ".qrx", vector["name"]]),
                  ident + ": nothing else left in the folder")

        # A file of the writer's own parameters and random salts.
        out = os.path.join(work, "made.out")
        check(run(os.path.join(made, "made.qrx"), "-o", out) == 0, "a real run's file decrypts")
        check(open(out, "rb").read() == b"made by a real run\n", "a real run's file's plain bytes")

        # Refusals: nothing written, nothing left.
        source = os.path.join(made, "utf8-name.qrx")
        original = open(source, "rb").read()
        cases = {"wrong password": (original, "not the password")}
        for position in (0, 8, 12, 20, 36, 68, 92, 124, 300, 411, 412, len(original) - 1):
            damaged = bytearray(original)
            damaged[position] ^= 0x01
            cases["byte %d flipped" % position] = (bytes(damaged), None)
        for length in (0, 7, 411, 412, len(original) - 17, len(original) - 1):
            cases["cut to %d bytes" % length] = (original[:length], None)
        cases["a byte appended"] = (original + b"\0", None)
        for what, (content, password) in cases.items():
            folder = tempfile.mkdtemp(dir=work)
            path = os.path.join(folder, "f.qrx")
            with open(path, "wb") as f:
                f.write(content)
            code = run(path, password=password)
            check(code == 1, "%s: refused (exit %d)" % (what, code))
            check(os.listdir(folder) == ["f.qrx"], what + ": nothing written")
    finally:
        shutil.rmtree(work)

    print("recovery_check: %d checks failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
