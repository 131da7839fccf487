#!/usr/bin/env python3
"""The recovery tool (tools/qrx-decrypt.py) on the committed vectors and on files the program made.

    recovery_check.py TOOL VECTOR_FOLDER STRONG_VECTORS

Runs the tool as a user would (password from QUORRIX_PASSWORD, a password file or standard input)
and checks the plain bytes against the committed SHA-256 values, the stored names, the no-replace
rule, that damage, truncation and a wrong password are refused with nothing left behind, that
standard output gets each chunk as it proves authentic and stops before damage, and that a
password is taken by quorrix-cli's rules. Exits 77 (skipped) without PyNaCl.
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


def check_standard_output(run_tool, made, vectors):
    """"-o -" writes each chunk once it proved authentic; damage stops the output before it."""
    ident = "three-chunks-and-five"
    vector = next(v for v in vectors["files"] if v["id"] == ident)
    source = os.path.join(made, ident + ".qrx")
    whole = run_tool(source, "-o", "-")
    check(whole.returncode == 0 and hashlib.sha256(whole.stdout).hexdigest() == vector["plain_sha256"],
          "-o -: the plain bytes on standard output")
    original = open(source, "rb").read()
    chunk, sealed_chunk = 1 << 20, (1 << 20) + 17
    # A byte flipped in the first, the third and the last (short) chunk.
    for damaged_chunk in (0, 2, 3):
        damaged = bytearray(original)
        damaged[412 + damaged_chunk * sealed_chunk + 10] ^= 0x01
        path = os.path.join(made, "damaged.qrx")
        with open(path, "wb") as f:
            f.write(damaged)
        cut = run_tool(path, "-o", "-")
        what = "-o -, chunk %d damaged" % damaged_chunk
        check(cut.returncode == 1, what + ": exit status 1 (%d)" % cut.returncode)
        check(cut.stdout == whole.stdout[:damaged_chunk * chunk],
              what + ": the chunks before the damage are written, nothing after (%d bytes)" % len(cut.stdout))
        check(b"The output stops before the damage" in cut.stderr, what + ": says so: " + repr(cut.stderr))
        os.unlink(path)


def check_password_sources(run_tool, work, encrypted, vectors):
    """A password file, standard input and the environment, each taken as quorrix-cli takes them."""
    password = vectors["password"].encode("utf-8")
    # (what, password file content or None for the environment, value of the environment, status,
    # what stderr says)
    cases = [
        ("first line of a file", password + b"\nsecond line\n", None, 0, "wrote"),
        ("a CRLF line end", password + b"\r\n", None, 0, "wrote"),
        ("no line end", password, None, 0, "wrote"),
        ("a leading byte-order mark", b"\xef\xbb\xbf" + password + b"\n", None, 2, "byte-order mark"),
        ("an empty first line", b"\n" + password + b"\n", None, 2, "is empty"),
        ("bytes that are not UTF-8", b"P\xe4sswort\n", None, 2, "not valid UTF-8"),
        ("4097 bytes", b"x" * 4097 + b"\n", None, 2, "too long"),
        ("standard input", "-", None, 0, "wrote"),
        ("the environment, not UTF-8", None, b"P\xe4sswort", 2, "not valid UTF-8"),
        # A mark typed into the environment is part of the password, as for quorrix-cli: wrong here.
        ("the environment, a leading mark", None, b"\xef\xbb\xbf" + password, 1, "wrong password"),
    ]
    for what, content, variable, status, says in cases:
        folder = tempfile.mkdtemp(dir=work)
        out = os.path.join(folder, "out")
        if content is None:
            result = run_tool(encrypted, "-o", out, password=variable)
        elif content == "-":
            result = run_tool(encrypted, "-o", out, "--password-file", "-", password=False, stdin=password + b"\n")
        else:
            password_file = os.path.join(work, "password")
            with open(password_file, "wb") as f:
                f.write(content)
            # The file wins over the environment's password.
            result = run_tool(encrypted, "-o", out, "--password-file", password_file, password="not it")
        check(result.returncode == status, "password from %s: exit status %d (%d, %r)"
              % (what, status, result.returncode, result.stderr))
        check(says.encode() in result.stderr, "password from %s: says %r: %r" % (what, says, result.stderr))
        check(os.listdir(folder) == (["out"] if status == 0 else []), "password from %s: what is written" % what)


def main():
    other = find_nacl_python()
    if other:
        os.execv(other, [other] + sys.argv)
    tool, vector_folder, generator = sys.argv[1:4]
    with open(os.path.join(vector_folder, "vectors.json"), encoding="utf-8") as f:
        vectors = json.load(f)

    def run_tool(*arguments, password=None, stdin=b""):
        """password: the value of QUORRIX_PASSWORD (text or bytes), None for the vectors' one, False
        for none."""
        env = dict(os.environb)
        env[b"QUORRIX_PASSWORD"] = vectors["password"].encode("utf-8")
        if password is False:
            del env[b"QUORRIX_PASSWORD"]
        elif password is not None:
            env[b"QUORRIX_PASSWORD"] = password if isinstance(password, bytes) else password.encode("utf-8")
        return subprocess.run([sys.executable, tool] + list(arguments), env=env, capture_output=True, input=stdin)

    def run(*arguments, password=None):
        return run_tool(*arguments, password=password).returncode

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
            # Never replaces: a second run refuses, naming the taken name, and leaves the file as it is.
            again = run_tool(os.path.join(alone, ident + ".qrx"))
            check(again.returncode == 2, ident + ": an existing file is not replaced")
            check(again.stderr.decode() == "qrx-decrypt: %s exists; not replaced\n" % restored,
                  ident + ": the refusal names the taken name: " + repr(again.stderr))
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

        check_standard_output(run_tool, made, vectors)
        check_password_sources(run_tool, work, os.path.join(vector_folder, "one-byte.qrx"), vectors)
    finally:
        shutil.rmtree(work)

    print("recovery_check: %d checks failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
